/*
 * Stores a BOM operation bill: loss-rate changes for BOM lines (ARows) and substitute items
 * (AItemSubs). It works either on the one BOM named in the head or globally when BomID is empty.
 * Every check runs first and only adds SQL text to a list; a failing check throws through
 * RefuseBill before any statement runs, so the bill writes all of its statements or none.
 * Substitutes are grouped by item and BOM row hook. For each group, the old substitutes are
 * deleted and the group's rows are inserted with priorities 1, 2, … in document order.
 */
#include "ERPBomBills.h"

#include "Ado.h"
#include "ERPBillValues.h"
#include "ERPValueLists.h"
#include "UCommon.h"
#include "untApplication.h"

namespace {

// Date and datetime values pass straight through. Text is tried with StrToDateTime, then as an ISO
// datetime, then as an ISO date. Empty or unparsed input gives an invalid QDate, which callers
// treat as no date.
QDate dateOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QDate();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    QDate d = StrToDateTime(text).date();
    if (!d.isValid())
        d = QDateTime::fromString(text, Qt::ISODate).date();
    if (!d.isValid())
        d = QDate::fromString(text, Qt::ISODate);
    return d;
}

QString dateLiteral(const QDate& d)
{
    // An invalid date is written as SQL null.
    return d.isValid() ? QuotedStr(d.toString(QStringLiteral("yyyy/MM/dd"))) : QStringLiteral("null");
}

bool quantityOf(const QVariant& value, double& number)
{
    bool ok = false;
    // The text is parsed first, then the variant's own conversion; null, unparsed, zero and
    // negative values all fail, e.g. "2.5" gives 2.5 and true, "0" or "abc" give false.
    number = value.isNull() ? 0 : value.toString().trimmed().toDouble(&ok);
    if (!ok && !value.isNull())
        number = value.toDouble(&ok);
    return ok && number > 0;
}

// The substitutes of one bill row or one item, as the document lists them.
struct Group {
    // Rows point into AItemSubs' rows and stay valid only while that list lives.
    QString ItemID;
    QString RowHook;
    QList<TERPValueList*> Rows;
};

} // namespace

