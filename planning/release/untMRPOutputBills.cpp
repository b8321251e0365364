#include "untMRPOutputBills.h"

#include "SqlText.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untMRPCalendar.h"
#include "untMRPOutputOptions.h"
#include "untMRPUtils.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace untMRPUtils;

namespace {

// The error block after every write-back statement: a failed statement rolls
// back the ERP's transaction, so the bill is not stored either.
const QString ErrorBlock = QStringLiteral("\rif @@error<>0\rbegin\rrollback\rreturn\rend\r");

const QString SavedLine = QStringLiteral("生成%d行%s保存成功, 单据编号: %s");
const QString FailedLine = QStringLiteral("生成%d行%s保存失败, 原因: %s");
const QString SummaryText = QStringLiteral("共生成%d行单据, 其中%d行成功保存(%d张单据), %d行失败保存, %d行未保存!");
const QString Aborted = QStringLiteral("执行已被中止!");
const QString Finished = QStringLiteral("执行完成。");
const QString StoppedText = QStringLiteral("数据库不能再写入, 投放已中止: %s");
const QString HeldLine = QStringLiteral("生成%d行%s未保存: 计划供应[%s]有一部分保存失败, 其余部分留待下次一并投放!");
const QString ReleaseConflict = QStringLiteral("计划供应[%s]在您读取之后已被其他用户投放或修改, 其投放被拒绝, 没有生成单据!\r"
                                               "按\"刷新\"可看到其他用户投放后的数量, 然后重新投放。");
const QString HeldForNextRelease = QStringLiteral("计划供应[%s]有一部分保存失败, 其余部分没有保存, 留待下次一并投放。");

void setItem(IValueList& AValues, const QString& AItemID, const QString& AItemProps, const QString* AProps)
{
    AValues.SetValue(QStringLiteral("ItemID"), AItemID);
    AValues.SetValue(QStringLiteral("ItemProps"), AItemProps);
    for (int i = 0; i < 10; ++i)
        AValues.SetValue(QStringLiteral("ItemProp%1").arg(i + 1), AProps[i]);
}

} // namespace

QString SupplyWriteBackTemplate(const QString& AUserID, const QDateTime& ANow, int ASchemeIID)
{
    // The user's ID is part of the template: a percent sign in it stays one.
    const QString user = QuoteSQL(AUserID).replace(u'%', QStringLiteral("%%"));
    return QStringLiteral("update QZ_MRP_Supplies set SupDestQty=isnull(SupDestQty,0)+%2:s, SupDester=") + user
        + QStringLiteral(", SupDestTime='") + ANow.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
        + QStringLiteral("', SupNote=(case when %3:s<>'' then %3:s else SupNote end) where SupSchIID=")
        + QString::number(ASchemeIID) + QStringLiteral(" and SupIID=%1:d") + ErrorBlock;
}

QString SupplyCheckTemplate(int ASchemeIID)
{
    return QStringLiteral("if not exists (select * from QZ_MRP_Supplies with(updlock, holdlock) where SupSchIID=")
        + QString::number(ASchemeIID) + QStringLiteral(" and SupIID=%1:s and isnull(SupDestQty,0)=%2:s)\rraiserror ('%%s', 16, 1, %0:s)\r");
}

QString SupplyConflictText(const QString& ASupBillNo)
{
    return QStringLiteral("计划供应[%1]在您读取之后已被其他用户投放或修改, 本次投放被拒绝!").arg(ASupBillNo);
}

QString AlterWriteBackTemplate(int ASchemeIID)
{
    const QString scheme = QString::number(ASchemeIID);
    const QString where = QStringLiteral(" and DstSupIID=%0:d and DstDmdIID=%1:d and DstItmID=%2:s and DstItmProps=%3:s");
    return QStringLiteral("if exists (select * from QZ_MRP_DestAlters where DstSchIID=") + scheme + where + QStringLiteral(")\r")
        + QStringLiteral("update QZ_MRP_DestAlters set DstQty=DstQty+%4:s where DstSchIID=") + scheme + where + QStringLiteral("\r")
        + QStringLiteral("else\r")
        + QStringLiteral("insert QZ_MRP_DestAlters (DstSchIID, DstSupIID, DstDmdIID, DstItmID, DstItmProps, DstQty) values (") + scheme
        + QStringLiteral(", %0:d, %1:d, %2:s, %3:s, %4:s)") + ErrorBlock;
}

