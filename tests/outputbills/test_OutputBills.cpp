// Writing release records as ERP bills without a database: write-back texts,
// head and row values, cutting into bills, refused saves, Esc, the summary,
// the quantities of material rows and the tree update after a save.
#include "untMRPOutputBills.h"
#include "SqlText.h"
#include "untMRPSupplyBOM.h"
#include "untLossRate.h"
#include "Functions.h"
#include "TsqlEngine.h"
#include "UDBComm.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <deque>
#include <map>
#include <utility>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// ---- an ERP that keeps its bills in memory ---------------------------------

struct FakeValues : IValueList {
    QList<QPair<QString, QVariant>> items;
    QVariant GetValue(const QString& n) override
    {
        for (const auto& [k, v] : items)
            if (k == n)
                return v;
        return {};
    }
    void SetValue(const QString& n, const QVariant& v) override
    {
        for (auto& item : items)
            if (item.first == n) {
                item.second = v;
                return;
            }
        items.append({n, v});
    }
    QStringList names() const
    {
        QStringList r;
        for (const auto& item : items)
            r << item.first;
        return r;
    }
};

struct FakeRows : IRowList {
    QList<std::shared_ptr<FakeValues>> rows;
    IValueListPtr Add() override
    {
        rows.append(std::make_shared<FakeValues>());
        return rows.last();
    }
    IValueListPtr GetRow(int i) override { return rows.value(i); }
    int GetCount() override { return int(rows.size()); }
};

struct FakeBill : IBill {
    int kind = 0;
    std::shared_ptr<FakeValues> head = std::make_shared<FakeValues>();
    std::map<QString, std::shared_ptr<FakeRows>> lists;
    QString refuse;   // a save answers False with this text when set
    int refuseNo = 0; // and of this kind (0: the library does not tell)
    bool saved = false;
    IValueListPtr Head() override { return head; }
    IRowListPtr Details(const QString& n) override
    {
        auto& l = lists[n];
        if (!l)
            l = std::make_shared<FakeRows>();
        return l;
    }
    bool Save(QString& error) override
    {
        if (!refuse.isEmpty()) {
            error = refuse;
            return false;
        }
        saved = true;
        head->SetValue("BillNo", QStringLiteral("N%1").arg(kind));
        return true;
    }
    int SaveErrorNo() override { return refuse.isEmpty() ? 0 : refuseNo; }
    FakeRows& rows() { return *lists.at("Rows"); }
};

struct FakeERP : IERPAccess {
    std::vector<std::shared_ptr<FakeBill>> bills;
    std::function<void(FakeBill&)> prepare;
    void Login(TLoginInfo&, int, bool& ok) override { ok = true; }
    void Logout(bool& ok) override { ok = true; }
    IBillPtr NewBill(int kind) override
    {
        auto b = std::make_shared<FakeBill>();
        b->kind = kind;
        if (prepare)
            prepare(*b);
        bills.push_back(b);
        return b;
    }
    QString GetNewBillNo(const IBillPtr&, qint16& flag) override
    {
        flag = 0;
        return {};
    }
    quint16 GetMaxBillRows(int) override { return 200; }
};

// ---- records ----------------------------------------------------------------

struct Rows {
    std::deque<TMRPOutputRow> rows;
    TMRPOutputRow& add(QHash<QString, QVariant> values)
    {
        rows.emplace_back();
        rows.back().Values = std::move(values);
        rows.back().Checked = true;
        return rows.back();
    }
};

QHash<QString, QVariant> supply(int type, const QString& iid, const QString& item, double qty)
{
    return {{"SupIID", iid},         {"SupDestType", type},          {"SupItmID", item},
            {"SupItmNo", item},      {"SupDeptID", "D1"},            {"SupBomType", 0},
            {"SupBomID", "B-" + item}, {"SupDate", QDate(2027, 1, 8)}, {"SupDrawDate", QDate(2027, 1, 6)},
            {"SupQty", qty},         {"SupDoDestQty", qty},          {"SupUnDestQty", qty},
            {"SupBillNo", "P-" + iid}, {"SupOrigType", 2},           {"SupOrigID", "SO1"},
            {"SupOrigNo", "SO-001"}, {"SupOrigEntry", 1},            {"SupTrackKey", "T"},
            {"ItmMinQty", 10},       {"ItmLotQty", 4},               {"SupNote", "急"}};
}

// One release run against the in-memory ERP.
struct BillRunState {
    Rows rows;
    TMRPOutputRun run;
    FakeERP erp;
    QStringList lines;
    int firstSaved = 0;
    std::vector<QString> savedRecs;
    TMRPOutputBillEvents events;
    void Init()
    {
        run.Today = QDate(2027, 1, 4);
        for (TMRPOutputOptions* o : {&run.OptionsMO, &run.OptionsOO, &run.OptionsPR}) {
            o->MergeTrack = 7;
            o->MergePeriods = true;
            o->MaxRows = 2;
        }
        run.SupplyWriteBackFmt = SupplyWriteBackTemplate("plan01", QDateTime(QDate(2027, 1, 4), QTime(9, 30, 5)), 7);
        run.AlterWriteBackFmt = AlterWriteBackTemplate(7);
        events.Line = [this](TMessageKind k, const QString& t) { lines << QStringLiteral("%1 %2").arg(int(k)).arg(t); };
        events.FirstSaved = [this] { ++firstSaved; };
        events.Saved = [this](const TMRPOutputRec& r) { savedRecs.push_back(r.SupIID); };
        events.TypeName = [](int t) { return QStringLiteral("T%1").arg(t); };
    }
    void add(int type, const QString& iid, const QString& item, double qty, QHash<QString, QVariant> more = {})
    {
        auto v = supply(type, iid, item, qty);
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        run.AddOutputNode(rows.add(v));
    }
};

struct BillRun : ::testing::Test, BillRunState {
    void SetUp() override { Init(); }
};

} // namespace

TEST(OutputWriteBack, TemplatesRecordTheReleaseAndRollBackOnError)
{
    const QString supply = kvado::FormatPositional(SupplyWriteBackTemplate("plan'01", QDateTime(QDate(2027, 1, 4), QTime(9, 30, 5)), 7),
                                           {"P-12", "12", "14.50000000", "'it''s'"});
    EXPECT_EQ(supply, "update QZ_MRP_Supplies set SupDestQty=isnull(SupDestQty,0)+14.50000000, SupDester='plan''01', "
                      "SupDestTime='2027/01/04 09:30:05', SupNote=(case when 'it''s'<>'' then 'it''s' else SupNote end) "
                      "where SupSchIID=7 and SupIID=12\rif @@error<>0\rbegin\rrollback\rreturn\rend\r");
    const QString alter = kvado::FormatPositional(AlterWriteBackTemplate(7), {"12", "30", "'PT-142'", "''", "2.00000000"});
    EXPECT_EQ(alter, "if exists (select * from QZ_MRP_DestAlters where DstSchIID=7 and DstSupIID=12 and DstDmdIID=30 and "
                     "DstItmID='PT-142' and DstItmProps='')\rupdate QZ_MRP_DestAlters set DstQty=DstQty+2.00000000 where "
                     "DstSchIID=7 and DstSupIID=12 and DstDmdIID=30 and DstItmID='PT-142' and DstItmProps=''\relse\rinsert "
                     "QZ_MRP_DestAlters (DstSchIID, DstSupIID, DstDmdIID, DstItmID, DstItmProps, DstQty) values (7, 12, 30, "
                     "'PT-142', '', 2.00000000)\rif @@error<>0\rbegin\rrollback\rreturn\rend\r");
    // A percent sign in the user's ID is no placeholder.
    EXPECT_TRUE(kvado::FormatPositional(SupplyWriteBackTemplate("u%1:s", QDateTime(QDate(2027, 1, 4), QTime(9, 0)), 7), {"", "12", "1", "''"})
                    .contains("SupDester='u%1:s'"));
    // "%%" is one percent sign; an argument is never read as a placeholder.
    EXPECT_EQ(kvado::FormatPositional("a%%b %0:s %1:d", {"%1:d", "5"}), "a%b %1:d 5");
    // The state moves to 9 only from a released scheme.
    EXPECT_EQ(PlanStateOutputStartedSQL(7), "update QZ_MRP_Schemes set SchState=9, SchMaxTime=getdate() where SchIID=7 and SchState=8");
}

