#include "untSubstituteScope.h"

#include "Exceptions.h"
#include "UCommon.h"
#include "untApplication.h"

namespace ItemSubsRows {

namespace {

// Every stored value a document's save replaces; the identity is left out (a
// save inserts the rows anew).
const QString SubstituteColumns = QStringLiteral(
    "SubGlobal, SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, SubRProps, SubRProp1, SubRProp2, SubRProp3, "
    "SubRProp4, SubRProp5, SubRProp6, SubRProp7, SubRProp8, SubRProp9, SubRProp10, SubQty, SubRQty, SubPriority, SubReplace, "
    "SubBeginDate, SubEndDate, SubNote");

QString substitutesSelect(const QString& AWhere)
{
    return QStringLiteral("select ") + SubstituteColumns
        + QStringLiteral(" from QZ_MRP_ItemSubstitutes with(updlock, holdlock)") + (AWhere.isEmpty() ? QString() : QStringLiteral(" where ") + AWhere);
}

QString scopeCondition(int ABomType, const QString& ABomID)
{
    if (ABomID.isEmpty())
        return QStringLiteral("SubGlobal=1");
    return QStringLiteral("SubGlobal=0 and SubBomType=%1 and SubBomID=%2").arg(ABomType).arg(QuotedStr(ABomID));
}

} // namespace

void TSubstituteScope::Take(TADOConnection* AConnection, int ABomType, const QString& ABomID, bool ASubstitutes, bool ALossTexts,
                            const QString& AName)
{
    FName = AName;
    FSubs = kvado::RowsSnapshot();
    FLines = kvado::RowsSnapshot();
    if (ASubstitutes) {
        FSubs = kvado::RowsSnapshot(substitutesSelect(scopeCondition(ABomType, ABomID)), AName);
        FSubs.Take(AConnection);
    }
    if (ALossTexts && !ABomID.isEmpty()) {
        FLines = kvado::RowsSnapshot(QStringLiteral("select BomEntry, BomRowHook, BomPutLossRate from QZ_MRP_ItemBOMLines "
                                                    "with(updlock, holdlock) where BomType=%1 and BomID=%2")
                                         .arg(ABomType)
                                         .arg(QuotedStr(ABomID)),
                                     AName);
        FLines.Take(AConnection);
    }
}

void TSubstituteScope::TakeFrom(const kvado::RowsSnapshot& AAll, int ABomType, const QString& ABomID, const QString& AName)
{
    FName = AName;
    FLines = kvado::RowsSnapshot();
    // the columns as SubstituteColumns lists them: SubGlobal, SubBomType, SubBomID first
    FSubs = AAll.Part(substitutesSelect(scopeCondition(ABomType, ABomID)), AName, [&](const QVariantList& ARow) {
        if (ABomID.isEmpty())
            return ARow.value(0).toBool();
        return !ARow.value(0).toBool() && ARow.value(1).toInt() == ABomType
            && ARow.value(2).toString().trimmed().compare(ABomID.trimmed(), Qt::CaseInsensitive) == 0;
    });
}

kvado::RowsSnapshot TSubstituteScope::AllSubstitutes()
{
    return kvado::RowsSnapshot(substitutesSelect(QString()), QString());
}

QString TSubstituteScope::conflictText() const
{
    // one line: it travels as the text of an SQL error
    return FName + QStringLiteral("在您读取之后已被其他用户修改或删除, 本次保存被拒绝!");
}

void TSubstituteScope::SetCheck(IValueList& ARow) const
{
    if (!Taken())
        return;
    ARow.SetValue(QStringLiteral("WriteBackSQL"), FSubs.CheckSQL(conflictText()) + FLines.CheckSQL(conflictText())
                                                      + ARow.GetValue(QStringLiteral("WriteBackSQL")).toString());
}

bool TSubstituteScope::IsConflict(const QString& AError) const
{
    return Taken() && AError.contains(conflictText());
}

void SaveSubstituteBill(const IBillPtr& ABill, const TSubstituteScope& AScope)
{
    QString error;
    if (ABill->Save(error))
        return;
    if (AScope.IsConflict(error))
        throw kvado::EUpdateConflict(AScope.Name());
    throw Exception(error);
}

} // namespace ItemSubsRows
