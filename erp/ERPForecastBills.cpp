/*
 * Stores a forecast bill into QZ_MRP_ForcastHead and its lines into QZ_MRP_Forcast, and draws
 * per-day numbers for such bills. StoreForecastBill first checks the head, whether an existing
 * bill is checked, the number and every line, building each line's insert text. Only then does it
 * write the head: an insert for a new bill, or an update plus deletion of the old lines for an
 * existing one. The lines follow. It ends by putting the bill's id and number into the head for
 * the caller.
 */
#include "ERPForecastBills.h"

#include "Ado.h"
#include "ERPBillNumbers.h"
#include "ERPBillValues.h"
#include "ERPValueLists.h"
#include "UCommon.h"
#include "untApplication.h"

#include <QUuid>

namespace {

QDateTime dateTimeOf(const QVariant& value)
{
    // A date-only value gets midnight; text is tried with StrToDateTime, then as an ISO datetime,
    // and an empty or unparsed value gives an invalid QDateTime.
    if (!value.isValid() || value.isNull())
        return QDateTime();
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return value.toDateTime();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    QDateTime result = StrToDateTime(text);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODate);
    return result;
}

QString dateLiteral(const QDateTime& value)
{
    // Every caller passes a value already checked to be valid.
    return QuotedStr(value.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
}

bool numberOf(const QVariant& value, double& number)
{
    // Null, invalid or blank values count as 0 and succeed, so a missing quantity passes here;
    // only unparsable text fails, e.g. "" gives 0 and true, "x" gives false.
    if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty()) {
        number = 0;
        return true;
    }
    bool ok = false;
    number = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        number = value.toDouble(&ok);
    return ok;
}

QString quantityLiteral(double value)
{
    return QString::number(value, 'f', 8);
}

} // namespace

QString NextForecastBillNo(TADOConnection* AConnection, const QDate& ADay)
{
    // The stem is "FC", the day as yyyyMMdd and '-', searched over all forecast heads without any
    // further filter.
    const QString stem = QStringLiteral("FC") + ADay.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    return NextDayBillNo(AConnection, QStringLiteral("QZ_MRP_ForcastHead"), QStringLiteral("ForNo"), QString(), stem);
}

