// The deduction frame's save: the bill line's totals and the deduction records
// rebuilt in one transaction, refused when another user changed them since.
#include "famDeduction.h"
#include "famDeductionShared.h"

#include "MessageBox.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untDllCommon.h"
#include "untMRP.h"
#include "untMRPDeduct.h"
#include "untMRPUtils.h"

#include <cmath>

using namespace famDeductionShared;

namespace {

// Filled by SaveData with the bill line's summed deduction quantity, its bill-type text and its
// maximum deductible quantity, in that order.
const QString TotalTooLarge = QStringLiteral("各明细行的本次冲销数量累计(%s)超出当前%s行的最大可冲销数量(%s)!");
// Filled with the bill-type text of a deducting line whose tree image index is above zero; such a
// line blocks the whole save.
const QString LineInError = QStringLiteral(
    "%s行的冲销信息有异常, 不能参与本次冲销, 请消除异常后再加入!\r\r"
    "冲销异常产生原因: 相关单据行在最近一次冲销操作之后被ERP系统改变了物料或删除!\r"
    "冲销异常消除方法: 删除相关单据行的历史冲销记录, 根据需求重做自动或手动冲销。");
// Filled with the deducting line's bill type, bill number, entry, this deduction quantity and its
// own maximum.
const QString LineTooLarge = QStringLiteral("%s行(%s/%s)的本次冲销数量(%s)超出其自身的最大可冲销数量(%s)!");

// Follows statements that must touch exactly one row. @@error and @@rowcount are read in one
// select straight after the checked statement, because any later statement resets them. An error
// rolls back and returns. Zero rows rolls back and raises a severity-16 error, so the runner sees
// a failure instead of a silent no-op.
const QString RowCheck = QStringLiteral("\rselect @saveerror=@@error, @saverowcount=@@rowcount\r"
                                        "if @saveerror<>0\rbegin\rrollback\rreturn\rend\r"
                                        "if @saverowcount=0\rbegin\rrollback\rraiserror ('', 16, 1)\rreturn\rend\r");
// For statements that may rightly touch no rows, such as taking back or deleting records that do
// not exist. Only an error rolls back.
const QString ErrorCheck = QStringLiteral("\rif @@error<>0\rbegin\rrollback\rreturn\rend\r");
// Starts every batch, because RowCheck uses these variables and T-SQL variables live only within
// their own batch.
const QString SaveHead = QStringLiteral("\rdeclare @saveerror int, @saverowcount int\r");

// Inserts or updates a line's extension row; %0 key, %1 line, %2 automatic
// and %3 manual quantity (set, or added with AAdd), %4 user, %5 item.
QString extUpsert(const Kind& k, bool AAdd)
{
    // For the sales-order kind, the prefix is "SO" and the table is QZ_MRP_SOExt, giving fields
    // such as SODedAQty.
    const QString p = P(k);
    const QString ext = QLatin1String(k.table) + QStringLiteral("Ext");
    // In add mode both totals grow by the given amounts, with null counted as 0. In set mode the
    // item and both totals are overwritten. On the insert path %2 and %3 are the stored values
    // either way, so an added amount becomes the initial total of a new row.
    const QString set = AAdd ? QStringLiteral("%1DedAQty=isnull(%1DedAQty,0)+%2:s, %1DedMQty=isnull(%1DedMQty,0)+%3:s")
                             : QStringLiteral("%1ItmID=%5:s, %1DedAQty=%2:s, %1DedMQty=%3:s");
    QString sql = QStringLiteral("if exists (select * from $E where $PID=%0:s and $PEntry=%1:s)\r"
                                 "update $E set ") +
                  set +
                  QStringLiteral(", $PDedUsrID=%4:s, $PDedTime=getdate() where $PID=%0:s and $PEntry=%1:s\r"
                                 "else\r"
                                 "insert $E ($PID, $PEntry, $PItmID, $PDedAQty, $PDedMQty, $PDedUsrID, $PDedTime) "
                                 "values (%0:s, %1:s, %5:s, %2:s, %3:s, %4:s, getdate())");
    // The set text names fields as %1Ded and %1ItmID. These are turned into $P markers here,
    // before $E and $P are replaced, so every field of the statement receives the kind's prefix.
    sql.replace(QStringLiteral("%1Ded"), QStringLiteral("$PDed")).replace(QStringLiteral("%1ItmID"), QStringLiteral("$PItmID"));
    return sql.replace(QStringLiteral("$E"), ext).replace(QStringLiteral("$P"), p);
}

} // namespace

// ---- save ---------------------------------------------------------------------------

