#pragma once
// What a substitution document (kind 16) of one scope writes, as the screen
// read it before showing it: the substitutes of a bill of materials (or the
// global ones) and, for the bill-of-materials expansion, the loss texts of the
// bill's rows. The document's first write-back statement checks, in the ERP's
// transaction, that they are unchanged: a save never undoes what another user
// saved since, it is refused as a conflict naming the bill.
#include "AdoConflict.h"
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
    void TakeFrom(const kvado::RowsSnapshot& AAll, int ABomType, const QString& ABomID, const QString& AName);
    bool Taken() const { return FSubs.Taken() || FLines.Taken(); }
    QString Name() const { return FName; }
    // Sets the check as the write-back statement of a document row (the first
    // the save adds), in front of any it has.
    void SetCheck(IValueList& ARow) const;
    // Whether a refused save's error is this check's refusal.
    bool IsConflict(const QString& AError) const;

    // Every substitute, to be read before a list of many bills loads.
    static kvado::RowsSnapshot AllSubstitutes();

private:
    QString conflictText() const;
    kvado::RowsSnapshot FSubs, FLines;
    QString FName;
};

// Hands the document to the ERP; a refusal of AScope's check is thrown as
// kvado::EUpdateConflict naming the bill, any other with the ERP's reason.
void SaveSubstituteBill(const IBillPtr& ABill, const TSubstituteScope& AScope);

} // namespace ItemSubsRows