QString PlanStateOutputStartedSQL(int ASchemeIID)
{
    return QStringLiteral("update QZ_MRP_Schemes set SchState=9, SchMaxTime=getdate() where SchIID=%1 and SchState=8").arg(ASchemeIID);
}

QVariant OutputDateValue(const QDate& ADate)
{
    if (!ADate.isValid())
        return QVariant();
    return double(DayOfDate(ADate));
}

QString OutputSummaryBoxText(const TMRPOutputBillResult& AResult)
{
    QString text = AResult.Stopped ? AResult.Summary : (AResult.Aborted ? Aborted : Finished) + QStringLiteral("\r\r") + AResult.Summary;
    if (!AResult.Conflicts.isEmpty())
        text += QStringLiteral("\r\r") + ::FormatMessage(ReleaseConflict, {AResult.Conflicts.join(QStringLiteral(", "))});
    // What became of the rows counted as not saved because a piece of their
    // supply was refused (a supply another user released is named above).
    QStringList held;
    for (const QString& supply : AResult.Held)
        if (!AResult.Conflicts.contains(supply))
            held << supply;
    if (!held.isEmpty())
        text += QStringLiteral("\r\r") + ::FormatMessage(HeldForNextRelease, {held.join(QStringLiteral(", "))});
    return text;
}

QString OutputGenerationHeader(int ARows)
{
    return ::FormatMessage(QStringLiteral("投放生成目标单据, 共%d行 ..."), QVariantList{ARows});
}

void SetOutputBillHead(IValueList& AHead, const TMRPOutputRec& ARec, const TMRPOutputOptions& AOptions, const QString& AUserID)
{
    AHead.SetValue(QStringLiteral("Date"), OutputDateValue(ARec.SupBillDate));
    AHead.SetValue(QStringLiteral("SupID"), ARec.SupSuppID);
    AHead.SetValue(QStringLiteral("EmpID"), AOptions.EmployeeID);
    AHead.SetValue(QStringLiteral("DeptID"), AOptions.DepartmentID);
    AHead.SetValue(QStringLiteral("UserID"), AUserID);
    if (ARec.SupType == 24 || ARec.SupType == 26 || ARec.SupType == 28)
        AHead.SetValue(QStringLiteral("CurID"), ARec.SupCurID);
    if (ARec.SupType == obtProduction || ARec.SupType == obtSubcontract)
        AHead.SetValue(QStringLiteral("HasPBom"), AOptions.OutPBoms);
}