QString TMRPDeductFrame::headBatch(const QString& AUser)
{
    kvui::TreeNode* root = billNode();
    const QString key = QuotedStr(FBillID);
    const QString entry = QString::number(FBillEntry);
    const Kind& billKind = kindOf(FBillType);
    // The bill line's own totals; every record of it is taken back from
    // the lines on the other side and deleted.
    // Deductions by lines the user may not see stay as they are.
    const QString shown = FHiddenRecords.isEmpty() ? QString() : QStringLiteral(" and not (") + FHiddenRecords + u')';
    // The upsert always touches one row (update or insert), so RowCheck fits it.
    QString batch = SaveHead;
    batch += FormatPositional(extUpsert(billKind, false),
                              {key, entry, DeductQtyText(num(root->value(colDedAQty))),
                               DeductQtyText(num(root->value(colDedMQty))), AUser, QuotedStr(FItemID)}) +
             RowCheck;
    // A forecast bill is on the DedFor side of its records. The join on DedOrdType = code sends
    // each record's quantity back to the extension table of its own order kind. A manual record
    // reduces DedMQty and an automatic one reduces DedAQty.
    if (FBillType == 8) {
        for (const Kind* k : {&SalesOrder, &ExportOrder})
            batch += FormatPositional(QStringLiteral("update x set %0:sDedAQty=isnull(%0:sDedAQty,0)-(case when DedManual=1 "
                                                     "then 0 else DedOrdQty end), %0:sDedMQty=isnull(%0:sDedMQty,0)-(case "
                                                     "when DedManual=1 then DedOrdQty else 0 end) from QZ_MRP_Deduction join "
                                                     "%1:sExt as x on DedOrdID=%0:sID and DedOrdEntry=%0:sEntry where "
                                                     "DedForID=%2:s and DedForEntry=%3:s and DedOrdType=%4:s%5:s"),
                                      {P(*k), QLatin1String(k->table), key, entry, QString::number(k->code), shown}) +
                     ErrorCheck;
        // The take-back updates above read these same records through their join, so the delete
        // must come after them; otherwise nothing would be subtracted.
        batch += QStringLiteral("delete QZ_MRP_Deduction where DedForID=%1 and DedForEntry=%2%3").arg(key, entry, shown) + ErrorCheck;
    } else {
        // A sales-order or export-order bill is on the DedOrd side, typed by its own code. Its
        // records' DedForQty is taken back from the forecast extension totals.
        const QStringList args{key, entry, QString::number(FBillType), shown};
        batch += FormatPositional(QStringLiteral("update x set ForDedAQty=isnull(ForDedAQty,0)-(case when DedManual=1 then 0 "
                                                 "else DedForQty end), ForDedMQty=isnull(ForDedMQty,0)-(case when "
                                                 "DedManual=1 then DedForQty else 0 end) from QZ_MRP_Deduction join "
                                                 "QZ_MRP_ForcastExt as x on DedForID=ForID and DedForEntry=ForEntry where "
                                                 "DedOrdID=%0:s and DedOrdEntry=%1:s and DedOrdType=%2:s%3:s"),
                                  args) +
                 ErrorCheck;
        batch += FormatPositional(QStringLiteral("delete QZ_MRP_Deduction where DedOrdID=%0:s and DedOrdEntry=%1:s and "
                                                 "DedOrdType=%2:s%3:s"),
                                  args) +
                 ErrorCheck;
    }
    return batch;
}

