// What the inventory-age tests share: the analysis's object definition on
// the demo set, the settings dialog answered, the view shown, a run of the
// analysis, the stock as SQL computes it, and stock rows and stock bill lines
// added for one test, one by one or from a list of receipts, issues and
// transfers.
#pragma once

#include "DemoLogin.h"
#include "DialogDriver.h"
#include "ScriptedMessageBoxes.h"
#include "QueryRows.h"
#include "SqlText.h"
#include "UCommon.h"
#include "DemoPlanning.h"
#include "dlgInvAgeSet.h"
#include "famInvAge.h"
#include "untInfoObjectDef.h"

#include <QDateEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace invagetest {

using kvtest::DemoLogin;

inline const QDate CutOff(2026, 11, 30);

inline TInfoObjectDef* ageDef()
{
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        kvtest::demoPlanningLogin();
    }
    return InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.AgeAnalyze"));
}

inline double sqlNumber(const QString& sql)
{
    return DemoLogin::value(sql).toDouble();
}

// The stock on hand of the real stocks at the end of a day (an invalid date:
// now), per stock row; AWhich "q>0" for the positive rows, "1=1" for all.
inline double stockAt(const QDate& ADay, const char* AWhich)
{
    QString later;
    if (ADay.isValid())
        later = QStringLiteral(" union all select StbItmID, isnull(StbBatch,''), StbStkID, isnull(StbStpID,''), -StbDir*StbQty "
                               "from QZ_MRP_StockBills where StbDate>='%1'")
                    .arg(ADay.addDays(1).toString(QStringLiteral("yyyyMMdd")));
    return sqlNumber(QStringLiteral("select sum(q) from (select ItmID, Batch, m.StkID, StpID, q=sum(q) from (select ItmID=InvItmID, "
                                    "Batch=isnull(InvBatch,''), StkID=InvStkID, StpID=isnull(InvStpID,''), q=InvQty from "
                                    "QZ_MRP_Inventory%1) as m join QZ_Base_Stock as k on m.StkID=k.StkID where "
                                    "k.StkVirtual=0 group by ItmID, Batch, m.StkID, StpID) as t where %2")
                         .arg(later, QLatin1String(AWhich)));
}

// Answers the settings dialog: the cut-off (invalid: today's stock) and the
// widths of the age groups typed row by row.
inline void answerSettings(const QDate& ACutOff, const QList<int>& AWidths, std::function<void(TInvAgeSetDlg*)> AMore = {})
{
    kvtest::WhenShown<TInvAgeSetDlg>([ACutOff, AWidths, AMore](TInvAgeSetDlg* dlg) {
        if (ACutOff.isValid()) {
            dlg->rdbEndDate->setChecked(true);
            dlg->dteEndDate->setDate(ACutOff);
        } else {
            dlg->rdbJustTime->setChecked(true);
        }
        while (dlg->trlAgeGroups->topLevelItemCount() > 1)
            dlg->trlAgeGroups->topLevelItem(0)->setText(1, QString());
        for (int width : AWidths) {
            QTreeWidgetItem* last = dlg->trlAgeGroups->topLevelItem(dlg->trlAgeGroups->topLevelItemCount() - 1);
            last->setText(1, QString::number(width));
        }
        if (AMore)
            AMore(dlg);
        dlg->btnOk->click();
    });
}

struct Shown {
    QWidget window;
    std::shared_ptr<TInvAgeFrame> frame;
    explicit Shown(const IInfoViewPtr& view)
    {
        frame = std::dynamic_pointer_cast<TInvAgeFrame>(view);
        if (!frame)
            return;
        window.resize(1300, 600);
        window.setLayout(new QVBoxLayout);
        frame->SetParentControl(&window);
        frame->InitializeView(QString(), nullptr);
        frame->RefreshData(true);
    }
    kvui::TreeNode* total() const { return frame->grdInvAge->topNode(0); }
    kvui::TreeNode* item(const QString& AItemNo) const
    {
        for (kvui::TreeNode* n : total()->children())
            if (n->value(frame->colInvItmNo).toString() == AItemNo)
                return n;
        return nullptr;
    }
    QList<double> groupTotals() const
    {
        QList<double> out;
        for (kvui::Column* c : frame->AgeQtyColumns())
            out << total()->value(c).toDouble();
        return out;
    }
};