void SetOutputBillRow(IBill& ABill, IValueList& ARow, TMRPOutputRec& ARec, const TMRPOutputOptions& AOptions, int ARowNo)
{
    ARow.SetValue(QStringLiteral("OrigType"), BillTypeToOutputSlot(ARec.SupOrigType));
    ARow.SetValue(QStringLiteral("OrigID"), ARec.SupOrigID);
    ARow.SetValue(QStringLiteral("OrigNo"), ARec.SupOrigNo);
    ARow.SetValue(QStringLiteral("OrigEntry"), ARec.SupOrigEntry);
    ARow.SetValue(QStringLiteral("OrigItemID"), ARec.SupOrigItmID);
    ARow.SetValue(QStringLiteral("OrigCustID"), ARec.SupOrigCustID);
    ARow.SetValue(QStringLiteral("OrigCustPO"), ARec.SupOrigCustPO);
    ARow.SetValue(QStringLiteral("OrigTag"), ARec.SupOrigTag);
    ARow.SetValue(QStringLiteral("OrigSubTag"), ARec.SupOrigSubTag);
    ARow.SetValue(QStringLiteral("MRPGroupType"), ARec.SupGroupType);
    ARow.SetValue(QStringLiteral("MRPGroupNo"), ARec.SupGroupNo);
    ARow.SetValue(QStringLiteral("SupID"), ARec.SupSuppID);
    setItem(ARow, ARec.SupItmID, ARec.SupItmProps, ARec.SupItmProp);
    ARow.SetValue(QStringLiteral("BomType"), ARec.SupBomType);
    ARow.SetValue(QStringLiteral("BomID"), ARec.SupBomID);

    if (AOptions.LotRule) {
        ARec.SupQty = ApplyOutputLotRule(ARec.SupQty, ARec.SupMinQty, ARec.SupLotQty);
        ARec.SupStdQty = ARec.SupQty.ToDouble();
    }

    // The quantity goes as its exact decimal text: beyond fifteen digits a
    // number would not carry it.
    ARow.SetValue(QStringLiteral("StdQty"), ARec.SupQty.ToText());
    ARow.SetValue(QStringLiteral("UnitID"), ARec.SupUnitID);
    ARow.SetValue(QStringLiteral("UnitRate"), ARec.SupUnitRate);
    ARow.SetValue(QStringLiteral("Date"), OutputDateValue(ARec.SupDate));
    ARow.SetValue(QStringLiteral("DrawDate"), OutputDateValue(ARec.SupDrawDate));
    ARow.SetValue(QStringLiteral("Note"), ARec.SupNote);
    ARow.SetValue(QStringLiteral("WriteBackSQL"), ARec.SupUpdateSQL);

    if (ARec.SupType != obtPurchase)
        return;
    ARow.SetValue(QStringLiteral("SubGroups"), int(ARec.SupSubItems.size()));
    int group = 0;
    for (const TMRPOutputSub& sub : ARec.SupSubItems) {
        ++group;
        IRowListPtr list = ABill.Details(QStringLiteral("%1/%2").arg(ARowNo).arg(group));
        IValueListPtr main = list->Add();
        setItem(*main, ARec.SupItmID, ARec.SupItmProps, ARec.SupItmProp);
        main->SetValue(QStringLiteral("MRPGroupType"), ARec.SupGroupType);
        main->SetValue(QStringLiteral("MRPGroupNo"), ARec.SupGroupNo);
        main->SetValue(QStringLiteral("SupID"), ARec.SupSuppID);
        main->SetValue(QStringLiteral("SubRate"), 0.0);
        // Exact decimal texts, as the row's own quantity.
        main->SetValue(QStringLiteral("StdQty"), sub.Qty.ToText());
        for (const TMRPOutputSubItem& item : sub.Items) {
            IValueListPtr row = list->Add();
            setItem(*row, item.ItemID, item.ItemProps, item.ItemProp);
            row->SetValue(QStringLiteral("MRPGroupType"), item.MRPGroupType);
            row->SetValue(QStringLiteral("MRPGroupNo"), item.MRPGroupNo);
            row->SetValue(QStringLiteral("SupID"), item.SuppID);
            row->SetValue(QStringLiteral("SubRate"), item.SubRate.ToDouble());
            row->SetValue(QStringLiteral("StdQty"), OutputQtyInParent(sub.Qty, item.SubRate, TOutputQty::FromNumber(1, 0)).ToText());
        }
    }
}