TEST_F(BillRun, FiveRecordsWithTwoRowsPerBillGiveBillsOfTwoTwoAndOne)
{
    for (int i = 1; i <= 5; ++i)
        add(22, QString::number(10 + i), QStringLiteral("A%1").arg(i), 20);
    const TMRPOutputBillResult r = WriteOutputBills(run, erp, "plan01", events);
    ASSERT_EQ(erp.bills.size(), 3u);
    EXPECT_EQ(erp.bills[0]->rows().GetCount(), 2);
    EXPECT_EQ(erp.bills[1]->rows().GetCount(), 2);
    EXPECT_EQ(erp.bills[2]->rows().GetCount(), 1);
    EXPECT_EQ(erp.bills[0]->kind, 10);
    EXPECT_EQ(lines, QStringList({"1 生成2行T22保存成功, 单据编号: N10", "1 生成2行T22保存成功, 单据编号: N10",
                                  "1 生成1行T22保存成功, 单据编号: N10"}));
    EXPECT_EQ(firstSaved, 1);
    EXPECT_EQ(savedRecs.size(), 5u);
    EXPECT_EQ(r.Kind, mkInformation);
    EXPECT_EQ(r.Summary, "共生成5行单据, 其中5行成功保存(3张单据), 0行失败保存, 0行未保存!");
    // Each row carries its supply's write-back.
    const QString sql = erp.bills[0]->rows().rows[0]->GetValue("WriteBackSQL").toString();
    EXPECT_TRUE(sql.contains("SupDestQty=isnull(SupDestQty,0)+20.00000000")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("SupNote=(case when N'急'<>'' then N'急' else SupNote end)")) << sql.toStdString();
}

TEST_F(BillRun, HeadAndRowValuesByBillType)
{
    struct Case {
        int type;
        int kind;
        bool hasPBom, curID, subGroups;
    };
    for (const Case& c : {Case{22, 10, true, false, false}, Case{24, 8, true, true, false}, Case{36, 7, false, false, false},
                          Case{38, 4, false, false, true}}) {
        SCOPED_TRACE(c.type);
        TMRPOutputRun fresh;
        fresh.Today = run.Today;
        fresh.GetOutputOptions(c.type).EmployeeID = "E01";
        fresh.GetOutputOptions(c.type).DepartmentID = "D02";
        fresh.GetOutputOptions(c.type).OutPBoms = true;
        Rows rs;
        fresh.AddOutputNode(rs.add(supply(c.type, "5", "X", 3)));
        FakeERP e;
        int boms = 0;
        TMRPOutputBillEvents ev;
        ev.LoadBOM = [&](TMRPOutputRec&, const IBillPtr&, int ARowNo) {
            EXPECT_EQ(ARowNo, 1);
            ++boms;
        };
        WriteOutputBills(fresh, e, "plan01", ev);
        ASSERT_EQ(e.bills.size(), 1u);
        FakeBill& b = *e.bills[0];
        EXPECT_EQ(b.kind, c.kind);
        const QStringList head = b.head->names();
        EXPECT_EQ(head.mid(0, 5), QStringList({"Date", "SupID", "EmpID", "DeptID", "UserID"}));
        EXPECT_EQ(head.contains("HasPBom"), c.hasPBom);
        EXPECT_EQ(head.contains("CurID"), c.curID);
        EXPECT_EQ(b.head->GetValue("EmpID").toString(), "E01");
        EXPECT_DOUBLE_EQ(b.head->GetValue("Date").toDouble(), QDate(1899, 12, 30).daysTo(QDate(2027, 1, 4)));
        EXPECT_EQ(boms, c.hasPBom ? 1 : 0) << "material lists only for production and subcontract rows";
        FakeValues& row = *b.rows().rows[0];
        EXPECT_EQ(row.names().first(), "OrigType");
        EXPECT_EQ(row.GetValue("OrigType").toInt(), 2) << "a sales order is document kind 2";
        EXPECT_EQ(row.GetValue("ItemID").toString(), "X");
        EXPECT_EQ(row.names().contains("SubGroups"), c.subGroups);
        EXPECT_DOUBLE_EQ(row.GetValue("DrawDate").toDouble(), QDate(1899, 12, 30).daysTo(QDate(2027, 1, 6)));
    }
}

TEST_F(BillRun, LotRuleIsSentAndKeptInTheRecord)
{
    run.OptionsMO.LotRule = true;
    run.OptionsMO.MaxRows = 10;
    add(22, "1", "A", 11);
    add(22, "2", "B", 10);
    add(22, "3", "C", 3);
    add(22, "4", "D", 11, {{"ItmLotQty", 0}});
    WriteOutputBills(run, erp, "plan01", events);
    ASSERT_EQ(erp.bills.size(), 1u);
    QList<double> sent;
    for (const auto& row : erp.bills[0]->rows().rows)
        sent << row->GetValue("StdQty").toDouble();
    EXPECT_EQ(sent, QList<double>({14, 10, 10, 11}));
    EXPECT_DOUBLE_EQ(run.Records()[0].SupStdQty, 14);
}

TEST_F(BillRun, PurchaseSubstituteGroupsBecomeListsOfTheirRow)
{
    run.OptionsPR.MaxRows = 10;
    add(38, "1", "A", 5);
    add(38, "2", "B", 5);
    add(38, "3", "C", 6);
    TMRPOutputRec& third = run.Record(2);
    TMRPOutputSubItem s1;
    s1.ItemID = "C2";
    s1.SubRate = TOutputQty::FromNumber(0.5, 8);
    s1.SuppID = "S9";
    third.SupSubItems = {{"g1", {s1}, TOutputQty::FromNumber(4, 8)}, {"g2", {s1, s1}, TOutputQty::FromNumber(2, 8)}};
    WriteOutputBills(run, erp, "plan01", events);
    FakeBill& b = *erp.bills.at(0);
    EXPECT_EQ(b.rows().rows[0]->GetValue("SubGroups").toInt(), 0);
    EXPECT_EQ(b.rows().rows[2]->GetValue("SubGroups").toInt(), 2);
    QStringList names;
    for (const auto& [name, list] : b.lists)
        names << name;
    EXPECT_EQ(names, QStringList({"3/1", "3/2", "Rows"}));
    FakeRows& g1 = *b.lists.at("3/1");
    ASSERT_EQ(g1.GetCount(), 2);
    EXPECT_EQ(g1.rows[0]->GetValue("ItemID").toString(), "C");
    EXPECT_DOUBLE_EQ(g1.rows[0]->GetValue("SubRate").toDouble(), 0);
    EXPECT_DOUBLE_EQ(g1.rows[0]->GetValue("StdQty").toDouble(), 4);
    EXPECT_EQ(g1.rows[1]->GetValue("SupID").toString(), "S9");
    EXPECT_DOUBLE_EQ(g1.rows[1]->GetValue("StdQty").toDouble(), 2);
    EXPECT_EQ(b.lists.at("3/2")->GetCount(), 3);
}