void StoreBomOperationBill(TADOConnection* AConnection, TERPValueList& AHead, const TERPRowList* AItemSubs, const TERPRowList* ARows)
{
    // When neither list has rows, nothing is checked or written, not even the BOM's existence.
    const bool anySubs = AItemSubs && !AItemSubs->Rows().empty();
    const bool anyRows = ARows && !ARows->Rows().empty();
    if (!anySubs && !anyRows)
        return;
    const QString bomID = BillText(AHead.GetValue(QStringLiteral("BomID")));
    const bool global = bomID.isEmpty();
    int bomType = 0;
    if (!global) {
        bool ok = false;
        // A BomType that is not a number is refused the same way as a BOM that is not found.
        bomType = BillText(AHead.GetValue(QStringLiteral("BomType"))).toInt(&ok);
        if (!ok || BillFirstRow(AConnection, QStringLiteral("select BomID from QZ_MRP_ItemBOMs with(nolock) where BomType=%1 and BomID=%2")
                                             .arg(bomType)
                                             .arg(QuotedStr(bomID)))
                       .isEmpty())
            RefuseBill(QStringLiteral("BOM(%1)不存在!").arg(bomID));
    }

    QStringList statements;
    if (anyRows) {
        if (global)
            RefuseBill(QStringLiteral("全局范围没有BOM行, 不能修改投料损耗率!"));
        for (const auto& row : ARows->Rows()) {
            // A line is found by its RowHook when one is given, else by its BomEntry number; a row
            // with no hook and a non-numeric entry is refused.
            const QString hook = BillText(row->GetValue(QStringLiteral("RowHook")));
            bool entryOk = false;
            const int entry = BillText(row->GetValue(QStringLiteral("BomEntry"))).toInt(&entryOk);
            const QString where = QStringLiteral("BomType=%1 and BomID=%2 and ").arg(bomType).arg(QuotedStr(bomID)) +
                (hook.isEmpty() ? QStringLiteral("BomEntry=%1").arg(entry) : QStringLiteral("BomRowHook=%1").arg(QuotedStr(hook)));
            if ((hook.isEmpty() && !entryOk) ||
                BillFirstRow(AConnection, QStringLiteral("select BomEntry from QZ_MRP_ItemBOMLines with(nolock) where ") + where).isEmpty())
                RefuseBill(QStringLiteral("BOM(%1)中不存在标识为(%2)的行!").arg(bomID, hook.isEmpty() ? BillText(row->GetValue(QStringLiteral("BomEntry"))) : hook));
            // An empty PutLossRate writes null into BomPutLossRate.
            statements << QStringLiteral("update QZ_MRP_ItemBOMLines set BomPutLossRate=%1 where ").arg(BillTextOrNull(row->GetValue(QStringLiteral("PutLossRate")))) +
                    where;
        }
    }

    QList<Group> groups;
    const QList<std::shared_ptr<TERPValueList>> noRows;
    // noRows lets the loop run zero times when there are no substitutes, without touching a null
    // AItemSubs.
    for (const auto& row : anySubs ? AItemSubs->Rows() : noRows) {
        const QString item = BillText(row->GetValue(QStringLiteral("ItemID")));
        // In global scope the hook is ignored, so all rows of one item form a single group.
        const QString hook = global ? QString() : BillText(row->GetValue(QStringLiteral("RowHook")));
        if (item.isEmpty())
            RefuseBill(QStringLiteral("替代料行缺少被替代物料!"));
        Group* group = nullptr;
        // Item and hook compare without case; rows of the same pair join one group even when they
        // are not adjacent, keeping their document order.
        for (Group& g : groups)
            if (g.ItemID.compare(item, Qt::CaseInsensitive) == 0 && g.RowHook.compare(hook, Qt::CaseInsensitive) == 0)
                group = &g;
        if (!group) {
            groups.append({item, hook, {}});
            group = &groups.last();
        }
        group->Rows << row.get();
    }

    for (const Group& g : groups) {
        QString itemProps;
        if (global) {
            // A global group needs only the item to exist; its old global substitutes are then
            // deleted.
            if (BillFirstRow(AConnection, QStringLiteral("select ItmID from QZ_Base_ItemMaster with(nolock) where ItmID=%1").arg(QuotedStr(g.ItemID)))
                    .isEmpty())
                RefuseBill(QStringLiteral("物料(%1)不存在!").arg(g.ItemID));
            // Global substitutes are kept for the item itself, whatever its properties.
            statements << QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubGlobal=1 and SubItmID=%1 and SubProps=''").arg(QuotedStr(g.ItemID));
        } else {
            if (g.RowHook.isEmpty())
                RefuseBill(QStringLiteral("BOM(%1)的替代料行缺少BOM行标识!").arg(bomID));
            // The line's item must equal the group's item; the line's BomProps become SubProps of
            // every insert and the basis of the self-substitution test.
            const QVariantList line =
                BillFirstRow(AConnection, QStringLiteral("select BomItmID, BomProps from QZ_MRP_ItemBOMLines with(nolock) where BomType=%1 "
                                                     "and BomID=%2 and BomRowHook=%3")
                                          .arg(QString::number(bomType), QuotedStr(bomID), QuotedStr(g.RowHook)));
            if (line.isEmpty())
                RefuseBill(QStringLiteral("BOM(%1)中不存在标识为(%2)的行!").arg(bomID, g.RowHook));
            if (BillText(line.value(0)).compare(g.ItemID, Qt::CaseInsensitive) != 0)
                RefuseBill(QStringLiteral("BOM(%1)中标识为(%2)的行的物料不是(%3)!").arg(bomID, g.RowHook, g.ItemID));
            itemProps = BillText(line.value(1));
            // The row's own substitutes, and those recorded for its item in the
            // bill without a row (they stand under every row of that item).
            statements << QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubGlobal=0 and SubBomType=%1 and SubBomID=%2 and "
                                         "(BomRowHook=%3 or isnull(BomRowHook,'')='' and SubItmID=%4 and SubProps=%5)")
                              .arg(QString::number(bomType), QuotedStr(bomID), QuotedStr(g.RowHook), QuotedStr(g.ItemID), QuotedStr(itemProps));
        }
        // Priority counts only rows with a SubItemID, so blank rows are skipped without leaving
        // gaps in the numbering.
        int priority = 0;
        for (TERPValueList* row : g.Rows) {
            const QString sub = BillText(row->GetValue(QStringLiteral("SubItemID")));
            if (sub.isEmpty())
                continue;
            if (BillFirstRow(AConnection, QStringLiteral("select ItmID from QZ_Base_ItemMaster with(nolock) where ItmID=%1").arg(QuotedStr(sub)))
                    .isEmpty())
                RefuseBill(QStringLiteral("替代物料(%1)不存在!").arg(sub));
            // A substitute counts as the item itself only when both the item and the property text
            // match; in global scope itemProps stays empty.
            if (sub.compare(g.ItemID, Qt::CaseInsensitive) == 0 && BillText(row->GetValue(QStringLiteral("SubItemProps"))) == itemProps)
                RefuseBill(QStringLiteral("物料(%1)不能替代其自身!").arg(sub));
            double qty = 0;
            double rqty = 0;
            if (!quantityOf(row->GetValue(QStringLiteral("Qty")), qty) || !quantityOf(row->GetValue(QStringLiteral("RQty")), rqty))
                RefuseBill(QStringLiteral("物料(%1)的替代物料(%2)的数量必须大于0!").arg(g.ItemID, sub));
            const QDate begin = dateOf(row->GetValue(QStringLiteral("BeginDate")));
            const QDate end = dateOf(row->GetValue(QStringLiteral("EndDate")));
            // Either date may be missing; when both are given, begin must be strictly earlier, so
            // equal dates are refused.
            if (begin.isValid() && end.isValid() && begin >= end)
                RefuseBill(QStringLiteral("物料(%1)的替代物料(%2)的生效日期必须早于失效日期!").arg(g.ItemID, sub));
            // %7 expands to eleven values (SubRProps to SubRProp10) and SubReplace is always 0;
            // the multi-argument arg fills every placeholder in one pass. Quantities are written
            // with 8 decimals, so 2.5 becomes 2.50000000.
            statements << QStringLiteral("insert QZ_MRP_ItemSubstitutes (SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, "
                                         "SubRProps, SubRProp1, SubRProp2, SubRProp3, SubRProp4, SubRProp5, SubRProp6, SubRProp7, "
                                         "SubRProp8, SubRProp9, SubRProp10, SubQty, SubRQty, SubPriority, SubGlobal, SubReplace, "
                                         "SubBeginDate, SubEndDate, SubNote) values (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, "
                                         "0, %12, %13, %14)")
                              .arg(global ? QStringLiteral("null") : QString::number(bomType), global ? QStringLiteral("null") : QuotedStr(bomID),
                                   global ? QStringLiteral("null") : QuotedStr(g.RowHook), QuotedStr(g.ItemID), QuotedStr(itemProps), QuotedStr(sub),
                                   BillItemPropValues(*row, QStringLiteral("SubItem")),
                                   QString::number(qty, 'f', 8), QString::number(rqty, 'f', 8), QString::number(++priority), global ? QStringLiteral("1") : QStringLiteral("0"),
                                   dateLiteral(begin), dateLiteral(end), BillTextOrNull(row->GetValue(QStringLiteral("Note"))));
        }
    }
    // The statements run only after every group has passed its checks; within a group the delete
    // precedes its inserts, so old substitutes are gone before new ones are added.
    for (const QString& sql : statements)
        AConnection->Execute(sql);
}