namespace {

// A supply a bill releases from, once however many of its pieces the bill
// holds: the supply's released quantity when the view read it (the check's
// figure before this run's saved bills add theirs), what the bill adds to it
// and the pieces it holds.
struct TBillSupply {
    int SupIID = 0;
    QString BillNo;
    TOutputQty Before;
    TOutputQty Qty;
    std::vector<int> Pieces;
};
// A bill's supplies in the order its rows first name them.
using TBillSupplies = std::vector<TBillSupply>;

// The supplies of each bill, read off its records once for the whole run.
std::vector<TBillSupplies> BillSupplies(const std::vector<std::vector<int>>& ABills, TMRPOutputRun& ARun)
{
    std::vector<TBillSupplies> result(ABills.size());
    for (size_t b = 0; b < ABills.size(); ++b) {
        TBillSupplies& supplies = result[b];
        QHash<int, size_t> at;   // supply -> its place in the bill's list
        for (int index : ABills[b])
            for (const TSupplyRelease& s : ARun.Record(index).SupReleases) {
                auto it = at.constFind(s.SupIID);
                if (it == at.constEnd()) {
                    it = at.insert(s.SupIID, supplies.size());
                    supplies.push_back({s.SupIID, s.BillNo, s.Before, {}, {}});
                }
                TBillSupply& supply = supplies[it.value()];
                supply.Qty += s.Qty;
                supply.Pieces.push_back(s.Piece);
            }
    }
    return result;
}

// The order the bills are saved in: the order they were cut in, except that a
// bill holding a later piece of a supply waits for the bill holding its
// earlier piece. The next release takes what was released of a supply off its
// earliest pieces, so a later piece saved while the run then stops before the
// earlier one (a refusal, an Esc, a kill) would be released twice and the
// earlier never. Bills that wait for each other keep the order they were cut in.
std::vector<size_t> BillSaveOrder(const std::vector<TBillSupplies>& ABills)
{
    const size_t n = ABills.size();
    QHash<int, std::vector<std::pair<int, size_t>>> pieces;   // supply -> (piece, bill)
    for (size_t b = 0; b < n; ++b)
        for (const TBillSupply& s : ABills[b])
            for (int piece : s.Pieces)
                pieces[s.SupIID].push_back({piece, b});
    std::vector<std::vector<size_t>> waiting(n);   // the bills that wait for a bill
    std::vector<int> waits(n, 0);
    for (auto& list : pieces) {
        std::sort(list.begin(), list.end());
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i].second != list[i - 1].second) {
                waiting[list[i - 1].second].push_back(list[i].second);
                ++waits[list[i].second];
            }
    }
    std::set<size_t> ready;
    for (size_t b = 0; b < n; ++b)
        if (waits[b] == 0)
            ready.insert(b);
    std::vector<bool> placed(n, false);
    std::vector<size_t> order;
    order.reserve(n);
    size_t first = 0;
    while (order.size() < n) {
        size_t b;
        if (!ready.empty()) {
            b = *ready.begin();
            ready.erase(ready.begin());
        } else {
            // bills waiting for each other: the first in cut order goes
            while (placed[first])
                ++first;
            b = first;
        }
        placed[b] = true;
        order.push_back(b);
        for (size_t w : waiting[b])
            if (!placed[w] && --waits[w] == 0)
                ready.insert(w);
    }
    return order;
}

} // namespace

