#pragma once
// What a substitution document (kind 16) of one scope replaces, as the screen
// read it before showing it: the substitutes of a bill of materials (or the
// global ones), group by group (a bill row's, an item's), and, for the
// bill-of-materials expansion, the loss texts of the bill's rows. The
// document's first write-back statement checks, in the ERP's transaction,
// that the groups it replaces are unchanged: a save never undoes what another
// user saved since, it is refused as a conflict naming the bill; a change to
// groups it leaves alone neither blocks it nor is undone by it.
#include "AdoConflict.h"
#include "AdoGroupCheck.h"
#include "untERPaccess.h"

#include <QString>

class TADOConnection;

namespace ItemSubsRows {

class TSubstituteScope {
public:
    // Reads the scope now: with ASubstitutes the substitutes of the bill
    // ABomType / ABomID (an empty ABomID: the global substitutes), with
    // ALossTexts its rows' loss texts. AName names the bill to the user.
    void Take(TADOConnection* AConnection, int ABomType, const QString& ABomID, bool ASubstitutes, bool ALossTexts,
              const QString& AName);
    // The scope cut from every substitute read at once (AllSubstitutes).
    void TakeFrom(const kvado::GroupsSnapshot& AAll, int ABomType, const QString& ABomID, const QString& AName);
    bool Taken() const { return FSubs.Taken() || FLines.Taken(); }
    QString Name() const { return FName; }
    // The check of what ABill replaces, set as the write-back statement of its
    // first row (in front of any it has).
    void SetCheck(const IBillPtr& ABill) const;
    QString CheckSQL(const IBillPtr& ABill) const;
    // Whether a refused save's error is this check's refusal.
    bool IsConflict(const QString& AError) const;
    // After ABill was saved: what it wrote is what a later save compares with.
    // The loss texts are taken from what was sent; the groups it replaced are
    // read again and kept only when they hold the rows it sent (another user
    // who saved them in between is seen as a change by the next save).
    void Saved(TADOConnection* AConnection, const IBillPtr& ABill);

    // Every substitute, to be read before a list of many bills loads.
    static kvado::GroupsSnapshot AllSubstitutes();

private:
    QString conflictText() const;
    QStringList groupKeys(const IBillPtr& ABill) const;
    kvado::GroupsSnapshot FSubs;
    kvado::RowsSnapshot FLines;
    QString FName;
    int FBomType = 0;
    QString FBomID;
};

// Hands the document to the ERP; a refusal of AScope's check is thrown as
// kvado::EUpdateConflict naming the bill, any other as EBillNotSaved with the
// ERP's reason and kind.
void SaveSubstituteBill(const IBillPtr& ABill, const TSubstituteScope& AScope);

} // namespace ItemSubsRows