TEST_F(BillRun, RefusedSavesAreCountedAndTheNextBillIsTried)
{
    for (int i = 1; i <= 3; ++i)
        add(22, QString::number(i), QStringLiteral("A%1").arg(i), 20);
    int n = 0;
    erp.prepare = [&](FakeBill& b) {
        if (++n == 1)
            b.refuse = "超出行数";
    };
    TMRPOutputBillResult r = WriteOutputBills(run, erp, "plan01", events);
    EXPECT_EQ(lines, QStringList({"3 生成2行T22保存失败, 原因: 超出行数", "1 生成1行T22保存成功, 单据编号: N10"}));
    EXPECT_EQ(savedRecs.size(), 1u) << "rows of a refused bill stay as they were";
    EXPECT_EQ(firstSaved, 1);
    EXPECT_EQ(r.Kind, mkWarning);
    EXPECT_EQ(r.Summary, "共生成3行单据, 其中1行成功保存(1张单据), 2行失败保存, 0行未保存!");

    // Nothing saved at all is an error.
    erp.bills.clear();
    erp.prepare = [](FakeBill& b) { b.refuse = "拒绝"; };
    firstSaved = 0;
    r = WriteOutputBills(run, erp, "plan01", events);
    EXPECT_EQ(r.Kind, mkError);
    EXPECT_EQ(firstSaved, 0);
    EXPECT_EQ(r.RowsFailed, 3);
}

// A bill refused for another program's lock is told in the release's log as
// the MRP run and every saving screen tell it, whatever words the ERP library
// gave: the database's own, or ours, with what the ERP adds kept. The kind of
// the refusal decides where the library gives one: its own refusal, or
// another database error, that quotes those words is told as itself.
TEST_F(BillRun, ARefusalForAnotherProgramsLockIsToldInTheUsersWords)
{
    add(22, QStringLiteral("1"), QStringLiteral("A1"), 20);
    const QString ours = LockTimeOutReason + QStringLiteral(": 单据没有保存, 请稍后再保存。");
    const QString quoting = QStringLiteral("物料(Lock request time out period exceeded.)不存在!");
    const QString quotingOurs = QStringLiteral("供应商(%1)不存在!").arg(LockTimeOutReason);
    const struct {
        QString refusal;
        int refusalNo;
        QString reason;
    } cases[] = {
        {QStringLiteral("Lock request time out period exceeded."), 0, LockTimeOutReason},
        {ours, 0, ours},
        {ours, LockTimeOutErrorNo, ours},
        {quoting, BillRefusedErrorNo, quoting},
        {quotingOurs, BillRefusedErrorNo, quotingOurs},
        {quoting, 50000, quoting},
    };
    for (const auto& c : cases) {
        lines.clear();
        erp.bills.clear();
        erp.prepare = [&](FakeBill& b) {
            b.refuse = c.refusal;
            b.refuseNo = c.refusalNo;
        };
        WriteOutputBills(run, erp, "plan01", events);
        EXPECT_EQ(lines, QStringList{QStringLiteral("3 生成1行T22保存失败, 原因: ") + c.reason}) << c.refusal.toStdString();
    }
}

TEST_F(BillRun, EscStopsBetweenBillsAndCountsTheRestAsNotSaved)
{
    for (int i = 1; i <= 5; ++i)
        add(22, QString::number(i), QStringLiteral("A%1").arg(i), 20);
    int asked = 0;
    events.Escape = [&] { return ++asked == 2; };
    const TMRPOutputBillResult r = WriteOutputBills(run, erp, "plan01", events);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(erp.bills.size(), 1u);
    EXPECT_EQ(lines.last(), "2 执行已被中止!");
    EXPECT_EQ(r.Summary, "共生成5行单据, 其中2行成功保存(1张单据), 0行失败保存, 3行未保存!");
}

TEST_F(BillRun, AFailingMaterialListEndsTheRunAndKeepsEarlierBills)
{
    run.OptionsMO.OutPBoms = true;
    for (int i = 1; i <= 3; ++i)
        add(22, QString::number(i), QStringLiteral("A%1").arg(i), 20);
    int calls = 0;
    events.LoadBOM = [&](TMRPOutputRec&, const IBillPtr&, int) {
        if (++calls == 3)
            throw Exception("循环引用");
    };
    EXPECT_THROW(WriteOutputBills(run, erp, "plan01", events), Exception);
    ASSERT_EQ(erp.bills.size(), 2u);
    EXPECT_TRUE(erp.bills[0]->saved);
    EXPECT_FALSE(erp.bills[1]->saved);
}

// ---- exact quantities, a stopped release and the release run again ----------------

namespace {

// Weekly plan periods from Monday 2027-01-04 (period 1) on, period 0 before them.
TPlanPeriods weeklyPeriods()
{
    const auto day = [](const QDate& d) { return double(QDate(1899, 12, 30).daysTo(d)); };
    TPlanPeriods periods{{ppkDelay, day(QDate(2026, 12, 1)), day(QDate(2027, 1, 3))}};
    for (int k = 0; k < 13; ++k)
        periods.push_back({ppkNormal, day(QDate(2027, 1, 4).addDays(7 * k)), day(QDate(2027, 1, 10).addDays(7 * k))});
    return periods;
}

// The saved bill rows as "item qty@due/draw" lines, and what each supply's
// write-back added to its released total.
struct SavedLines {
    QStringList lines;
    QMap<QString, TOutputQty> released;   // supply ID -> released quantity
    void take(const FakeERP& AERP)
    {
        static const QRegularExpression writeBack(QStringLiteral("SupDestQty=isnull\\(SupDestQty,0\\)\\+([0-9.]+).*? and SupIID=([0-9]+)"));
        for (const auto& bill : AERP.bills) {
            if (!bill->saved)
                continue;
            for (const auto& row : bill->rows().rows) {
                const auto date = [&](const char* n) { return QDate(1899, 12, 30).addDays(qint64(row->GetValue(n).toDouble())).toString("MM-dd"); };
                lines << QStringLiteral("%1 %2@%3/%4").arg(row->GetValue("ItemID").toString(), row->GetValue("StdQty").toString(), date("Date"),
                                                           date("DrawDate"));
                auto m = writeBack.globalMatch(row->GetValue("WriteBackSQL").toString());
                while (m.hasNext()) {
                    const auto one = m.next();
                    TOutputQty q;
                    ASSERT_TRUE(TOutputQty::FromText(one.captured(1), 8, q));
                    released[one.captured(2)] += q;
                }
            }
        }
    }
};

// Runs AAgain, a release of what AFirst left, and expects the two releases'
// lines together to be the clean release's; gives the second release's lines.
SavedLines ExpectResumedAsClean(const SavedLines& AFirst, BillRunState& AAgain, const SavedLines& AClean)
{
    WriteOutputBills(AAgain.run, AAgain.erp, "plan01", AAgain.events);
    SavedLines second;
    second.take(AAgain.erp);
    QStringList resumed = AFirst.lines + second.lines;
    QStringList expected = AClean.lines;
    resumed.sort();
    expected.sort();
    EXPECT_EQ(resumed, expected);
    return second;
}

} // namespace