bool OutputSaveErrorEndsRun(const QString& AError)
{
    // SQL Server's and SQLite's own words for a database that takes no more
    // writes, and the ERP library's for a lost login.
    static const char* const texts[] = {
        "filegroup is full", "Could not allocate space", "The transaction log for database", "database or disk is full",
        "disk I/O error", "read-only", "readonly", "Communication link failure", "General network error", "TCP Provider",
        "connection is broken", "connection was closed", "Connection failure", "not connected",
    };
    for (const char* t : texts)
        if (AError.contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    // the embedded database's own texts for a full disk, a failing or damaged file,
    // a lack of memory and a log another program removed
    static const QStringList ownTexts = {
        QStringLiteral("尚未登录ERP账套"), QStringLiteral("磁盘空间不足"), QStringLiteral("磁盘已满"),
        QStringLiteral("操作系统在读写文件"), QStringLiteral("页已损坏"), QStringLiteral("没有足够的系统内存"),
        QStringLiteral("The log for database"),
    };
    for (const QString& t : ownTexts)
        if (AError.contains(t))
            return true;
    return false;
}

TMRPOutputBillResult WriteOutputBills(TMRPOutputRun& ARun, IERPAccess& AERP, const QString& AUserID,
                                      const TMRPOutputBillEvents& AEvents)
{
    TMRPOutputBillResult result;
    result.Rows = int(ARun.Records().size());
    const auto typeName = [&](int ABillType) { return AEvents.TypeName ? AEvents.TypeName(ABillType) : QString::number(ABillType); };
    const auto line = [&](TMessageKind AKind, const QString& AText) {
        if (AEvents.Line)
            AEvents.Line(AKind, AText);
    };

    // Per supply: its released quantity after the bills this run saved.
    std::map<int, TOutputQty> released;
    const auto expected = [&](const TBillSupply& ASupply) {
        const auto it = released.find(ASupply.SupIID);
        return it != released.end() ? it->second : ASupply.Before;
    };

    // Supplies with a piece in a refused bill: their other pieces wait for
    // the next release. What is released of a supply is taken off its
    // earliest periods when it is released again, so a later period's piece
    // saved without the earlier one would be released twice and the earlier
    // never.
    QSet<int> held;
    const auto holdSupplies = [&](const TBillSupplies& ASupplies) {
        for (const TBillSupply& s : ASupplies)
            held.insert(s.SupIID);
    };

    const std::vector<std::vector<int>> bills = ARun.CutIntoBills();
    const std::vector<TBillSupplies> billSupplies = BillSupplies(bills, ARun);
    for (size_t b : BillSaveOrder(billSupplies)) {
        if (AEvents.Escape && AEvents.Escape()) {
            result.Aborted = true;
            line(mkWarning, Aborted);
            break;
        }
        const std::vector<int>& records = bills[b];
        const TBillSupplies& supplies = billSupplies[b];
        TMRPOutputRec& first = ARun.Record(records.front());
        const int billType = first.SupType;
        const TMRPOutputOptions& options = ARun.GetOutputOptions(billType);

        // A bill with a piece of a held supply waits whole; its line names
        // every such supply of it.
        QStringList heldHere;
        for (const TBillSupply& s : supplies)
            if (held.contains(s.SupIID) && !heldHere.contains(s.BillNo))
                heldHere << s.BillNo;
        if (!heldHere.isEmpty()) {
            for (const QString& supply : heldHere)
                if (!result.Held.contains(supply))
                    result.Held << supply;
            holdSupplies(supplies);
            line(mkWarning, ::FormatMessage(HeldLine, QVariantList{int(records.size()), typeName(billType),
                                                                   heldHere.join(QStringLiteral(", "))}));
            continue;
        }

        IBillPtr bill = AERP.NewBill(BillTypeToOutputSlot(billType));
        if (!bill)
            throw Exception(QStringLiteral("ERP接口未能创建%1!").arg(typeName(billType)));
        SetOutputBillHead(*bill->Head(), first, options, AUserID);
        // The supplies of the bill, checked before its first write-back.
        QString check;
        if (!ARun.SupplyCheckFmt.isEmpty())
            for (const TBillSupply& s : supplies)
                check += kvado::FormatPositional(ARun.SupplyCheckFmt, {QuoteSQL(SupplyConflictText(s.BillNo)),
                                                               QString::number(s.SupIID), expected(s).ToText()});
        int rowNo = 0;
        for (int index : records) {
            TMRPOutputRec& rec = ARun.Record(index);
            IValueListPtr row = bill->Details(QStringLiteral("Rows"))->Add();
            ++rowNo;
            SetOutputBillRow(*bill, *row, rec, options, rowNo);
            if (rowNo == 1 && !check.isEmpty())
                row->SetValue(QStringLiteral("WriteBackSQL"), check + rec.SupUpdateSQL);
            if ((billType == obtProduction || billType == obtSubcontract) && options.OutPBoms && AEvents.LoadBOM)
                AEvents.LoadBOM(rec, bill, rowNo);
        }

        const int k = int(records.size());
        QString error;
        if (bill->Save(error)) {
            if (result.BillsSaved == 0 && AEvents.FirstSaved)
                AEvents.FirstSaved();
            ++result.BillsSaved;
            result.RowsSaved += k;
            for (const TBillSupply& s : supplies)
                released[s.SupIID] = expected(s) + s.Qty;
            line(mkInformation, ::FormatMessage(SavedLine, QVariantList{k, typeName(billType), bill->Head()->GetValue(QStringLiteral("BillNo")).toString()}));
            if (AEvents.Saved)
                for (int index : records)
                    AEvents.Saved(ARun.Record(index));
        } else {
            result.RowsFailed += k;
            holdSupplies(supplies);
            line(mkError, ::FormatMessage(FailedLine, QVariantList{k, typeName(billType), FailureReason(error, bill->SaveErrorNo())}));
            if (!check.isEmpty())
                for (const TBillSupply& s : supplies)
                    if (error.contains(SupplyConflictText(s.BillNo)) && !result.Conflicts.contains(s.BillNo))
                        result.Conflicts << s.BillNo;
            if (OutputSaveErrorEndsRun(error)) {
                // Every bill left would fail the same way: the run ends here.
                result.Stopped = true;
                result.StopReason = error;
                break;
            }
        }
    }

    result.Summary = ::FormatMessage(SummaryText, QVariantList{result.Rows, result.RowsSaved, result.BillsSaved, result.RowsFailed,
                                                 result.Rows - result.RowsSaved - result.RowsFailed});
    if (result.Stopped)
        result.Summary = ::FormatMessage(StoppedText, QVariantList{result.StopReason}) + QStringLiteral("\r\r") + result.Summary;
    result.Kind = result.RowsFailed == 0 ? mkInformation : result.RowsSaved == 0 ? mkError : mkWarning;
    return result;
}

std::vector<const void*> OutputRowsSharingRelease(const TMRPOutputTreeAccess& A, const void* ANode)
{
    std::vector<const void*> rows;
    if (A.Level(ANode) != 1)
        return rows;
    if (const void* parent = A.Parent(ANode))
        for (int i = 0; i < A.ChildCount(parent); ++i)
            if (const void* other = A.Child(parent, i); other != ANode && A.ChildCount(other) == 0)
                rows.push_back(other);
    return rows;
}

const void* ApplyOutputToNode(TMRPOutputTreeAccess& A, const void* ANode, double AQty)
{
    const auto num = [&](const void* n, TMRPOutputQtyField f) {
        const QVariant v = A.Get(n, f);
        return v.isNull() ? 0.0 : v.toDouble();
    };
    double q = AQty;
    for (const void* n = ANode; n; n = A.Parent(n)) {
        // What reaches the supply row from one of its rows is released of the
        // supply, so its other rows without children (the copy row of its own
        // item) count it as released too, whether it came from the copy row
        // or from a substitute of a demand.
        if (A.Level(n) == 1)
            for (const void* other : OutputRowsSharingRelease(A, n)) {
                A.Set(other, oqDestQty, OutputRound8(num(other, oqDestQty) + q));
                A.Set(other, oqUnDestQty, OutputRound8(num(other, oqUnDestQty) - q));
            }
        A.Set(n, oqDestQty, OutputRound8(num(n, oqDestQty) + q));
        const double left = OutputRound8(num(n, oqDoDestQty) - q);
        A.Set(n, oqDoDestQty, left);
        QVariant inUnit;
        OutputQtyInUnit(left, A.Get(n, oqUnitRate), inUnit);
        A.Set(n, oqDoDestQtyU, inUnit);
        if (A.Level(n) == 0)
            return n;
        if (A.Level(n) == 2) {
            const double own = num(n, oqQty);
            q = own != 0 ? OutputRound8(q * num(A.Parent(n), oqQty) / own) : 0;
        }
    }
    return nullptr;
}
