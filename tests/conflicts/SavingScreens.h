#pragma once
// Saving screens as a user drives them, with plan01 logged in on the demo
// account set (the tests of this folder play another program against them):
// the screen's interface, and the three screens that save through the ERP
// library's documents (产品预测, 物料替代, BOM展开).
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "ViewActions.h"
#include "dlgViewScheme.h"
#include "edtForcast.h"
#include "famBOMExpand.h"
#include "famItemSubs.h"
#include "untApplication.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>

namespace kvtest {

// One stored value as text: "null", a number without trailing zeros, or the text.
inline QString stored(const QString& sql)
{
    const QVariant v = DemoLogin::value(sql);
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return QString::number(v.toDouble(), 'g', 12);
    return v.toString();
}

// A saving screen as a user drives it.
class Screen {
public:
    virtual ~Screen() = default;
    // Opens the screen, loads its rows and makes the user's edit (pending).
    virtual void loadAndEdit() = 0;
    // What another program commits to a loaded row meanwhile.
    virtual QString otherChange() const = 0;
    virtual bool save() = 0;
    // The changed row as the account set holds it, as text.
    virtual QString storedRow() const = 0;
    // That text after the other's change alone, and after the user's save alone.
    virtual QString otherKept() const = 0;
    virtual QString editSaved() const = 0;
    // The user's edit is still in the screen, unsaved.
    virtual bool editPending() const = 0;
    // After a save that failed the user can save again: the edit is still
    // there (an action keeps nothing pending and is simply run again).
    virtual bool editKeptAfterFailure() const { return editPending(); }
    // How the refusal names the row.
    virtual QString rowName() const = 0;
};

// A screen that saves through the ERP library's documents (IBill::Save), also
// saved as the user gives the command: 保存 on its window (Ctrl+S).
class ErpDocumentScreen : public Screen {
public:
    virtual void saveCommand() = 0;
};

// 产品预测: an unchecked forecast opened with 修改, its quantity typed anew;
// the save goes through the ERP library's forecast document.
class Forecast : public ErpDocumentScreen {
public:
    Forecast()
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral(
            "delete QZ_MRP_ForcastHead where ForID='FCK72'\rdelete QZ_MRP_Forcast where ForID='FCK72'\r"
            "insert QZ_MRP_ForcastHead (ForID, ForNo, ForDate, ForDeptID, ForUsrID, Checked, Closed) values ('FCK72', "
            "'FC-K72', '20261201', 'D01', 'plan01', 0, 0)\r"
            "insert QZ_MRP_Forcast (ForID, ForNo, ForEntry, ForDate, ForDeptID, ForItmID, ForUntID, ForBillQty, ForUBillQty, ForQty, "
            "ForOkQty, ForDelivDate, Checked, Closed, CanMRP) values ('FCK72', 'FC-K72', 1, '20261201', 'D01', 'IFG-1002', 'PCS', "
            "100, 100, 100, 0, '20270131', 0, 0, 1)"));
    }
    void loadAndEdit() override
    {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Forcast"));
        ASSERT_NE(def, nullptr);
        edit = CreateInfoEdit<TForcastEditor>(nullptr, def);
        editor = dynamic_cast<TForcastEditor*>(edit.get());
        ASSERT_NE(editor, nullptr);
        editor->OpenData(QStringLiteral("ForID='FCK72'\r\nForEntry=1\r\n"), QStringLiteral("Update"));
        ASSERT_EQ(editor->EditMode, emModify);
        kvui::TreeList* g = editor->grdDetail;
        ASSERT_EQ(g->topCount(), 1);
        g->setFocusedNode(g->topNode(0));
        g->setFocusedColumn(editor->colForUBillQty);
        ASSERT_TRUE(g->startEdit(editor->colForUBillQty));
        auto* line = qobject_cast<QLineEdit*>(g->activeEditor());
        ASSERT_NE(line, nullptr);
        line->setText(QStringLiteral("150"));
        g->postEdit();
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_Forcast set ForBillQty=777, ForUBillQty=777, ForQty=777 where ForID='FCK72'");
    }
    bool save() override { return editor->SaveData(); }
    void saveCommand() override { edit->ExecCommand(Commands::Save); }
    QString storedRow() const override { return stored(QStringLiteral("select sum(ForQty) from QZ_MRP_Forcast where ForID='FCK72'")); }
    QString otherKept() const override { return QStringLiteral("777"); }
    QString editSaved() const override { return QStringLiteral("150"); }
    bool editPending() const override
    {
        return editor->EditMode == emModify && editor->Modified
            && editor->grdDetail->topNode(0)->value(editor->colForUBillQty).toDouble() == 150;
    }
    QString rowName() const override { return QStringLiteral("FC-K72"); }

    IInfoEditPtr edit;
    TForcastEditor* editor = nullptr;
};