void StoreForecastBill(TADOConnection* AConnection, TERPValueList& AHead, const TERPRowList* ARows)
{
    // A null list and an empty list are both refused before any query runs.
    const QList<std::shared_ptr<TERPValueList>> rows = ARows ? ARows->Rows() : QList<std::shared_ptr<TERPValueList>>();
    if (rows.isEmpty())
        RefuseBill(QStringLiteral("预测单没有明细行, 不能保存!"));
    const QDateTime billDate = dateTimeOf(AHead.GetValue(QStringLiteral("Date")));
    if (!billDate.isValid())
        RefuseBill(QStringLiteral("预测单的单据日期无效!"));
    // Only the date part is kept, as yyyyMMdd text, for both the head's and the lines' ForDate;
    // the time of Date is dropped.
    const QString billDay = QuotedStr(billDate.date().toString(QStringLiteral("yyyyMMdd")));

    // An existing bill may be changed only while it is not checked.
    QString billID = AHead.GetValue(QStringLiteral("BillID")).toString().trimmed();
    const bool isNew = billID.isEmpty();
    if (!isNew) {
        // The head's Checked is added to the count of checked lines, so the bill is locked when
        // the head or any line is checked.
        const QVariantList head = BillFirstRow(
            AConnection, QStringLiteral("select Checked=isnull(h.Checked,0)+(select count(*) from QZ_MRP_Forcast as s with(nolock) "
                                        "where s.ForID=h.ForID and s.Checked=1) from QZ_MRP_ForcastHead as h with(nolock) "
                                        "where h.ForID=%1")
                             .arg(QuotedStr(billID)));
        if (head.isEmpty())
            RefuseBill(QStringLiteral("预测单\"%1\"不存在, 可能已被删除!").arg(billID));
        if (head.first().toInt() > 0)
            RefuseBill(QStringLiteral("预测单\"%1\"已审核, 不能修改!").arg(billID));
    }

    // A number given is kept when no other forecast has it; none given: the next free one.
    QString billNo = AHead.GetValue(QStringLiteral("BillNo")).toString().trimmed();
    if (billNo.isEmpty()) {
        // A fresh number is drawn for the current date, not for the bill's Date.
        billNo = NextForecastBillNo(AConnection, QDate::currentDate());
    } else {
        QString sql = QStringLiteral("select ForID from QZ_MRP_ForcastHead with(nolock) where ForNo=%1").arg(QuotedStr(billNo));
        // For an existing bill its own head is excluded, so keeping its number is not a clash.
        if (!isNew)
            sql += QStringLiteral(" and ForID<>") + QuotedStr(billID);
        if (!BillFirstRow(AConnection, sql).isEmpty())
            RefuseBill(QStringLiteral("单据编号\"%1\"已被其他预测单使用, 不能保存!").arg(billNo));
    }
    if (isNew)
        billID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // The lines, checked before anything is written.
    QStringList lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        TERPValueList& row = *rows[i];
        // Entries are 1-based positions in document order and are renumbered on every save.
        const int entry = int(i) + 1;
        const QString itemID = row.GetValue(QStringLiteral("ItemID")).toString().trimmed();
        if (itemID.isEmpty()
            || BillFirstRow(AConnection, QStringLiteral("select ItmID from QZ_Base_ItemMaster with(nolock) where ItmID=%1")
                                         .arg(QuotedStr(itemID)))
                   .isEmpty())
            RefuseBill(QStringLiteral("第%1行的物料(%2)不存在!").arg(entry).arg(itemID));
        double qty = 0, stdQty = 0;
        // StdQty must be positive, but Qty may be blank or zero, because numberOf reads blank as
        // 0.
        if (!numberOf(row.GetValue(QStringLiteral("Qty")), qty) || !numberOf(row.GetValue(QStringLiteral("StdQty")), stdQty)
            || stdQty <= 0)
            RefuseBill(QStringLiteral("第%1行的数量必须大于0!").arg(entry));
        const QDateTime delivery = dateTimeOf(row.GetValue(QStringLiteral("Date")));
        if (!delivery.isValid())
            RefuseBill(QStringLiteral("第%1行的交货日期无效!").arg(entry));
        double groupType = 0;
        // The result is ignored: an unparsed type becomes 0, and a type of 0 stores an empty group
        // number whatever MRPGroupNo holds.
        numberOf(row.GetValue(QStringLiteral("MRPGroupType")), groupType);
        // Values joined as they are: no text of the line is ever read as a placeholder.
        const QStringList values{QuotedStr(billID), QuotedStr(billNo), QString::number(entry), billDay,
                                 BillTextOrNull(row.GetValue(QStringLiteral("CustID"))), QuotedStr(itemID),
                                 BillItemPropValues(row, QStringLiteral("Item")),
                                 BillTextOrNull(row.GetValue(QStringLiteral("UnitID"))), quantityLiteral(stdQty),
                                 quantityLiteral(stdQty), QStringLiteral("0"), quantityLiteral(qty), dateLiteral(delivery),
                                 QStringLiteral("0"), BillTextOrNull(row.GetValue(QStringLiteral("OrigTag"))),
                                 BillTextOrNull(row.GetValue(QStringLiteral("OrigSubTag"))), QString::number(int(groupType)),
                                 QuotedStr(int(groupType) == 0 ? QString()
                                                            : row.GetValue(QStringLiteral("MRPGroupNo")).toString().trimmed()),
                                 BillTextOrNull(row.GetValue(QStringLiteral("Note"))), QStringLiteral("0, 0, 0")};
        // StdQty fills both ForBillQty and ForQty, and Qty goes into ForUBillQty; ForOkQty and
        // ForBomType are 0, and the trailing "0, 0, 0" fills Checked, Closed and CanMRP.
        lines << QStringLiteral("insert QZ_MRP_Forcast (ForID, ForNo, ForEntry, ForDate, ForCustID, ForItmID, ForItmProps, "
                                "ForItmProp1, ForItmProp2, ForItmProp3, ForItmProp4, ForItmProp5, ForItmProp6, ForItmProp7, "
                                "ForItmProp8, ForItmProp9, ForItmProp10, ForUntID, ForBillQty, ForQty, ForOkQty, ForUBillQty, "
                                "ForDelivDate, ForBomType, ForTag, ForSubTag, ForGroupType, ForGroupNo, ForNote, Checked, "
                                "Closed, CanMRP) values (")
                + values.join(QStringLiteral(", ")) + u')';
    }

    // An empty user is written as null ForUsrID on insert; an existing bill's user is left as it
    // was.
    const QString user = AHead.GetValue(QStringLiteral("UserID")).toString().trimmed();
    // On update, %4 is the new line count: extension rows with ForEntry beyond the new last entry
    // are deleted, and those up to it stay with the renumbered lines.
    if (isNew) {
        AConnection->Execute(QStringLiteral("insert QZ_MRP_ForcastHead (ForID, ForNo, ForDate, ForUsrID, Checked, Closed) "
                                            "values (%1, %2, %3, %4, 0, 0)")
                                 .arg(QuotedStr(billID), QuotedStr(billNo), billDay, user.isEmpty() ? QStringLiteral("null") : QuotedStr(user)));
    } else {
        // The lines are written anew; the planning extension of a line that no
        // longer exists goes with it.
        AConnection->Execute(QStringLiteral("update QZ_MRP_ForcastHead set ForNo=%2, ForDate=%3 where ForID=%1\n"
                                            "delete QZ_MRP_Forcast where ForID=%1\n"
                                            "delete QZ_MRP_ForcastExt where ForID=%1 and ForEntry>%4")
                                 .arg(QuotedStr(billID), QuotedStr(billNo), billDay, QString::number(rows.size())));
    }
    // The lines are inserted only after the head is written or updated and the old lines are
    // deleted.
    for (const QString& line : lines)
        AConnection->Execute(line);

    // These are set only when every statement ran without throwing.
    AHead.SetValue(QStringLiteral("BillID"), billID);
    AHead.SetValue(QStringLiteral("BillNo"), billNo);
}
