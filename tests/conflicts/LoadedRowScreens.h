#pragma once
// The screens that save rows they loaded, as a user drives them with plan01
// logged in on the demo account set, and the table of them the tests of this
// folder run: item settings, main demand and its due dates, supply
// adjustments, deductions, the factory calendar, forecasts, plan schemes, view
// schemes, the release, substitutes and the bill-of-materials expansion.
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "DialogDriver.h"
#include "ItemSettingsView.h"
#include "ReleasedSchemeOutput.h"
#include "SavingScreens.h"
#include "SuppliesHarness.h"
#include "ViewActions.h"
#include "dlgViewScheme.h"
#include "famCalendar.h"
#include "famDeduction.h"
#include "famItemSetting.h"
#include "famMRPMain.h"
#include "dlgMRPMainAdj.h"
#include "dlgWorkCalendar.h"
#include "untMRPOutputOptions.h"
#include "untMRPUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kvtest {

// 物料计划参数: the 安全库存 of FG-1002 typed, saved through the procedure
// that writes all of the item's settings.
class ItemSettings : public Screen, public ItemSettingsView {
public:
    ItemSettings()
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_ItemSetting set ItmSafeQty=null, ItmMinQty=null, ItmLotQty=null "
                                                  "where ItmID='IFG-1002'"));
    }
    void loadAndEdit() override
    {
        ASSERT_NO_FATAL_FAILURE(open());
        frame->SwitchEditMode(true);
        ASSERT_TRUE(frame->EditMode());
        ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("IFG-1002"), frame->colItmSafeQty, QStringLiteral("11")));
        ASSERT_TRUE(frame->Modified);
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_ItemSetting set ItmMinQty=999, ItmLotQty=888 where ItmID='IFG-1002'");
    }
    bool save() override { return frame->SaveData(); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select ItmSafeQty from QZ_MRP_ItemSetting where ItmID='IFG-1002'")) + u'|'
            + stored(QStringLiteral("select ItmMinQty from QZ_MRP_ItemSetting where ItmID='IFG-1002'")) + u'|'
            + stored(QStringLiteral("select ItmLotQty from QZ_MRP_ItemSetting where ItmID='IFG-1002'"));
    }
    QString otherKept() const override { return QStringLiteral("null|999|888"); }
    QString editSaved() const override { return QStringLiteral("11|null|null"); }
    bool editPending() const override
    {
        const int r = record();
        return r >= 0 && frame->dsItemSetting->pendingCount() == 1
            && frame->RecordValue(r, QStringLiteral("ItmSafeQty")).toDouble() == 11;
    }
    QString rowName() const override { return QStringLiteral("FG-1002"); }

    int record() const { return ItemSettingsView::record(QStringLiteral("IFG-1002")); }
};