// 物料替代: a substitute added under a row of the motor set's bill, while
// another user gives the same row a substitute of their own.
class ItemSubstitutes : public ErpDocumentScreen {
public:
    ItemSubstitutes()
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubGlobal=0 and SubBomID='B-SA-101'"));
        bomNo = stored(QStringLiteral("select BomNo from QZ_MRP_ItemBOMs where BomID='B-SA-101'"));
    }
    void loadAndEdit() override
    {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.ItemSubs"));
        ASSERT_NE(def, nullptr);
        view = CreateInfoView<TItemSubsFrame>(nullptr, def);
        view->InitializeView(QString(), IInfoViewPtr());
        view->ViewScheme.SQLParsed = true;
        view->cboFilterKind->setCurrentIndex(0);
        view->edtFilterText->setText(QStringLiteral("PT-141"));
        view->RefreshData(true);
        kvtest::runAction(view.get(), "Update");
        ASSERT_TRUE(view->GetEditMode());
        kvui::TreeNode* row = nullptr;
        for (kvui::TreeNode* head : view->grdExpand->topNodes())
            if (head->text(view->colBomNo) == bomNo)
                for (kvui::TreeNode* r : head->children())
                    if (r->text(view->colBomNo) == QStringLiteral("6"))
                        row = r;
        ASSERT_NE(row, nullptr);
        view->grdExpand->setFocusedNode(row);
        view->grdExpand->selectNode(row, true);
        kvtest::runAction(view.get(), "AddSubs");
        kvui::TreeNode* sub = view->grdExpand->focusedNode();
        ASSERT_NE(sub, row);
        ASSERT_TRUE(view->CanEditCell(sub, view->colBomItmNo));
        const QVariant old = sub->value(view->colBomItmNo);
        sub->setValue(view->colBomItmNo, QStringLiteral("PT-133"));
        view->CellEdited(sub, view->colBomItmNo, old);
    }
    QString otherChange() const override
    {
        return QStringLiteral("insert QZ_MRP_ItemSubstitutes (SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, "
                              "SubRProps, SubQty, SubRQty, SubPriority, SubGlobal, SubReplace) values (0, 'B-SA-101', 'B-SA-101-06', "
                              "'IPT-141', '', 'IPT-132', '', 1, 1, 1, 0, 0)");
    }
    bool save() override { return view->SaveData(); }
    void saveCommand() override { view->ExecCommand(Commands::Save); }
    QString storedRow() const override
    {
        const QString count = QStringLiteral("select count(*) from QZ_MRP_ItemSubstitutes where SubGlobal=0 and SubBomID='B-SA-101' "
                                             "and SubRItmID='%1'");
        return stored(count.arg(QStringLiteral("IPT-132"))) + u'|' + stored(count.arg(QStringLiteral("IPT-133")));
    }
    QString otherKept() const override { return QStringLiteral("1|0"); }
    QString editSaved() const override { return QStringLiteral("0|1"); }
    bool editPending() const override
    {
        for (kvui::TreeNode* n : view->grdExpand->allNodes())
            if (n->value(view->colBomItmNo).toString() == QStringLiteral("PT-133") && n->parent()
                && n->parent()->text(view->colBomNo) == QStringLiteral("6"))
                return view->Modified && view->IsChanged(n->parent());
        return false;
    }
    QString rowName() const override { return QStringLiteral("BOM[") + bomNo + u']'; }

    QString bomNo;
    std::shared_ptr<TItemSubsFrame> view;
};

// BOM展开: the loss text of the motor set's bearing row typed, while another
// user stores one of their own for the same row.
class BOMExpansion : public ErpDocumentScreen {
public:
    BOMExpansion()
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_ItemBOMLines set BomPutLossRate=null where BomID='B-SA-101' and "
                                                  "BomEntry=4"));
        bomNo = stored(QStringLiteral("select BomNo from QZ_MRP_ItemBOMs where BomID='B-SA-101'"));
    }
    void loadAndEdit() override
    {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.BOMExpand"));
        ASSERT_NE(def, nullptr);
        view = CreateInfoView<TBOMExpandFrame>(nullptr, def);
        view->InitializeView(QString(), IInfoViewPtr());
        InitViewSchemeDlgUnit(InfoApplication);
        InfoApplication->ParseViewSchemeSQL(def, &view->ViewScheme, GlobalADOQuery);
        view->ApplyViewScheme();
        const QString item = stored(QStringLiteral("select BomItmID from QZ_MRP_ItemBOMs where BomID='B-FG-1001'"));
        view->SetMasterValues(QStringLiteral("BomItmID='%1'\r\nBomType=0\r\nBomID='B-FG-1001'").arg(item), false);
        view->RefreshData(true);
        ASSERT_NE(node(QStringLiteral("1")), nullptr);
        ASSERT_TRUE(view->grdExpand->expandNode(node(QStringLiteral("1"))));
        kvtest::runAction(view.get(), "Update");
        kvui::TreeNode* n = node(QStringLiteral("1.4"));
        ASSERT_NE(n, nullptr);
        ASSERT_TRUE(view->CanEditCell(n, view->colBomPutLossRate));
        const QVariant old = n->value(view->colBomPutLossRate);
        n->setValue(view->colBomPutLossRate, QStringLiteral("2%"));
        view->CellEdited(n, view->colBomPutLossRate, old);
    }
    QString otherChange() const override
    {
        return QStringLiteral("update QZ_MRP_ItemBOMLines set BomPutLossRate='5%' where BomID='B-SA-101' and BomEntry=4");
    }
    bool save() override { return view->SaveData(); }
    void saveCommand() override { view->ExecCommand(Commands::Save); }
    QString storedRow() const override
    {
        return stored(QStringLiteral("select BomPutLossRate from QZ_MRP_ItemBOMLines where BomID='B-SA-101' and BomEntry=4"));
    }
    QString otherKept() const override { return QStringLiteral("5%"); }
    QString editSaved() const override { return QStringLiteral("2%"); }
    bool editPending() const override
    {
        kvui::TreeNode* n = node(QStringLiteral("1.4"));
        return n && view->Modified && TBOMExpandFrame::RowEdited(n) && n->value(view->colBomPutLossRate).toString() == "2%";
    }
    QString rowName() const override { return QStringLiteral("BOM[") + bomNo + u']'; }

    kvui::TreeNode* node(const QString& entry) const
    {
        for (kvui::TreeNode* n : view->grdExpand->allNodes())
            if (view->EntryText(n) == entry)
                return n;
        return nullptr;
    }
    QString bomNo;
    std::shared_ptr<TBOMExpandFrame> view;
};

} // namespace kvtest