TEST_F(BillRun, QuantitiesAreExactAtTheItemsDecimals)
{
    run.MrpPeriods = weeklyPeriods();
    run.OptionsMO.MergePeriods = false;
    run.OptionsMO.MaxRows = 10;
    // Eight digits and eight decimals: beyond a double. The hints carry what
    // their fifteen-digit texts can; the last period's piece takes the rest.
    add(22, "1", "X", 87654321.87654321,
        {{"SupQty", QStringLiteral("87654321.87654321")}, {"SupDoDestQty", QStringLiteral("87654321.87654321")},
         {"SupHints", "02=40000000.5\r\n03=47654321.3765432"}, {"ItmDecimal", 8}, {"ItmPutInteger", 0}, {"ItmLotQty", 0},
         {"ItmMinQty", 0}});
    // A whole-piece item whose quantity to release carries a trace of binary
    // arithmetic: whole pieces, and no line for the trace.
    add(22, "2", "Y", 2119444,
        {{"SupDoDestQty", 2119444.00000001}, {"SupHints", "02=1200000\r\n03=919444.00000001"}, {"ItmDecimal", 0},
         {"ItmPutInteger", 0}, {"ItmLotQty", 0}, {"ItmMinQty", 0}});
    // Kept in whole pieces by its setting, with a remainder of 1.9557774066925e-08 only: no bill line at all.
    add(22, "3", "Z", 5, {{"SupDoDestQty", 1.9557774066925e-08}, {"ItmDecimal", 4}, {"ItmPutInteger", 1}});
    // Seven digits and eight decimals, periods merged away by the hints' absence.
    add(22, "4", "W", 1234567.12345678, {{"SupDoDestQty", QStringLiteral("1234567.12345678")}, {"ItmDecimal", 8}, {"ItmLotQty", 0},
                                          {"ItmMinQty", 0}});
    WriteOutputBills(run, erp, "plan01", events);
    SavedLines saved;
    saved.take(erp);
    EXPECT_EQ(saved.lines, QStringList({"X 40000000.50000000@01-11/01-09", "X 47654321.37654321@01-18/01-16",
                                        "Y 1200000@01-11/01-09", "Y 919444@01-18/01-16", "W 1234567.12345678@01-08/01-06"}));
    EXPECT_EQ(saved.released.value("1").ToText(), "87654321.87654321");
    EXPECT_TRUE(saved.released.value("2") == TOutputQty::FromNumber(2119444, 0)) << saved.released.value("2").ToText().toStdString();
    EXPECT_FALSE(saved.released.contains("3"));
    EXPECT_EQ(saved.released.value("4").ToText(), "1234567.12345678");
}

namespace {

// Supplies of four items over the weekly periods, as a clean release and a
// resumed one see them: planned quantity, hints, and what was released.
struct SupplySpec {
    const char* iid;
    const char* item;
    const char* qty;
    const char* hints;
};
const SupplySpec Supplies[] = {
    {"11", "A", "12715", "01=30\r\n02=5516\r\n03=4574\r\n04=1907\r\n05=688"},
    {"12", "B", "900", "02=400\r\n03=500"},
    {"13", "C", "12.5", "03=2.25\r\n05=10.25"},
    {"14", "D", "70", "01=10\r\n02=20\r\n03=40"},
};

void addSupplies(BillRunState& ARun, const QMap<QString, TOutputQty>& AReleased)
{
    for (const SupplySpec& s : Supplies) {
        TOutputQty qty;
        TOutputQty::FromText(QString::fromLatin1(s.qty), 8, qty);
        const TOutputQty open = qty - AReleased.value(s.iid);
        if (!open.IsPositive())
            continue;
        ARun.add(22, s.iid, s.item, qty.ToDouble(),
                 {{"SupHints", QString::fromLatin1(s.hints)}, {"SupDestQty", AReleased.value(s.iid).ToDouble()},
                  {"SupDoDestQty", open.ToText()}, {"ItmDecimal", s.item == QLatin1String("C") ? 2 : 0}, {"ItmLotQty", 0},
                  {"ItmMinQty", 0}, {"SupDate", QDate(2027, 1, 4)}, {"SupDrawDate", QDate(2026, 12, 28)}});
    }
}

// A release of the supplies above in weekly periods, two lines a bill in
// date order, of what AReleased leaves open.
void prepareSupplyRun(BillRunState& ARun, const QMap<QString, TOutputQty>& AReleased)
{
    ARun.run.MrpPeriods = weeklyPeriods();
    ARun.run.OptionsMO.MergePeriods = false;
    ARun.run.OptionsMO.MaxRows = 2;
    ARun.run.OptionsMO.SortBy1 = okDate;
    addSupplies(ARun, AReleased);
}

} // namespace

TEST_F(BillRun, AReleaseStoppedByAFullDiskAndRunAgainEndsWhereACleanOneDoes)
{
    // The clean release.
    prepareSupplyRun(*this, {});
    const TMRPOutputBillResult clean = WriteOutputBills(run, erp, "plan01", events);
    EXPECT_FALSE(clean.Stopped);
    SavedLines cleanLines;
    cleanLines.take(erp);
    ASSERT_EQ(cleanLines.lines.size(), 12);

    // The same release, the disk full at the fourth bill: nothing more is tried.
    const QString full = QStringLiteral("Could not allocate space for object in database 'demo.kvdb' because the 'PRIMARY' "
                                        "filegroup is full. Create disk space by deleting unneeded files, dropping objects in the "
                                        "filegroup, adding additional files to the filegroup, or setting autogrowth on for "
                                        "existing files in the filegroup.");
    BillRunState stopped;
    stopped.Init();
    prepareSupplyRun(stopped, {});
    int n = 0;
    stopped.erp.prepare = [&](FakeBill& b) {
        if (++n == 4)
            b.refuse = full;
    };
    const TMRPOutputBillResult r = WriteOutputBills(stopped.run, stopped.erp, "plan01", stopped.events);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(stopped.erp.bills.size(), 4u) << "no bill is tried after the full disk";
    EXPECT_EQ(r.BillsSaved, 3);
    EXPECT_EQ(r.Summary, "数据库不能再写入, 投放已中止: " + full + "\r\r共生成12行单据, 其中6行成功保存(3张单据), 2行失败保存, 4行未保存!");
    EXPECT_EQ(stopped.lines.filter("保存失败").size(), 1);
    SavedLines first;
    first.take(stopped.erp);

    // Run again on what was released: together the two give the clean lines.
    BillRunState again;
    again.Init();
    prepareSupplyRun(again, first.released);
    const SavedLines second = ExpectResumedAsClean(first, again, cleanLines);
    QMap<QString, TOutputQty> total = first.released;
    for (auto it = second.released.cbegin(); it != second.released.cend(); ++it)
        total[it.key()] += it.value();
    EXPECT_EQ(total.keys(), cleanLines.released.keys());
    for (auto it = cleanLines.released.cbegin(); it != cleanLines.released.cend(); ++it)
        EXPECT_EQ(total.value(it.key()), it.value()) << it.key().toStdString();
}

