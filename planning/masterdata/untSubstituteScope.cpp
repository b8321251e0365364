#include "untSubstituteScope.h"

#include "Ado.h"
#include "Exceptions.h"
#include "UCommon.h"
#include "untApplication.h"

#include <QDate>
#include <QHash>
#include <cmath>

namespace ItemSubsRows {

namespace {

// Every stored value a document's save replaces; the identity is left out (a
// save inserts the rows anew).
const QString SubstituteColumns = QStringLiteral(
    "SubGlobal, SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, SubRProps, SubRProp1, SubRProp2, SubRProp3, "
    "SubRProp4, SubRProp5, SubRProp6, SubRProp7, SubRProp8, SubRProp9, SubRProp10, SubQty, SubRQty, SubPriority, SubReplace, "
    "SubBeginDate, SubEndDate, SubNote");

const QString SubstituteTable = QStringLiteral("QZ_MRP_ItemSubstitutes with(updlock, holdlock)");

// The group a substitute belongs to, as a document replaces them: a global
// one the item's ("G|item"), one of a bill its row's ("B|type|bill|H|hook"),
// or, recorded without a row, its item's in the bill ("B|type|bill|I|item").
const QString GroupKey = QStringLiteral(
    "(case when SubGlobal=1 then 'G|'+isnull(SubItmID,'') else 'B|'+cast(isnull(SubBomType,0) as varchar(10))+'|'+"
    "isnull(SubBomID,'')+(case when isnull(BomRowHook,'')='' then '|I|'+isnull(SubItmID,'') else '|H|'+BomRowHook end) end)");

QString globalKey(const QString& AItem) { return QStringLiteral("G|") + AItem; }
QString bomKey(int ABomType, const QString& ABomID, QChar AKind, const QString& AText)
{
    return QStringLiteral("B|") + QString::number(ABomType) + u'|' + ABomID + u'|' + AKind + u'|' + AText;
}

QString scopeCondition(int ABomType, const QString& ABomID)
{
    if (ABomID.isEmpty())
        return QStringLiteral("SubGlobal=1");
    return QStringLiteral("SubGlobal=0 and SubBomType=%1 and SubBomID=%2").arg(QString::number(ABomType), QuotedStr(ABomID));
}

QString textOf(const QVariant& AValue)
{
    return AValue.isNull() ? QString() : AValue.toString().trimmed();
}

bool sameText(const QVariant& AStored, const QVariant& ASent)
{
    return textOf(AStored).compare(textOf(ASent), Qt::CaseInsensitive) == 0;
}

bool sameNumber(const QVariant& AStored, const QVariant& ASent)
{
    const double a = AStored.toDouble();
    const double b = ASent.toString().trimmed().toDouble();
    return std::fabs(a - b) <= 5e-9 * std::max(1.0, std::fabs(b));
}

QDate dateOf(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return QDate();
    if (AValue.metaType().id() == QMetaType::QDate)
        return AValue.toDate();
    if (AValue.metaType().id() == QMetaType::QDateTime)
        return AValue.toDateTime().date();
    return StrToDateTime(AValue.toString().trimmed()).date();
}

// The stored rows of a group against the document's rows of it, in order.
bool holdsWhatWasSent(const QList<QVariantList>& AStored, const QList<IValueListPtr>& ASent)
{
    if (AStored.size() != ASent.size())
        return false;
    for (int i = 0; i < ASent.size(); ++i) {
        const QVariantList& s = AStored.at(i);
        const IValueListPtr& r = ASent.at(i);
        const auto v = [&](const char* AName) { return r->GetValue(QLatin1String(AName)); };
        if (!sameText(s.value(0), v("SubItemID")) || !sameText(s.value(1), v("SubItemProps")) || !sameNumber(s.value(2), v("Qty"))
            || !sameNumber(s.value(3), v("RQty")) || dateOf(s.value(4)) != dateOf(v("BeginDate"))
            || dateOf(s.value(5)) != dateOf(v("EndDate")) || !sameText(s.value(6), v("Note")))
            return false;
    }
    return true;
}

} // namespace

void TSubstituteScope::Take(TADOConnection* AConnection, int ABomType, const QString& ABomID, bool ASubstitutes, bool ALossTexts,
                            const QString& AName)
{
    FName = AName;
    FBomType = ABomType;
    FBomID = ABomID;
    FSubs = kvado::GroupsSnapshot();
    FLines = kvado::RowsSnapshot();
    if (ASubstitutes) {
        FSubs = kvado::GroupsSnapshot(SubstituteTable, scopeCondition(ABomType, ABomID), GroupKey, SubstituteColumns);
        FSubs.Take(AConnection);
    }
    if (ALossTexts && !ABomID.isEmpty()) {
        FLines = kvado::RowsSnapshot(QStringLiteral("select BomEntry, BomRowHook, BomPutLossRate from QZ_MRP_ItemBOMLines "
                                                    "with(updlock, holdlock) where BomType=%1 and BomID=%2")
                                         .arg(QString::number(ABomType), QuotedStr(ABomID)),
                                     AName);
        FLines.Take(AConnection);
    }
}

void TSubstituteScope::TakeFrom(const kvado::GroupsSnapshot& AAll, int ABomType, const QString& ABomID, const QString& AName)
{
    // the groups' keys name their scope: the check of this scope's groups
    // reads the same of every substitute
    FName = AName;
    FBomType = ABomType;
    FBomID = ABomID;
    FLines = kvado::RowsSnapshot();
    FSubs = AAll;
}

kvado::GroupsSnapshot TSubstituteScope::AllSubstitutes()
{
    return kvado::GroupsSnapshot(SubstituteTable, QString(), GroupKey, SubstituteColumns);
}

QStringList TSubstituteScope::groupKeys(const IBillPtr& ABill) const
{
    QStringList keys;
    const IRowListPtr list = ABill->Details(QStringLiteral("ItemSubs"));
    for (int i = 0; i < list->GetCount(); ++i) {
        const IValueListPtr row = list->GetRow(i);
        const QString item = textOf(row->GetValue(QStringLiteral("ItemID")));
        if (FBomID.isEmpty()) {
            keys << globalKey(item);
        } else {
            keys << bomKey(FBomType, FBomID, u'H', textOf(row->GetValue(QStringLiteral("RowHook"))))
                 << bomKey(FBomType, FBomID, u'I', item);
        }
    }
    keys.removeDuplicates();
    return keys;
}

QString TSubstituteScope::conflictText() const
{
    // one line: it travels as the text of an SQL error
    return FName + QStringLiteral("在您读取之后已被其他用户修改或删除, 本次保存被拒绝!");
}

QString TSubstituteScope::CheckSQL(const IBillPtr& ABill) const
{
    if (!Taken())
        return QString();
    const bool anyRows = ABill->Details(QStringLiteral("Rows"))->GetCount() > 0;
    return FSubs.CheckSQL(groupKeys(ABill), conflictText()) + (anyRows ? FLines.CheckSQL(conflictText()) : QString());
}

void TSubstituteScope::SetCheck(const IBillPtr& ABill) const
{
    const QString check = CheckSQL(ABill);
    if (check.isEmpty())
        return;
    for (const QString& name : {QStringLiteral("ItemSubs"), QStringLiteral("Rows")})
        if (IRowListPtr rows = ABill->Details(name); rows->GetCount() > 0) {
            IValueList& row = *rows->GetRow(0);
            row.SetValue(QStringLiteral("WriteBackSQL"), check + row.GetValue(QStringLiteral("WriteBackSQL")).toString());
            return;
        }
}

bool TSubstituteScope::IsConflict(const QString& AError) const
{
    return Taken() && AError.contains(conflictText());
}

void TSubstituteScope::Saved(TADOConnection* AConnection, const IBillPtr& ABill)
{
    // The loss texts: the check found every row as read, the save wrote the
    // texts it was sent (an empty one as null).
    const IRowListPtr lossRows = ABill->Details(QStringLiteral("Rows"));
    if (FLines.Taken() && lossRows->GetCount() > 0) {
        QHash<QString, QVariant> byHook, byEntry;
        for (int i = 0; i < lossRows->GetCount(); ++i) {
            const IValueListPtr r = lossRows->GetRow(i);
            const QString text = textOf(r->GetValue(QStringLiteral("PutLossRate")));
            const QVariant stored = text.isEmpty() ? QVariant() : QVariant(text);
            const QString hook = textOf(r->GetValue(QStringLiteral("RowHook")));
            if (hook.isEmpty())
                byEntry.insert(textOf(r->GetValue(QStringLiteral("BomEntry"))), stored);
            else
                byHook.insert(hook.toCaseFolded(), stored);
        }
        FLines = FLines.Edited([&](QVariantList& ALine) {
            const QString hook = textOf(ALine.value(1)).toCaseFolded();
            if (!hook.isEmpty() && byHook.contains(hook))
                ALine[2] = byHook.value(hook);
            else if (byEntry.contains(textOf(ALine.value(0))))
                ALine[2] = byEntry.value(textOf(ALine.value(0)));
        });
    }

    if (!FSubs.Taken())
        return;
    const QStringList keys = groupKeys(ABill);
    if (keys.isEmpty())
        return;
    // what each group was sent, in order (a row without a substitute adds none)
    QHash<QString, QList<IValueListPtr>> sent;
    const IRowListPtr list = ABill->Details(QStringLiteral("ItemSubs"));
    for (int i = 0; i < list->GetCount(); ++i) {
        const IValueListPtr row = list->GetRow(i);
        const QString key = FBomID.isEmpty() ? globalKey(textOf(row->GetValue(QStringLiteral("ItemID"))))
                                             : bomKey(FBomType, FBomID, u'H', textOf(row->GetValue(QStringLiteral("RowHook"))));
        QList<IValueListPtr>& rows = sent[key.toCaseFolded()];
        if (!textOf(row->GetValue(QStringLiteral("SubItemID"))).isEmpty())
            rows << row;
    }
    // The groups are read again in one transaction with their rows; a group
    // whose rows are not what was sent was saved by someone else in between
    // and keeps what was read before (the next save finds it changed).
    kvado::ScopedTransaction transaction(AConnection);
    TADOQuery q;
    q.SetConnection(AConnection);
    q.SQL.SetText(QStringLiteral("select kvKey=") + GroupKey
                  + QStringLiteral(", SubRItmID, SubRProps, SubQty, SubRQty, SubBeginDate, SubEndDate, SubNote from ") + SubstituteTable
                  + QStringLiteral(" where ") + scopeCondition(FBomType, FBomID) + QStringLiteral(" and ") + FSubs.KeysCondition(keys)
                  // the ERP replaces an item's global substitutes without properties
                  + QStringLiteral(" and (SubGlobal=0 or isnull(SubProps,'')='') order by SubPriority"));
    q.Open();
    QHash<QString, QList<QVariantList>> stored;
    for (q.First(); !q.Eof(); q.Next()) {
        QVariantList values;
        for (int c = 1; c < q.FieldCount(); ++c)
            values << q.Fields()->Field(c)->Value();
        stored[textOf(q.Fields()->Field(0)->Value()).toCaseFolded()] << values;
    }
    q.Close();
    QStringList kept;
    for (const QString& key : keys) {
        const QString k = key.toCaseFolded();
        // a row's substitutes recorded without it were removed with it
        if (sent.contains(k) ? holdsWhatWasSent(stored.value(k), sent.value(k)) : true)
            kept << key;
    }
    FSubs.Retake(AConnection, kept);
    transaction.Commit();
}

void SaveSubstituteBill(const IBillPtr& ABill, const TSubstituteScope& AScope)
{
    QString error;
    if (ABill->Save(error))
        return;
    if (AScope.IsConflict(error))
        throw kvado::EUpdateConflict(AScope.Name());
    throw EBillNotSaved(error, ABill->SaveErrorNo());
}

} // namespace ItemSubsRows