// Runs the analysis at the cut-off with the groups 0-29, 30-59, 60-119 and
// 120 days and more, with the stocks the settings take (AMore sets more of
// the dialog), expecting no message. Its results live as long as its view.
inline std::unique_ptr<Shown> analyse(std::function<void(TInvAgeSetDlg*)> AMore = {})
{
    TInfoObjectDef* def = ageDef();  // logged in before the dialog is awaited
    ScriptedMessageBoxes boxes;
    answerSettings(CutOff, {30, 30, 60}, AMore);
    auto shown = std::make_unique<Shown>(CreateInvAgeFrame(def));
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    return shown;
}

inline int count(const QString& sql)
{
    return DemoLogin::count(sql);
}

// Rows of a result set: item, batch, book and counted quantity, and the group quantities.
inline QStringList stored(int AScheme)
{
    return kvtest::rows(QStringLiteral("select AgeItmID, AgeQty, AgeInQty, AgeQty1, AgeQty2, AgeQty3, AgeQty4, AgeDays from "
                                       "QZ_MRP_InvAgeMain where AgeSchIID=%1 order by AgeItmID")
                            .arg(AScheme));
}

// The receipt lines that explain the stock of an item in a result set, oldest
// first: number, counted quantity, days and group of each.
inline std::string detailLines(int AScheme, const char* AItem)
{
    QStringList lines;
    for (const QString& line : kvtest::rows(QStringLiteral("select d.AgeBillNo, d.AgeQty, d.AgeDays, d.AgeGroup from "
                                                           "QZ_MRP_InvAgeDetail as d join QZ_MRP_InvAgeMain as m on "
                                                           "d.AgeSchIID=m.AgeSchIID and d.AgeIID=m.AgeIID where m.AgeSchIID=%1 "
                                                           "and m.AgeItmID='%2' order by d.AgeBillDate, d.AgeBillID")
                                                .arg(AScheme)
                                                .arg(QLatin1String(AItem)))) {
        const QStringList f = line.split(u'|');
        lines << QStringLiteral("%1 %2 %3 %4").arg(f.value(0)).arg(f.value(1).toDouble()).arg(f.value(2)).arg(f.value(3));
    }
    return lines.join(u';').toStdString();
}

// Rows a test adds to the account set for its own run, taken away again when
// it ends however it ends.
struct Fixture {
    QString remove;
    Fixture(const QString& AInsert, const QString& ARemove) : remove(ARemove) { DemoLogin::instance().exec(AInsert); }
    ~Fixture() { DemoLogin::instance().exec(remove); }
};

// A stock bill line of the fixtures: type (PIN, TOUT, TIN ...), number (also
// its identity unless one is given), entry, date, +1/-1, item, stock and
// quantity; batch B2612 and the stock's own place unless told.
struct BillLine {
    QString type, no;
    int entry = 1;
    QString date;
    int dir = 1;
    QString item, stock;
    QString qty;
    QString price = QStringLiteral("null");
    QString from = QStringLiteral("null, null, null");  // the transfer-out line a transfer-in names
    QString batch = QStringLiteral("B2612");
    QString place = QString();  // empty: the stock's own place
    QString id = QString();     // empty: the number
};

inline QString typeName(const QString& AType)
{
    return AType == QLatin1String("TOUT") ? QStringLiteral("调拨出库")
           : AType == QLatin1String("TIN") ? QStringLiteral("调拨入库")
           : AType == QLatin1String("SOUT") ? QStringLiteral("销售出库")
                                             : QStringLiteral("采购入库");
}