QString TMRPDeductFrame::lineBatch(kvui::TreeNode* ALine, const QString& AUser)
{
    const QString key = QuotedStr(FBillID);
    const QString entry = QString::number(FBillEntry);
    // Codes other than 8 and 2 are treated as 4, the export order.
    const int childKind = normalKind(ALine->value(colBillType).toInt());
    const Kind& ck = kindOf(childKind);
    const QString childKey = QuotedStr(ALine->value(colBillID).toString());
    const int childEntry = ALine->value(colBillEntry).toInt();
    const bool manual = ALine->value(colDedManual).toBool();
    const double qty = num(ALine->value(colDedQty));
    QString batch = SaveHead;

    // Room a manual pair takes from the line's other automatic deductions.
    double excess = num(ALine->value(colPreAQty)) - num(ALine->value(colDedAQty));
    double reduced = 0;
    // Compared against QtyResidue so that a floating-point remainder does not start any work.
    if (excess > QtyResidue) {
        struct Record {
            qint64 iid;
            int ordType;
            QString otherID;
            int otherEntry;
            double qty;
            double otherQty;
        };
        QList<Record> records;
        // Never from a deduction by a line the user may not see.
        const QString hidden = HiddenDeductionCondition(childKind == 8, childKind != 8);
        // DedQty is always the quantity on the line's own side and DedRQty the other side's. A
        // forecast line reads records by DedFor; an order line reads them by DedOrd and its type.
        const QString open = FormatPositional(
            childKind == 8
                ? QStringLiteral("select DedIID, DedOrdType, DedOrdID, DedOrdEntry, DedQty=DedForQty, DedRQty=DedOrdQty "
                                 "from QZ_MRP_Deduction where DedForID=%0:s and DedForEntry=%1:s and DedManual=0%3:s order "
                                 "by DedIID desc")
                : QStringLiteral("select DedIID, DedForID, DedForEntry, DedQty=DedOrdQty, DedRQty=DedForQty from "
                                 "QZ_MRP_Deduction where DedOrdID=%0:s and DedOrdEntry=%1:s and DedOrdType=%2:s and "
                                 "DedManual=0%3:s order by DedIID desc"),
            {childKey, QString::number(childEntry), QString::number(childKind),
             hidden.isEmpty() ? QString() : QStringLiteral(" and not (") + hidden + u')'});
        ExecSQLText(GlobalADOQuery, open + ErrorCheck, true, true, true);
        for (; !GlobalADOQuery->Eof(); GlobalADOQuery->Next()) {
            TCustomADODataSet* d = GlobalADOQuery;
            Record r;
            r.iid = fieldValue(d, QStringLiteral("DedIID")).toLongLong();
            if (childKind == 8) {
                r.ordType = fieldValue(d, QStringLiteral("DedOrdType")).toInt();
                r.otherID = fieldValue(d, QStringLiteral("DedOrdID")).toString();
                r.otherEntry = fieldValue(d, QStringLiteral("DedOrdEntry")).toInt();
            } else {
                // Seen from an order line, the other side of a record is always a forecast.
                r.ordType = 8;
                r.otherID = fieldValue(d, QStringLiteral("DedForID")).toString();
                r.otherEntry = fieldValue(d, QStringLiteral("DedForEntry")).toInt();
            }
            r.qty = fieldNum(d, QStringLiteral("DedQty"));
            r.otherQty = fieldNum(d, QStringLiteral("DedRQty"));
            records.append(r);
        }
        // The rows are copied into records and the query is closed, because SaveData runs the
        // finished batch on this same GlobalADOQuery.
        GlobalADOQuery->Close();
        for (const Record& r : std::as_const(records)) {
            if (excess <= QtyResidue)
                break;
            double mine = 0;
            double other = 0;
            if (r.qty > excess) {
                mine = excess;
                // The other side's cut is proportional, since the two sides can hold different
                // quantities. Example: a record of 5 against 10 on the other side, cut by 1, takes
                // 10*1/5 = 2, rounded to eight decimals.
                other = untMRPUtils::RoundTo(r.otherQty * excess / r.qty, 8);
                batch += (childKind == 8 ? QStringLiteral("update QZ_MRP_Deduction set DedForQty=DedForQty-%1, "
                                                          "DedOrdQty=DedOrdQty-%2, DedUsrID=%3, DedTime=getdate() where DedIID=%4")
                                         : QStringLiteral("update QZ_MRP_Deduction set DedOrdQty=DedOrdQty-%1, "
                                                          "DedForQty=DedForQty-%2, DedUsrID=%3, DedTime=getdate() where DedIID=%4"))
                             .arg(DeductQtyText(mine), DeductQtyText(other), AUser, QString::number(r.iid)) +
                         RowCheck;
            } else {
                mine = r.qty;
                other = r.otherQty;
                batch += QStringLiteral("delete QZ_MRP_Deduction where DedIID=%1").arg(r.iid) + RowCheck;
            }
            const Kind& otherKind = kindOf(childKind == 8 ? normalKind(r.ordType) : 8);
            // Only DedAQty is reduced, because the records read here are automatic (DedManual =
            // 0).
            batch += FormatPositional(QStringLiteral("update %1:sExt set %0:sDedAQty=isnull(%0:sDedAQty,0)-%2:s, "
                                                     "%0:sDedUsrID=%3:s, %0:sDedTime=getdate() where %0:sID=%4:s and "
                                                     "%0:sEntry=%5:s"),
                                      {P(otherKind), QLatin1String(otherKind.table), DeductQtyText(other), AUser,
                                       QuotedStr(r.otherID), QString::number(r.otherEntry)}) +
                     RowCheck;
            // The amount taken from the line's own automatic records. It is subtracted from the
            // line's DedAQty by the upsert below.
            reduced += mine;
            excess -= mine;
        }
    }

    // The pair itself, and the deducting line's totals.
    const QString pairQty = DeductQtyText(qty);
    // Add mode: headBatch already took the bill's old records back from this line's totals. A
    // manual pair therefore adds qty to DedMQty and -reduced to DedAQty; an automatic pair adds
    // qty to DedAQty.
    batch += FormatPositional(extUpsert(ck, true),
                              {childKey, QString::number(childEntry),
                               manual ? DeductQtyText(-reduced) : pairQty, manual ? pairQty : DeductQtyText(0), AUser,
                               QuotedStr(ALine->value(colItmID).toString())}) +
             RowCheck;
    // The forecast always goes into the DedFor fields. When the bill is a forecast, the child is
    // the order and supplies the type; otherwise the bill is the order.
    const QString ordType = QString::number(FBillType == 8 ? childKind : FBillType);
    const QString forKey = FBillType == 8 ? key : childKey;
    const QString forEntry = FBillType == 8 ? entry : QString::number(childEntry);
    const QString ordKey = FBillType == 8 ? childKey : key;
    const QString ordEntry = FBillType == 8 ? QString::number(childEntry) : entry;
    // %6 appears twice, so DedForQty and DedOrdQty receive the same pair quantity.
    batch += FormatPositional(QStringLiteral("insert QZ_MRP_Deduction (DedForID, DedForEntry, DedOrdType, DedOrdID, "
                                             "DedOrdEntry, DedManual, DedForQty, DedOrdQty, DedUsrID, DedTime) values "
                                             "(%0:s, %1:s, %2:s, %3:s, %4:s, %5:s, %6:s, %6:s, %7:s, getdate())"),
                              {forKey, forEntry, ordType, ordKey, ordEntry, manual ? QStringLiteral("1") : QStringLiteral("0"),
                               pairQty, AUser}) +
             RowCheck;
    return batch;
}