// 物料计划参数 again, for an item the view shows without a stored settings
// row: another program's new row for it is not overwritten either.
class ItemSettingsWithoutRow : public ItemSettings {
public:
    ItemSettingsWithoutRow() { DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_ItemSetting where ItmID='IFG-1002'")); }
    QString otherChange() const override
    {
        return QStringLiteral("insert QZ_MRP_ItemSetting (ItmID, ItmMinQty, ItmLotQty) values ('IFG-1002', 999, 888)");
    }
};

// 主需求 of the demo scheme: a sales-order need whose planned quantity the
// planner raises by typing 30 into a later period.
class MainDemand : public Screen {
public:
    MainDemand()
    {
        scheme = kvtest::demoSchemeAfterRun();
        const QString item = DemoLogin::value(QStringLiteral("select ItmID from QZ_Base_ItemMaster where ItmNo='FG-1002'")).toString();
        const QString day = untMRPUtils::DayToDateStr(std::int64_t(scheme->MpsPeriods[3].DateBegin));
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_Main where ManSchIID=1 and ManIID=9072\r"
                                                  "insert QZ_MRP_Main (ManSchIID, ManIID, ManPeriod, ManBillType, ManBillNo, "
                                                  "ManBillEntry, ManDate, ManItmID, ManNeedQty, ManAdjQty, ManQty) values (1, 9072, "
                                                  "3, 2, 'SO-CONFLICT', 1, '%1', '%2', 100, 0, 100)")
                                       .arg(day, item));
    }
    void loadAndEdit() override
    {
        def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.MRP.Main"));
        view = CreateInfoView<TMRPMainFrame>(nullptr, def);
        view->SetParentControl(&window);
        view->InitializeView(QString(), nullptr);
        TPlanSchemeUIEvents events;
        events.CheckState = [](bool) { return true; };
        events.RefreshState = [this](QObject*) { scheme->LoadState(); };
        view->SetPlanScheme(scheme, GlobalADOConnection, events);
        InfoApplication->ParseViewSchemeSQL(def, view->GetViewScheme(), GlobalADOQuery);
        view->RefreshData(true);
        view->SetEditing(true);
        ASSERT_TRUE(view->EditMode());
        const int r = record();
        ASSERT_GE(r, 0);
        view->SetPeriodText(r, 5, QStringLiteral("30"));
        ASSERT_DOUBLE_EQ(view->RowValue(r, QStringLiteral("ManQty")).toDouble(), 130);
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_Main set ManAdjQty=5, ManQty=105 where ManSchIID=1 and ManIID=9072");
    }
    bool save() override { return view->SaveData(); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select ManQty from QZ_MRP_Main where ManSchIID=1 and ManIID=9072"));
    }
    QString otherKept() const override { return QStringLiteral("105"); }
    QString editSaved() const override { return QStringLiteral("130"); }
    bool editPending() const override
    {
        const int r = record();
        return r >= 0 && view->NeedSave() && view->RowValue(r, QStringLiteral("ManQty")).toDouble() == 130;
    }
    QString rowName() const override { return QStringLiteral("FG-1002"); }

    int record() const
    {
        for (int r = 0; r < view->RowCount(); ++r)
            if (view->RowValue(r, QStringLiteral("ManIID")).toInt() == 9072)
                return r;
        return -1;
    }
    TPlanScheme* scheme = nullptr;
    QWidget window;
    TInfoObjectDef* def = nullptr;
    std::shared_ptr<TMRPMainFrame> view;
};

// 主需求's 交期调整: the same need moved into a later period, by the action
// that writes the spread of the rows the view shows.
class MainDemandDueDates : public MainDemand {
public:
    void loadAndEdit() override
    {
        MainDemand::loadAndEdit();
        view->SetEditing(false);   // the action runs on the view as shown
        const int r = record();
        ASSERT_GE(r, 0);
        for (int row = 0; row < view->grdMain->rowCount(); ++row)
            view->grdMain->selectRow(row, view->grdMain->row(row).kind == kvui::RowRef::Data && view->grdMain->row(row).record == r);
    }
    bool save() override
    {
        kvtest::WhenShown<TMRPMainAdjustDlg>([](TMRPMainAdjustDlg* dlg) {
            dlg->chkAdjPeriod->setChecked(true);
            dlg->cboAdjPeriod->setCurrentIndex(5);
            dlg->rdbSelection->setChecked(true);
            dlg->btnOk->click();
        });
        view->AdjustDueDates();
        return storedRow() == editSaved();
    }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select ManQty from QZ_MRP_Main where ManSchIID=1 and ManIID=9072")) + u'|'
            + stored(QStringLiteral("select ManHints from QZ_MRP_Main where ManSchIID=1 and ManIID=9072"));
    }
    QString otherKept() const override { return QStringLiteral("105|null"); }
    QString editSaved() const override { return QStringLiteral("100|05=100\r\n"); }
    // an action: nothing stays pending, the view shows the rows as stored
    bool editPending() const override
    {
        const int r = record();
        return r >= 0 && view->RowValue(r, QStringLiteral("ManQty")).toDouble() == 105;
    }
    bool editKeptAfterFailure() const override { return record() >= 0; }
};