// The place of the demo's stocks that have one.
inline QString placeOf(const QString& AStock)
{
    return AStock == QLatin1String("K02") ? QStringLiteral("null") : QStringLiteral("'%1-A'").arg(AStock);
}

inline QString insertBill(const BillLine& b)
{
    return QStringLiteral("insert QZ_MRP_StockBills (StbTypID, StbTypName, StbID, StbNo, StbEntry, StbDate, StbDir, StbSupply, "
                          "StbItmID, StbBatch, StbStkID, StbStpID, StbQty, StbPrice, StbFromTypID, StbFromID, StbFromEntry) values "
                          "(%1, %2, %3, %4, %5, '%6', %7, '宏达电机配件', '%8', %9, '%10', %11, %12, %13, %14)\r")
        .arg(kvado::SqlQuoted(b.type), kvado::SqlQuoted(typeName(b.type)), kvado::SqlQuoted(b.id.isEmpty() ? b.no : b.id),
             kvado::SqlQuoted(b.no), QString::number(b.entry), b.date, QString::number(b.dir), b.item, kvado::SqlQuoted(b.batch))
        .arg(b.stock, b.place.isEmpty() ? placeOf(b.stock) : b.place, b.qty, b.price, b.from);
}

// A stock row of the fixtures: of batch B2612 and the stock's own place unless told.
inline QString insertStock(const QString& AItem, const QString& AStock, double AQty, const QString& ABatch = QStringLiteral("B2612"),
                           const QString& APlace = QString())
{
    return QStringLiteral("insert QZ_MRP_Inventory (InvItmID, InvStkID, InvStpID, InvBatch, InvQty) values ('%1', '%2', %3, "
                          "%4, %5)\r")
        .arg(AItem, AStock, APlace.isEmpty() ? placeOf(AStock) : APlace, kvado::SqlQuoted(ABatch))
        .arg(QString::number(AQty, 'f', 8));
}

// One case of stock bill lines: an item and its lines, each "R date qty
// stock" (a receipt, negative: goods sent back), "T date qty from to" (an
// inner transfer) or "I date qty stock" (an issue); numbered RT-, TR- and IS-
// with the item's number and the line's place in the list.
struct Case {
    const char* item;
    const char* bills;
    const char* lines;  // number, counted quantity, days and group of each line explaining stock
};

// The fixture of the cases: their bill lines and the stock rows they leave.
inline QString fixtureOf(const QList<Case>& ACases)
{
    QString fixture;
    for (const Case& c : ACases) {
        const QString item = QLatin1String(c.item);
        QMap<QString, double> stock;
        const QStringList bills = QString::fromLatin1(c.bills).split(u';');
        for (int i = 0; i < bills.size(); ++i) {
            const QStringList b = bills[i].split(u' ');
            const QString no = QStringLiteral("%1-%2-%3").arg(b[0] == u'R' ? "RT" : b[0] == u'T' ? "TR" : "IS", item.mid(4)).arg(i + 1);
            if (b[0] == u'R') {
                fixture += insertBill({QStringLiteral("PIN"), no, 1, b[1], 1, item, b[3], b[2]});
                stock[b[3]] += b[2].toDouble();
            } else if (b[0] == u'I') {
                fixture += insertBill({QStringLiteral("SOUT"), no, 1, b[1], -1, item, b[3], b[2]});
                stock[b[3]] -= b[2].toDouble();
            } else {
                fixture += insertBill({QStringLiteral("TOUT"), no, 1, b[1], -1, item, b[3], b[2]});
                fixture += insertBill({QStringLiteral("TIN"), no, 2, b[1], 1, item, b[4], b[2], QStringLiteral("null"),
                                       QStringLiteral("'TOUT', '%1', 1").arg(no)});
                stock[b[3]] -= b[2].toDouble();
                stock[b[4]] += b[2].toDouble();
            }
        }
        for (auto s = stock.cbegin(); s != stock.cend(); ++s)
            if (s.value() > 0)
                fixture += insertStock(item, s.key(), s.value());
    }
    return fixture;
}

} // namespace invagetest