TEST(OutputStop, RefusalsThatEndTheRun)
{
    EXPECT_TRUE(OutputSaveErrorEndsRun("Could not allocate space for object in database 'a.kvdb' because the 'PRIMARY' filegroup is full."));
    EXPECT_TRUE(OutputSaveErrorEndsRun("The transaction log for database 'erp' is full due to 'LOG_BACKUP'."));
    EXPECT_TRUE(OutputSaveErrorEndsRun("Failed to update database \"a.kvdb\" because the database is read-only."));
    EXPECT_TRUE(OutputSaveErrorEndsRun("[Microsoft][ODBC Driver 17 for SQL Server]Communication link failure"));
    EXPECT_TRUE(OutputSaveErrorEndsRun("尚未登录ERP账套, 不能保存单据!"));
    // the embedded database's own words for a file that takes no more writes
    for (int code : {SQLITE_FULL, SQLITE_IOERR_WRITE, SQLITE_CORRUPT, SQLITE_NOMEM}) {
        kvtsql::SqlError e;
        ASSERT_TRUE(kvtsql::resourceError(code, QStringLiteral("a.kvdb"), e)) << code;
        EXPECT_TRUE(OutputSaveErrorEndsRun(e.message)) << e.number << " " << e.message.toStdString();
    }
    EXPECT_TRUE(OutputSaveErrorEndsRun("The log for database \"a.kvdb\" is not available: another program removed it."));
    EXPECT_FALSE(OutputSaveErrorEndsRun("单据体内容不允许超过 200 行!"));
    EXPECT_FALSE(OutputSaveErrorEndsRun("Violation of PRIMARY KEY constraint 'PK_ERP_Bills'."));
}

// ---- material quantities --------------------------------------------------------