// MRP供应计划: the planned quantity of a planned purchase set to 1000.
class SupplyAdjustments : public Screen {
public:
    SupplyAdjustments()
    {
        scheme = kvtest::demoSchemeAfterRun();
        sup = DemoLogin::count(QStringLiteral("select min(SupIID) from QZ_MRP_Supplies where SupSchIID=1 and SupBillType=58"));
        item = DemoLogin::value(QStringLiteral("select ItmNo from QZ_MRP_Supplies join QZ_Base_ItemMaster on SupItmID=ItmID "
                                               "where SupSchIID=1 and SupIID=%1").arg(sup)).toString();
        DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Supplies set SupQty=SupBillQty, SupAdjQty=0, SupRestQty=SupBillQty-SupAllotQty "
                                                  "where SupSchIID=1 and SupIID=%1\rdelete QZ_MRP_SupAdjusts where AdjSchIID=1 and AdjSupIID=%1")
                                       .arg(sup));
        planned = stored(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(sup));
        // the scheme as after its run (another case's save may have marked it)
        DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Schemes set SchState=6 where SchIID=1"));
        scheme->LoadState();
    }
    void loadAndEdit() override
    {
        ASSERT_GT(sup, 0);
        h = std::make_unique<suppliestest::SuppliesHarness>(scheme);
        h->view->cboPlanType->setCurrentIndex(9);
        h->view->ExecCommand(h->action(QStringLiteral("Update")));
        ASSERT_TRUE(h->view->GetEditMode());
        ASSERT_TRUE(h->edit(sup, h->view->colSupQty, 1000));
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_Supplies set SupQty=SupQty+7, SupAdjQty=SupAdjQty+7, SupRestQty=SupRestQty+7 "
                              "where SupSchIID=1 and SupIID=%1").arg(sup);
    }
    bool save() override { return h->view->SaveData(); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(sup));
    }
    QString otherKept() const override { return QString::number(planned.toDouble() + 7, 'g', 12); }
    QString editSaved() const override { return QStringLiteral("1000"); }
    bool editPending() const override
    {
        const int r = h->recordOf(sup);
        return r >= 0 && h->view->NeedSave() && h->view->SupplyValue(r, QStringLiteral("SupQty")).toDouble() == 1000;
    }
    QString rowName() const override { return item; }

    TPlanScheme* scheme = nullptr;
    int sup = 0;
    QString item;
    QString planned;
    std::unique_ptr<suppliestest::SuppliesHarness> h;
};