bool TMRPDeductFrame::SaveData()
{
    kvui::TreeNode* root = billNode();
    if (!root)
        return false;
    // Commits a cell still being edited, so the checks below read final values.
    tlMain->postEdit();
    // A deducting line still focused may not have pushed its last edit into the bill's totals yet.
    if (kvui::TreeNode* focused = tlMain->focusedNode(); focused && focused->level() == 1)
        RecalcTotals(focused);

    const auto refuse = [this](kvui::TreeNode* node, kvui::Column* column, const QString& text) {
        focusCell(node, column);
        tlMain->setFocus();
        ShowWarning(text);
        return false;
    };
    // QtyResidue keeps a floating-point remainder from counting as an excess.
    if (num(root->value(colDedQty)) > num(root->value(colMaxQty)) + QtyResidue)
        return refuse(root, colDedQty,
                      FormatMessage(TotalTooLarge, {nodeText(root, colDedQty), nodeText(root, colBillType),
                                                    nodeText(root, colMaxQty)}));
    {
        // Scoped to the checks. It is released before each warning so the message box is not shown
        // under the wait cursor.
        WaitCursor wait;
        for (kvui::TreeNode* child : root->children()) {
            // An image index above zero marks a line whose deduction information is in error.
            if (child->imageIndex() > 0) {
                wait.release();
                return refuse(child, colBillNo, FormatMessage(LineInError, {nodeText(child, colBillType)}));
            }
            if (num(child->value(colDedQty)) > num(child->value(colMaxQty)) + QtyResidue) {
                wait.release();
                return refuse(child, colDedQty,
                              FormatMessage(LineTooLarge, {nodeText(child, colBillType), nodeText(child, colBillNo),
                                                           nodeText(child, colBillEntry), nodeText(child, colDedQty),
                                                           nodeText(child, colMaxQty)}));
            }
        }
    }

    WaitCursor wait;
    // The user ID is quoted once and passed into every batch; it is empty when there is no
    // InfoApplication.
    const QString user = QuotedStr(InfoApplication ? InfoApplication->LoginInfo.UserID : QString());
    try {
        kvado::ScopedTransaction transaction(GlobalADOConnection);
        // another user's deduction of this line since it was read is not undone
        FLoadedLine.Check(GlobalADOConnection);
        // The head batch must run first. It deletes every shown record of the bill line, so
        // running it after the line batches would delete the pairs they just inserted.
        ExecSQLText(GlobalADOQuery, headBatch(user), false, true, true);
        for (kvui::TreeNode* child : root->children())
            ExecSQLText(GlobalADOQuery, lineBatch(child, user), false, true, true);
        // what is stored once committed is what the view shows: a next save compares with it
        kvado::RowsSnapshot saved = FLoadedLine;
        saved.Take(GlobalADOConnection);
        transaction.Commit();
        FLoadedLine = saved;
    } catch (const kvado::EUpdateConflict& e) {
        wait.release();
        ShowUpdateConflict(e.RowName);
        return false;
    } catch (const Exception& e) {
        // a batch's failure was shown by the SQL runner; the commit's is shown here
        wait.release();
        ShowADOError(e, GlobalADOQuery);
        return false;
    } catch (const std::exception&) {
        // Other standard exceptions end the save with no message here.
        return false;
    }
    Modified = false;
    return true;
}