TEST(SupplyBOMQty, QuantitiesWithYieldLossAndRounding)
{
    SetLossRateTypeForTest(false);
    struct Case {
        const char* name;
        TSupplyBOMLine line;
        double qty;
        double unitQty, netX, lossX, net, loss, result;
    };
    auto line = [](double q, double base, double ok, bool fixed, const char* loss, int dec, bool whole) {
        TSupplyBOMLine l;
        l.BomQty = l.BomUQty = q;
        l.BomBaseQty = base;
        l.BomPrdOkRate = ok;
        l.BomFixed = fixed;
        l.PutLossRate = QString::fromUtf8(loss);
        l.ItmDecimal = dec;
        l.PutInteger = whole;
        return l;
    };
    const Case cases[] = {
        {"plain", line(2, 1, 100, false, "", 4, false), 10, 2, 20, 0, 20, 0, 20},
        {"per base quantity", line(3, 4, 100, false, "", 4, false), 10, 3, 7.5, 0, 7.5, 0, 7.5},
        {"fixed ignores quantity and yield", line(5, 1, 50, true, "", 4, false), 1000, 5, 5, 0, 5, 0, 5},
        {"yield adds to the loss", line(1, 1, 80, false, "", 4, false), 100, 1, 125, 0, 100, 25, 125},
        {"loss rate", line(1, 1, 100, false, "2%", 4, false), 50, 1, 50, 1, 50, 1, 51},
        // A line issued in whole units shows its net in whole units rounded
        // up, as its quantity is, and what the quantity charges beyond it as
        // loss: net and loss add up to the quantity.
        {"whole units round up", line(0.7, 1, 100, false, "", 4, true), 3, 0.7, 3, 0, 3, 0, 3},
        {"residue stays whole", line(0.1, 1, 100, false, "", 8, true), 20.000000001, 0.1, 2, 0, 2, 0, 2},
        {"decimals above 8 count 8", line(1, 3, 100, false, "", 12, false), 1, 1, 0.33333333, 0, 0.33333333, 0, 0.33333333},
        // 1.33 consumed: the list issues 2, never less than the order consumes
        {"decimals 0 round up", line(1, 3, 100, false, "", 0, false), 4, 1, 2, 0, 2, 0, 2},
        {"0.4 of a whole unit", line(0.4, 1, 100, false, "", 0, true), 1, 0.4, 1, 0, 1, 0, 1},
        {"whole units with yield", line(1, 1, 80, false, "", 0, true), 1, 1, 2, 0, 1, 1, 2},
        {"whole units with yield and loss", line(1, 1, 80, false, "10%", 0, true), 10, 1, 13, 1, 10, 4, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSupplyBOMQty r = CalcSupplyBOMQty(c.line, c.qty, false);
        EXPECT_NEAR(r.UnitQty, c.unitQty, 1e-9);
        EXPECT_NEAR(r.NetX, c.netX, 1e-9);
        EXPECT_NEAR(r.LossX, c.lossX, 1e-9);
        EXPECT_NEAR(r.Net, c.net, 1e-9);
        EXPECT_NEAR(r.Loss, c.loss, 1e-9);
        EXPECT_EQ(r.Qty, c.result);
        if (c.line.PutInteger || c.line.ItmDecimal == 0) {
            EXPECT_EQ(r.Net + r.Loss, r.Qty) << "net and loss add up to what is charged";
            EXPECT_EQ(r.NetX + r.LossX, r.Qty);
        }
    }
    // The standard quantity instead of the line unit's.
    TSupplyBOMLine l = line(2, 1, 100, false, "", 4, false);
    l.BomUQty = 4;
    EXPECT_EQ(CalcSupplyBOMQty(l, 10, true).Qty, 20);
    EXPECT_EQ(CalcSupplyBOMQty(l, 10, false).Qty, 40);
    l.BomPercent = 50;
    EXPECT_EQ(CalcSupplyBOMQty(l, 10, false).Qty, 20);
}

TEST(SupplyBOMQty, SubstitutesScaleTheComponentAndRoundUpTheSameWay)
{
    SetLossRateTypeForTest(false);
    TSupplyBOMLine l;
    l.BomQty = l.BomUQty = 0.7;
    l.PutLossRate = "10%";
    l.ItmDecimal = 2;
    const TSupplyBOMQty c = CalcSupplyBOMQty(l, 3, false);
    EXPECT_NEAR(c.Qty, 2.31, 1e-9);
    // Two for one: the component's 2.1 net and 0.21 loss scaled, the net
    // rounded up as the substitute's quantity is and the loss the rest of it,
    // at the rate of those figures (no loss shown, no rate shown beside it).
    const struct {
        const char* name;
        bool whole;
        int decimals;
        double qty, net, loss, rate;
    } cases[] = {
        {"whole units: 4.2 of net is 5, nothing left for loss", true, 2, 5, 5, 0, 0},
        {"two decimals: the scaled figures as they are", false, 2, 4.62, 4.2, 0.42, 10},
        {"no decimals: 4.62 issued as 5", false, 0, 5, 5, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const TSupplyBOMQty s = CalcSupplyBOMSubQty(c, 2, k.whole, k.decimals);
        EXPECT_NEAR(s.Qty, k.qty, 1e-9);
        EXPECT_NEAR(s.Net, k.net, 1e-9);
        EXPECT_NEAR(s.NetX, k.net, 1e-9);
        EXPECT_NEAR(s.Loss, k.loss, 1e-9);
        EXPECT_NEAR(s.LossX, k.loss, 1e-9);
        EXPECT_NEAR(s.UnitQty, 1.4, 1e-9);
        EXPECT_NEAR(s.LossRate, k.rate, 1e-9);
        EXPECT_NEAR(s.LossRateX, k.rate, 1e-9);
    }
    // Under the divide formula the component issues 2.34 (2.1 and 0.24); two
    // for one, 0.48 of loss is 10.25641026 % of the 4.68 issued (beside 4.2
    // of net the multiply formula would show 11.43 %), and nothing in whole
    // units.
    SetLossRateTypeForTest(true);
    const TSupplyBOMQty d = CalcSupplyBOMQty(l, 3, false);
    EXPECT_NEAR(d.Qty, 2.34, 1e-9);
    const TSupplyBOMQty ds = CalcSupplyBOMSubQty(d, 2, false, 2);
    EXPECT_NEAR(ds.Loss, 0.48, 1e-9);
    EXPECT_NEAR(ds.LossRate, 10.25641026, 1e-9);
    EXPECT_EQ(CalcSupplyBOMSubQty(d, 2, true, 2).LossRate, 0);
    SetLossRateTypeForTest(false);
}

// A component issued in whole units shows its net rounded up and its loss as
// the rest of its issue; a substitute takes its share of that issue, as the
// plan takes it, and shows the component's figures scaled, so its net and
// loss add up to what it is issued (0.4 of a part at ten for one: 10 net
// beside 10, not 10 beside 4; 120 screws and 2.4 of loss at two for one: 240
// and 6 beside 246).
TEST(SupplyBOMQty, ASubstituteOfAWholeUnitComponentShowsWhatItIsIssued)
{
    SetLossRateTypeForTest(false);
    const auto line = [](double q, const char* loss, int dec, bool whole) {
        TSupplyBOMLine l;
        l.BomQty = l.BomUQty = q;
        l.PutLossRate = QString::fromUtf8(loss);
        l.ItmDecimal = dec;
        l.PutInteger = whole;
        return l;
    };
    const struct {
        const char* name;
        TSupplyBOMLine line;
        double qty, ratio;
        bool subWhole;
        double net, loss, result;
    } cases[] = {
        {"0.4 of a whole part, ten for one", line(0.4, "", 0, true), 1, 10, false, 10, 0, 10},
        {"screws with loss steps, two for one", line(4, "1000:2%|1%", 0, true), 30, 2, true, 240, 6, 246},
        {"whole units at four decimals", line(0.7, "", 4, true), 3, 1, false, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSupplyBOMQty component = CalcSupplyBOMQty(c.line, c.qty, false);
        // The substitute kept at the component's decimals.
        const TSupplyBOMQty s = CalcSupplyBOMSubQty(component, c.ratio, c.subWhole, c.line.ItmDecimal);
        EXPECT_NEAR(s.Net, c.net, 1e-9);
        EXPECT_NEAR(s.Loss, c.loss, 1e-9);
        EXPECT_NEAR(s.Qty, c.result, 1e-9);
    }
}

TEST(SupplyBOMQty, ASubstitutesShareIsNeverRoundedBelowItsNeed)
{
    SetLossRateTypeForTest(false);
    TSupplyBOMLine l;
    l.BomQty = l.BomUQty = 1.33;
    l.ItmDecimal = 2;
    const TSupplyBOMQty c = CalcSupplyBOMQty(l, 1, false);
    EXPECT_NEAR(c.Qty, 1.33, 1e-9);
    // A third of 1.33 is 0.4433...: 0.45 at two decimals, not 0.44.
    EXPECT_NEAR(CalcSupplyBOMSubQty(c, 1.0 / 3, false, 2).Qty, 0.45, 1e-9);
    // An exact share stays as it is.
    EXPECT_NEAR(CalcSupplyBOMSubQty(c, 2, false, 2).Qty, 2.66, 1e-9);
    EXPECT_EQ(CalcSupplyBOMSubQty(c, 1.0 / 3, true, 2).Qty, 1);
}

// A substitute is counted as its own item is kept, whatever the component's
// decimals and whole units: a third of 1.33 (0.44333333) of a component kept
// at two decimals. Its net is rounded up as its quantity is and its loss is
// the rest, so they add up to the quantity (0.4434 and 0 beside 0.4434, not
// 0.4433 beside it).
TEST(SupplyBOMQty, ASubstituteIsRoundedByItsOwnItem)
{
    SetLossRateTypeForTest(false);
    TSupplyBOMLine l;
    l.BomQty = l.BomUQty = 1.33;
    l.ItmDecimal = 2;
    const TSupplyBOMQty c = CalcSupplyBOMQty(l, 1, false);
    const struct {
        const char* name;
        bool whole;
        int decimals;
        double qty, net, loss;
    } cases[] = {
        {"four decimals of its own", false, 4, 0.4434, 0.4434, 0},
        {"no decimals, not whole units", false, 0, 1, 1, 0},
        {"whole units", true, 4, 1, 1, 0},
        {"decimals beyond eight count eight", false, 12, 0.44333333, 0.44333333, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const TSupplyBOMQty s = CalcSupplyBOMSubQty(c, 1.0 / 3, k.whole, k.decimals);
        EXPECT_NEAR(s.Qty, k.qty, 1e-12);
        EXPECT_NEAR(s.Net, k.net, 1e-12);
        EXPECT_NEAR(s.Loss, k.loss, 1e-12);
        EXPECT_NEAR(s.NetX + s.LossX, s.Qty, 1e-12);
    }
    // A component kept in whole units (1.5 issued as 2) with a substitute kept
    // in decimals: what the plan takes of the substitute for the need of 2
    // (0.66666667), not a whole unit, nor a third of the 1.5 consumed.
    l.BomQty = l.BomUQty = 0.5;
    l.PutInteger = true;
    const TSupplyBOMQty w = CalcSupplyBOMQty(l, 3, false);
    EXPECT_EQ(w.Qty, 2);
    EXPECT_NEAR(CalcSupplyBOMSubQty(w, 1.0 / 3, false, 2).Qty, 0.67, 1e-12);
    EXPECT_EQ(CalcSupplyBOMSubQty(w, 1.0 / 3, true, 2).Qty, 1);
    EXPECT_EQ(CalcSupplyBOMSubQty(w, 3, true, 0).Qty, 6);
}

TEST(SupplyBOMQty, ZeroDivisorsAreRefusedWithTheItem)
{
    TSupplyBOMLine base;
    for (double qty : {0.0, -2.0}) {   // a negative base would issue a negative quantity
        base.BomBaseQty = qty;
        try {
            CalcSupplyBOMQty(base, 1, false, "PT-101");
            FAIL() << "no error for " << qty;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "物料PT-101在物料清单中的基础数量为0, 无法计算用料!");
        }
    }
    TSupplyBOMLine yield;
    yield.BomPrdOkRate = 0;
    EXPECT_THROW(CalcSupplyBOMQty(yield, 1, false, "PT-101"), Exception);
    // a negative yield would issue a negative quantity; the plan refuses it too
    yield.BomPrdOkRate = -80;
    try {
        CalcSupplyBOMQty(yield, 1, false, "PT-101");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "物料PT-101所在物料清单的成品率为0或负数, 无法计算用料!");
    }
    yield.BomFixed = true;
    EXPECT_NO_THROW(CalcSupplyBOMQty(yield, 1, false, "PT-101")) << "a fixed line takes no yield";
}

TEST(SupplyBOMGroups, GroupOfAComponentFollowsTheOrigin)
{
    TMRPOutputRec r;
    EXPECT_EQ(SupplyBOMGroupValues(r), QStringList({"0", "0", "0", "0", "0", "0", "''", "''", "''", "''", "''", "''", "''"}));
    r.SupOrigType = 2;
    r.SupOrigID = "SO1";
    r.SupOrigNo = "SO-001";
    r.SupOrigEntry = 3;
    r.SupOrigTag = "T1";
    r.SupOrigCustName = "华南";
    r.SupGroupType = 9;
    r.SupGroupNo = "G'1";
    EXPECT_EQ(SupplyBOMGroupValues(r), QStringList({"1", "2", "9", "9", "9", "9", "'SO-001/3'", "'SO-001'", "'T1'", "'SO-001/3'",
                                                    "'SO-001'", "N'华南'", "'G''1'"}));
    r.SupOrigType = 4;
    r.SupOrigEntry = 0;
    r.SupOrigSubTag = "S";
    EXPECT_EQ(SupplyBOMGroupValues(r).mid(0, 3), QStringList({"4", "4", "9"}));
    EXPECT_EQ(SupplyBOMGroupValues(r)[6], "'SO-001'");
    EXPECT_EQ(SupplyBOMGroupValues(r)[8], "'S'");
    r.SupOrigID.clear();   // no customer document: only the number-based groups remain
    EXPECT_EQ(SupplyBOMGroupValues(r).mid(0, 4), QStringList({"0", "0", "9", "9"}));
}

// ---- the tree after a save --------------------------------------------------------

namespace {

struct Node {
    Node* parent = nullptr;
    std::vector<Node*> children;
    int level = 0;
    std::map<TMRPOutputQtyField, QVariant> v;
};

struct PlainTree : TMRPOutputTreeAccess {
    std::deque<Node> nodes;
    Node* add(Node* parent, double qty, double doDest, double rate = 1)
    {
        nodes.emplace_back();
        Node* n = &nodes.back();
        n->parent = parent;
        n->level = parent ? parent->level + 1 : 0;
        if (parent)
            parent->children.push_back(n);
        n->v[oqQty] = qty;
        n->v[oqDoDestQty] = doDest;
        n->v[oqUnDestQty] = qty;
        n->v[oqUnitRate] = rate;
        return n;
    }
    static Node* n(const void* p) { return const_cast<Node*>(static_cast<const Node*>(p)); }
    const void* Parent(const void* p) const override { return n(p)->parent; }
    int ChildCount(const void* p) const override { return int(n(p)->children.size()); }
    const void* Child(const void* p, int i) const override { return n(p)->children[size_t(i)]; }
    int Level(const void* p) const override { return n(p)->level; }
    QVariant Get(const void* p, TMRPOutputQtyField f) const override { return n(p)->v[f]; }
    void Set(const void* p, TMRPOutputQtyField f, const QVariant& x) override { n(p)->v[f] = x; }
    void SetMessage(const void*, const QString&) override {}
};

double num(const QVariant& v)
{
    return v.isNull() ? 0 : v.toDouble();
}

} // namespace

TEST(OutputTreeAfterSave, QuantitiesMoveUpToTheSupplyRow)
{
    PlainTree t;
    Node* supply = t.add(nullptr, 100, 60, 2);
    Node* demand = t.add(supply, 60, 60);
    Node* other = t.add(supply, 40, 0);
    Node* substituteDemand = t.add(supply, 0, 0);
    Node* sub = t.add(substituteDemand, 0, 0);
    (void)sub;
    EXPECT_EQ(ApplyOutputToNode(t, demand, 60), supply);
    EXPECT_EQ(num(demand->v[oqDestQty]), 60);
    EXPECT_EQ(num(demand->v[oqDoDestQty]), 0);
    EXPECT_EQ(num(other->v[oqDestQty]), 60) << "a leaf alternative shares what was output";
    EXPECT_EQ(num(other->v[oqUnDestQty]), -20);
    EXPECT_EQ(num(substituteDemand->v[oqDestQty]), 0) << "a row with children is not an alternative";
    EXPECT_EQ(num(supply->v[oqDestQty]), 60);
    EXPECT_EQ(num(supply->v[oqDoDestQty]), 0);
    EXPECT_EQ(num(supply->v[oqDoDestQtyU]), 0);

    // A substitute converts by the planned quantities on its way to the demand;
    // what reaches the supply is released of its copy row too.
    PlainTree u;
    Node* s0 = u.add(nullptr, 100, 100, 4);
    Node* c1 = u.add(s0, 100, 0);
    Node* d1 = u.add(s0, 50, 50);
    Node* r2 = u.add(d1, 100, 100);
    ApplyOutputToNode(u, r2, 40);
    EXPECT_EQ(num(r2->v[oqDestQty]), 40);
    EXPECT_EQ(num(d1->v[oqDestQty]), 20);
    EXPECT_EQ(num(s0->v[oqDestQty]), 20);
    EXPECT_EQ(num(s0->v[oqDoDestQty]), 80);
    EXPECT_EQ(num(s0->v[oqDoDestQtyU]), 20);
    EXPECT_EQ(num(c1->v[oqDestQty]), 20) << "the copy row counts the supply's release";
    EXPECT_EQ(num(c1->v[oqUnDestQty]), 80);
    EXPECT_EQ(num(c1->v[oqDoDestQty]), 0) << "nothing of its own went out";
}

// A bill refused for a reason of its own (here another program's lock waited
// out) while the run goes on: a supply with a piece in it keeps its later
// pieces for the next release too, so that what is released of a supply is
// always its earliest periods, as the next release reads it. Run again on what
// was released, the two releases together give the clean release's lines.
TEST_F(BillRun, ARefusedBillKeepsTheLaterPiecesOfItsSuppliesForTheNextRelease)
{
    prepareSupplyRun(*this, {});
    WriteOutputBills(run, erp, "plan01", events);
    SavedLines cleanLines;
    cleanLines.take(erp);

    const QString waited = QStringLiteral("另一个程序正在写入账套, 等待超过时限仍未轮到 (错误号: 1222): 单据没有保存, 请稍后再保存。");
    BillRunState refused;
    refused.Init();
    prepareSupplyRun(refused, {});
    int n = 0;
    refused.erp.prepare = [&](FakeBill& b) {
        if (++n == 2)
            b.refuse = waited;
    };
    const TMRPOutputBillResult r = WriteOutputBills(refused.run, refused.erp, "plan01", refused.events);
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(r.RowsFailed, 2);
    EXPECT_GT(r.Rows - r.RowsSaved - r.RowsFailed, 0) << "later pieces of its supplies not saved";
    EXPECT_FALSE(refused.lines.filter(QStringLiteral("留待下次一并投放")).isEmpty()) << refused.lines.join('\n').toStdString();
    SavedLines first;
    first.take(refused.erp);

    BillRunState again;
    again.Init();
    prepareSupplyRun(again, first.released);
    ExpectResumedAsClean(first, again, cleanLines);
}

// Split by main demand, as production is by default: a supply's later piece
// merged with another demand's piece loses its origin and comes in a bill
// before the supply's own earlier piece. Whatever stops the run after that
// bill (a refusal of the next, an Esc, a kill), the released quantity must be
// the supply's earliest periods, as the next release reads it: run again on
// what was released, the two releases together give the clean release's lines.
TEST(BillRunOrder, ASupplysLaterPieceInAnEarlierBillWaitsForItsEarlierPiece)
{
    const auto prepare = [](BillRunState& r, const QMap<QString, TOutputQty>& AReleased) {
        r.Init();
        r.run.MrpPeriods = weeklyPeriods();
        r.run.OptionsMO.MergePeriods = false;
        r.run.OptionsMO.MaxRows = 10;
        r.run.OptionsMO.SplitBy1 = okOrigin;
        const auto add = [&](const char* iid, const char* hints, const char* qty, const char* order, const char* no) {
            TOutputQty total;
            TOutputQty::FromText(QString::fromLatin1(qty), 8, total);
            const TOutputQty open = total - AReleased.value(iid);
            if (open.IsPositive())
                r.add(22, iid, "X", total.ToDouble(),
                      {{"SupHints", QString::fromLatin1(hints)}, {"SupDestQty", AReleased.value(iid).ToDouble()},
                       {"SupDoDestQty", open.ToText()}, {"ItmDecimal", 0}, {"ItmLotQty", 0}, {"ItmMinQty", 0},
                       {"SupDate", QDate(2027, 1, 4)}, {"SupDrawDate", QDate(2026, 12, 28)}, {"SupOrigID", order},
                       {"SupOrigNo", no}});
        };
        add("41", "02=5\r\n03=5", "10", "SO1", "SO-001");
        add("42", "03=5", "5", "SO2", "SO-002");
    };
    BillRunState clean;
    prepare(clean, {});
    WriteOutputBills(clean.run, clean.erp, "plan01", clean.events);
    SavedLines cleanLines;
    cleanLines.take(clean.erp);
    ASSERT_EQ(cleanLines.lines.size(), 2);

    struct Case {
        const char* name;
        bool refuseSecond;
        bool escAfterFirst;
    };
    for (const Case& c : {Case{"the second bill refused", true, false}, Case{"Esc after the first bill", false, true}}) {
        SCOPED_TRACE(c.name);
        BillRunState first;
        prepare(first, {});
        int n = 0;
        first.erp.prepare = [&](FakeBill& b) {
            if (++n == 2 && c.refuseSecond)
                b.refuse = QStringLiteral("拒绝");
        };
        int asked = 0;
        first.events.Escape = [&] { return ++asked == 2 && c.escAfterFirst; };
        WriteOutputBills(first.run, first.erp, "plan01", first.events);
        SavedLines firstLines;
        firstLines.take(first.erp);
        ASSERT_EQ(firstLines.lines.size(), 1);

        BillRunState again;
        prepare(again, firstLines.released);
        ExpectResumedAsClean(firstLines, again, cleanLines);
    }
}

// The box at the end of a run whose bill holding a supply's first piece was
// refused: the rows of its later pieces count as not saved, and the box says
// they wait for the next release, unless the refusal already named the supply
// as released by another user (then none of it was saved, as that says).
TEST(BillRunSummary, TheBoxTellsWhatBecameOfAHeldSupplysOtherPieces)
{
    const QString held = QStringLiteral("计划供应[P-41]有一部分保存失败, 其余部分没有保存, 留待下次一并投放。");
    const QString conflict = QStringLiteral("计划供应[P-41]在您读取之后已被其他用户投放或修改");
    const struct {
        const char* name;
        QString refusal;   // of the bill holding P-41's first piece; empty: none
        QStringList conflicts, held;
        bool tellsHeld, tellsConflict;
        const char* summary;
    } cases[] = {
        {"saved", QString(), {}, {}, false, false, "共生成3行单据, 其中3行成功保存(3张单据), 0行失败保存, 0行未保存!"},
        {"refused by a lock wait", QStringLiteral("等待超过时限"), {}, {"P-41"}, true, false,
         "共生成3行单据, 其中1行成功保存(1张单据), 1行失败保存, 1行未保存!"},
        {"released by another user", SupplyConflictText(QStringLiteral("P-41")), {"P-41"}, {"P-41"}, false, true,
         "共生成3行单据, 其中1行成功保存(1张单据), 1行失败保存, 1行未保存!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BillRunState r;
        r.Init();
        r.run.MrpPeriods = weeklyPeriods();
        r.run.SupplyCheckFmt = SupplyCheckTemplate(7);
        r.run.OptionsMO.MergePeriods = false;
        r.run.OptionsMO.MaxRows = 1;
        r.run.OptionsMO.OutPBoms = true;
        bool first41 = true;
        r.events.LoadBOM = [&](TMRPOutputRec& ARec, const IBillPtr& ABill, int) {
            if (ARec.SupIID == "41" && std::exchange(first41, false))
                static_cast<FakeBill&>(*ABill).refuse = c.refusal;
        };
        for (const char* iid : {"41", "42"})
            r.add(22, iid, QStringLiteral("X%1").arg(iid), iid == QStringLiteral("41") ? 10 : 5,
                  {{"SupHints", iid == QStringLiteral("41") ? "02=5\r\n03=5" : "03=5"}, {"ItmDecimal", 0}, {"ItmLotQty", 0},
                   {"ItmMinQty", 0}, {"SupDate", QDate(2027, 1, 4)}, {"SupDrawDate", QDate(2026, 12, 28)}});
        const TMRPOutputBillResult result = WriteOutputBills(r.run, r.erp, "plan01", r.events);
        EXPECT_EQ(result.Summary, c.summary);
        EXPECT_EQ(result.Conflicts, c.conflicts);
        EXPECT_EQ(result.Held, c.held);
        const QString box = OutputSummaryBoxText(result);
        EXPECT_TRUE(box.startsWith(QStringLiteral("执行完成。\r\r") + c.summary)) << box.toStdString();
        EXPECT_EQ(box.contains(held), c.tellsHeld) << box.toStdString();
        EXPECT_EQ(box.contains(conflict), c.tellsConflict) << box.toStdString();
    }
}

// Two supplies whose first pieces share a refused bill and whose second pieces
// share the next one: both wait for the next release, and the box names every
// one of them that the refusal itself did not name as released by another user.
TEST(BillRunSummary, EverySupplyOfAHeldBillIsNamed)
{
    const struct {
        const char* name;
        QString refusal;   // of the first bill
        QStringList conflicts, held;
        const char* heldLine;
    } cases[] = {
        {"refused by a lock wait", QStringLiteral("等待超过时限"), {}, {"P-41", "P-42"},
         "计划供应[P-41, P-42]有一部分保存失败, 其余部分没有保存, 留待下次一并投放。"},
        {"one of them released by another user", SupplyConflictText(QStringLiteral("P-41")), {"P-41"}, {"P-41", "P-42"},
         "计划供应[P-42]有一部分保存失败, 其余部分没有保存, 留待下次一并投放。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BillRunState r;
        r.Init();
        r.run.MrpPeriods = weeklyPeriods();
        r.run.SupplyCheckFmt = SupplyCheckTemplate(7);
        r.run.OptionsMO.MergePeriods = false;
        r.run.OptionsMO.MaxRows = 2;
        r.run.OptionsMO.SortBy1 = okDate;
        int n = 0;
        r.erp.prepare = [&](FakeBill& b) {
            if (++n == 1)
                b.refuse = c.refusal;
        };
        for (const char* iid : {"41", "42"})
            r.add(22, iid, QStringLiteral("X%1").arg(iid), 10,
                  {{"SupHints", "02=5\r\n03=5"}, {"ItmDecimal", 0}, {"ItmLotQty", 0}, {"ItmMinQty", 0},
                   {"SupDate", QDate(2027, 1, 4)}, {"SupDrawDate", QDate(2026, 12, 28)}});
        const TMRPOutputBillResult result = WriteOutputBills(r.run, r.erp, "plan01", r.events);
        ASSERT_EQ(r.erp.bills.size(), 1u) << "the second bill waits: " << r.lines.join('\n').toStdString();
        EXPECT_EQ(result.Summary, "共生成4行单据, 其中0行成功保存(0张单据), 2行失败保存, 2行未保存!");
        EXPECT_EQ(result.Conflicts, c.conflicts);
        EXPECT_EQ(result.Held, c.held);
        const QString box = OutputSummaryBoxText(result);
        EXPECT_TRUE(box.endsWith(QStringLiteral("\r\r") + c.heldLine)) << box.toStdString();
        // The waiting bill's own line names both, whichever the refusal named.
        EXPECT_TRUE(r.lines.join('\n').contains(QStringLiteral("计划供应[P-41, P-42]有一部分保存失败, 其余部分留待下次一并投放!")))
            << r.lines.join('\n').toStdString();
    }
}