// 预测冲销: a forecast line deducted by a sales-order line; the planner types
// a new deducted quantity for the order line.
class Deductions : public Screen {
public:
    Deductions()
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral(
            "delete QZ_MRP_Forcast where ForID='FCX72'\rdelete QZ_MRP_SO where SOID='SOX72'\r"
            "delete QZ_MRP_Deduction where DedForID='FCX72'\rdelete QZ_MRP_ForcastExt where ForID='FCX72'\r"
            "delete QZ_MRP_SOExt where SOID='SOX72'\r"
            "insert QZ_MRP_Forcast (ForID, ForNo, ForEntry, ForDate, ForCustID, ForItmID, ForUntID, ForBillQty, ForUBillQty, "
            "ForQty, ForOkQty, ForDelivDate, Checked, Closed, CanMRP) values ('FCX72', 'FCX72', 1, '20261201', 'C001', "
            "'IFG-1002', 'PCS', 100, 100, 100, 0, '20270110', 1, 0, 1)\r"
            "insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SODelivDate, Checked, "
            "Closed, CanMRP) values ('SOX72', 'SOX72', 1, '20261201', 'C001', 'IFG-1002', 'PCS', 60, 60, '20270112', 1, 0, 1)\r"
            "insert QZ_MRP_Deduction (DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedForQty, DedOrdQty, DedManual, "
            "DedUsrID, DedTime) values ('FCX72', 1, 2, 'SOX72', 1, 20, 20, 1, 'U001', '20261201')\r"
            "insert QZ_MRP_ForcastExt (ForID, ForEntry, ForItmID, ForDedAQty, ForDedMQty) values ('FCX72', 1, 'IFG-1002', 0, 20)\r"
            "insert QZ_MRP_SOExt (SOID, SOEntry, SOItmID, SODedAQty, SODedMQty) values ('SOX72', 1, 'IFG-1002', 0, 20)"));
    }
    void loadAndEdit() override
    {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Deduct"));
        ASSERT_NE(def, nullptr);
        view = CreateInfoView<TMRPDeductFrame>(nullptr, def);
        view->InitializeView(QStringLiteral("Deduct"), IInfoViewPtr());
        view->SetMasterValues(QStringLiteral("BillID='FCX72'\r\nBillEntry=1\r\nBillType=8"), true);
        ASSERT_EQ(view->tlMain->topCount(), 1);
        kvui::TreeNode* line = orderLine();
        ASSERT_NE(line, nullptr);
        view->SetDeductEditMode(true);
        view->tlMain->setFocusedNode(line);
        ASSERT_TRUE(view->tlMain->startEdit(view->colDedQty));
        auto* editor = qobject_cast<QLineEdit*>(view->tlMain->activeEditor());
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("30"));
        view->tlMain->postEdit();
    }
    QString otherChange() const override
    {
        // another planner deducts the line further by the same order
        return QStringLiteral("update QZ_MRP_Deduction set DedForQty=45, DedOrdQty=45 where DedForID='FCX72'\r"
                              "update QZ_MRP_ForcastExt set ForDedMQty=45 where ForID='FCX72'\r"
                              "update QZ_MRP_SOExt set SODedMQty=45 where SOID='SOX72'");
    }
    bool save() override { return view->SaveData(); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select sum(DedForQty) from QZ_MRP_Deduction where DedForID='FCX72'")) + u'|'
            + stored(QStringLiteral("select isnull(ForDedAQty,0)+isnull(ForDedMQty,0) from QZ_MRP_ForcastExt where ForID='FCX72'"));
    }
    QString otherKept() const override { return QStringLiteral("45|45"); }
    QString editSaved() const override { return QStringLiteral("30|30"); }
    bool editPending() const override
    {
        kvui::TreeNode* line = orderLine();
        return line && view->NeedSave() && line->value(view->colDedQty).toDouble() == 30;
    }
    QString rowName() const override { return QStringLiteral("FCX72"); }

    kvui::TreeNode* orderLine() const
    {
        kvui::TreeNode* root = view->tlMain->topCount() ? view->tlMain->topNode(0) : nullptr;
        if (root)
            for (kvui::TreeNode* n : root->children())
                if (n->value(view->colBillID).toString() == QStringLiteral("SOX72"))
                    return n;
        return nullptr;
    }
    std::shared_ptr<TMRPDeductFrame> view;
};

// 工厂日历: a rest day marked in the shown months of calendar 1.
class WorkCalendar : public Screen {
public:
    WorkCalendar()
    {
        DemoLogin::instance();
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_Holidays where CalIID=1 and CalHoliday in ('20270317', '20270318')"));
    }
    void loadAndEdit() override
    {
        dlg = std::make_unique<TWorkCalenderDlg>(nullptr);
        dlg->LoadCalendars(1, GlobalADOQuery, QDate(2026, 11, 15));
        ASSERT_EQ(dlg->SelectedCalIID(), 1);
        shownBefore = dlg->famCalendar->HolidayCount();
        dlg->famCalendar->AddHoliday(TCalendarFrame::DayOf(QDate(2027, 3, 17)));
        ASSERT_EQ(dlg->famCalendar->HolidayCount(), shownBefore + 1);
    }
    QString otherChange() const override
    {
        return QStringLiteral("insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270318')");
    }
    bool save() override
    {
        dlg->accept();
        return dlg->result() == QDialog::Accepted;
    }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select count(*) from QZ_MRP_Holidays where CalIID=1 and CalHoliday='20270317'")) + u'|'
            + stored(QStringLiteral("select count(*) from QZ_MRP_Holidays where CalIID=1 and CalHoliday='20270318'"));
    }
    QString otherKept() const override { return QStringLiteral("0|1"); }
    QString editSaved() const override { return QStringLiteral("1|0"); }
    bool editPending() const override { return dlg->famCalendar->HolidayCount() == shownBefore + 1; }
    QString rowName() const override { return QStringLiteral("标准日历"); }

    std::unique_ptr<TWorkCalenderDlg> dlg;
    int shownBefore = 0;
};

// 计划方案 parameters: the demo scheme's name changed and saved, while another
// program saves the scheme's parameters too.
class PlanScheme : public Screen {
public:
    PlanScheme()
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral(
            "delete QZ_MRP_Schemes where SchName like 'K72%'\r"
            "insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, "
            "SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, "
            "SchNewTime, SchUpdTime, SchMaxTime) select SchType, 'K72方案', SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, 0, "
            "SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, 0, "
            "'20261201', '20261201 08:00:00', '20261201 08:00:00' from QZ_MRP_Schemes where SchIID=1"));
        iid = DemoLogin::count(QStringLiteral("select SchIID from QZ_MRP_Schemes where SchName='K72方案'"));
    }
    void loadAndEdit() override
    {
        ASSERT_GT(iid, 1);
        scheme = std::make_unique<TPlanScheme>(GlobalADOConnection);
        ASSERT_TRUE(scheme->Load(iid));
        scheme->SchemeName = QStringLiteral("K72方案-改");
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_Schemes set SchCareSafety=1, SchUpdTime=getdate(), SchMaxTime=getdate() where SchIID=%1")
            .arg(iid);
    }
    bool save() override { return scheme->Save(); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select SchName from QZ_MRP_Schemes where SchIID=%1").arg(iid)) + u'|'
            + stored(QStringLiteral("select SchCareSafety from QZ_MRP_Schemes where SchIID=%1").arg(iid));
    }
    QString otherKept() const override { return QStringLiteral("K72方案|1"); }
    QString editSaved() const override { return QStringLiteral("K72方案-改|0"); }
    bool editPending() const override { return scheme->SchemeName == QStringLiteral("K72方案-改"); }
    QString rowName() const override { return QStringLiteral("K72方案"); }

    int iid = 0;
    std::unique_ptr<TPlanScheme> scheme;
};

// A view scheme of plan01's, read by a view and written back when it closes,
// while the user's other session stored the same scheme.
class ViewScheme : public Screen {
public:
    ViewScheme()
    {
        kvtest::demoPlanningLogin();
        const QString user = InfoApplication->LoginInfo.UserID;
        DemoLogin::instance().exec(QStringLiteral("delete QZ_SYS_ViewSchemes where ViwID='K72.View'\r"
                                                  "insert QZ_SYS_ViewSchemes (ViwID, ViwUsrID, ViwName, ViwKind, ViwParams, ViwTime) "
                                                  "values ('K72.View', '%1', 'K72', 1, 'loaded', '20261201 08:00:00')")
                                       .arg(user));
    }
    void loadAndEdit() override
    {
        scheme.ID = QStringLiteral("K72.View");
        scheme.IID = DemoLogin::count(QStringLiteral("select ViwIID from QZ_SYS_ViewSchemes where ViwID='K72.View'"));
        ASSERT_TRUE(LoadViewScheme(scheme));
        ASSERT_EQ(scheme.Params, QStringLiteral("loaded"));
        scheme.Params = QStringLiteral("mine");
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_SYS_ViewSchemes set ViwParams='theirs', ViwTime=getdate() where ViwID='K72.View'");
    }
    bool save() override { return SaveViewScheme(scheme, false); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select ViwParams from QZ_SYS_ViewSchemes where ViwID='K72.View'"));
    }
    QString otherKept() const override { return QStringLiteral("theirs"); }
    QString editSaved() const override { return QStringLiteral("mine"); }
    bool editPending() const override { return scheme.Params == QStringLiteral("mine"); }
    QString rowName() const override { return QStringLiteral("K72"); }

    TViewScheme scheme;
};

// MRP计划投放: a planned purchase of a released scheme checked and output,
// while another receiver releases the same supply; its release must not be
// counted twice (a second requisition for what was already released).
class Release : public Screen {
public:
    Release()
    {
        kvtest::demoPlanningLogin();
        TMRPOutputOptions o;
        LoadMRPOutputOptions(38, o);
        o.EmployeeID = QStringLiteral("E01");
        o.DepartmentID = QStringLiteral("D01");
        SaveMRPOutputOptions(38, o);
        static TPlanScheme* released = new TPlanScheme(GlobalADOConnection);   // lives as long as the program
        static const int releasedIID = kvtest::releasedScheme(QStringLiteral("投放冲突"), *released);
        iid = releasedIID;
        sup = DemoLogin::count(QStringLiteral("select min(SupIID) from QZ_MRP_Supplies where SupSchIID=%1 and SupItmID='IPT-121' "
                                              "and SupBillType=58 and SupQty>0").arg(iid));
        // nothing released yet, due well after today in one piece: the run has nothing to warn of
        DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Supplies set SupDestQty=null, SupDester=null, SupDestTime=null, "
                                                  "SupHints=null, SupDate='20270315', SupDrawDate='20270310' where SupSchIID=%1 and "
                                                  "SupIID=%2\rupdate QZ_MRP_Schemes set SchState=8 where SchIID=%1")
                                       .arg(iid)
                                       .arg(sup));
        planned = stored(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=%1 and SupIID=%2").arg(iid).arg(sup));
        billNo = stored(QStringLiteral("select SupBillNo from QZ_MRP_Supplies where SupSchIID=%1 and SupIID=%2").arg(iid).arg(sup));
    }
    void loadAndEdit() override
    {
        ASSERT_GT(sup, 0);
        ov = std::make_unique<kvtest::OutputView>();
        TMRPOutputFrame* v = ov->v;
        ASSERT_EQ(v->PlanScheme() ? v->PlanScheme()->SchemeIID : 0, iid);
        for (kvui::TreeNode* n : v->grdSupplies->topNodes())
            if (n->value(v->colSupIID).toInt() == sup)
                node = n;
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->value(v->colSupDestType).toInt(), 38);
        ASSERT_FALSE(node->value(v->colSupDeptID).toString().isEmpty());
        node->setCheckState(Qt::Checked);
        billsBefore = DemoLogin::count(QStringLiteral("select count(*) from ERP_Bills"));
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_Supplies set SupDestQty=SupQty, SupDester='plan02', SupDestTime=getdate() "
                              "where SupSchIID=%1 and SupIID=%2").arg(iid).arg(sup);
    }
    bool save() override
    {
        ov->v->ExecCommand(ov->v->ActionCommand(QStringLiteral("Output")));
        return billsMade() > 0;
    }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select SupDestQty from QZ_MRP_Supplies where SupSchIID=%1 and SupIID=%2").arg(iid).arg(sup))
            + u'|' + QString::number(billsMade());
    }
    QString otherKept() const override { return planned + QStringLiteral("|0"); }
    QString editSaved() const override { return planned + QStringLiteral("|1"); }
    // the supply stays checked with its quantity to release
    bool editPending() const override
    {
        return node->isChecked() && QString::number(node->value(ov->v->colSupDoDestQty).toDouble(), 'g', 12) == planned;
    }
    QString rowName() const override { return billNo; }

    int billsMade() const { return DemoLogin::count(QStringLiteral("select count(*) from ERP_Bills")) - billsBefore; }
    int iid = 0;
    int sup = 0;
    int billsBefore = 0;
    QString planned;
    QString billNo;
    std::unique_ptr<kvtest::OutputView> ov;
    kvui::TreeNode* node = nullptr;
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<Screen>()> make;
};

const Case kCases[] = {
    {"ItemSettings", [] { return std::make_unique<ItemSettings>(); }},
    {"ItemSettingsWithoutStoredRow", [] { return std::make_unique<ItemSettingsWithoutRow>(); }},
    {"MainDemand", [] { return std::make_unique<MainDemand>(); }},
    {"MainDemandDueDates", [] { return std::make_unique<MainDemandDueDates>(); }},
    {"SupplyAdjustments", [] { return std::make_unique<SupplyAdjustments>(); }},
    {"Deductions", [] { return std::make_unique<Deductions>(); }},
    {"WorkCalendar", [] { return std::make_unique<WorkCalendar>(); }},
    {"Forecast", [] { return std::make_unique<Forecast>(); }},
    {"PlanScheme", [] { return std::make_unique<PlanScheme>(); }},
    {"ViewScheme", [] { return std::make_unique<ViewScheme>(); }},
    {"Release", [] { return std::make_unique<Release>(); }},
    {"ItemSubstitutes", [] { return std::make_unique<ItemSubstitutes>(); }},
    {"BOMExpansion", [] { return std::make_unique<BOMExpansion>(); }},
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

} // namespace kvtest
