// The item settings view (物料计划参数) of the demo account set as a user opens
// it, with a planner logged in: in a window of its own, its view scheme taken
// as the first refresh's dialog would accept it, and filled; its rows found by
// item key and its cells typed into as the user types.
#pragma once

#include "UDBComm.h"
#include "famItemSetting.h"
#include "untApplication.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace kvtest {

struct ItemSettingsView {
    // Opens and fills the view (call it under ASSERT_NO_FATAL_FAILURE).
    void open()
    {
        def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Items"));
        ASSERT_NE(def, nullptr);
        window.resize(1200, 700);
        window.setLayout(new QVBoxLayout);
        frame = CreateInfoView<TItemSettingFrame>(nullptr, def);
        frame->SetParentControl(&window);
        frame->InitializeView(QString(), nullptr);
        InfoApplication->ParseViewSchemeSQL(def, frame->GetViewScheme(), GlobalADOQuery);
        // the view-scheme dialog of a first refresh is answered as accepted
        frame->ViewScheme.SQLParsed = true;
        frame->ApplyViewScheme();
        frame->RefreshData(true);
    }

    // The record of an item (its ItmID); -1 when the view does not show it.
    int record(const QString& AItmID) const
    {
        for (int r = 0; r < frame->grdItemSetting->recordCount(); ++r)
            if (frame->RecordValue(r, QStringLiteral("ItmID")).toString() == AItmID)
                return r;
        return -1;
    }

    // Types a text into an item's cell as the user would.
    void type(const QString& AItmID, kvui::Column* AColumn, const QString& AText)
    {
        kvui::BandedGrid* g = frame->grdItemSetting;
        const int r = record(AItmID);
        ASSERT_GE(r, 0) << AItmID.toStdString();
        g->setFocusedRecordIndex(r);
        g->setFocusedColumn(AColumn);
        ASSERT_TRUE(g->startEdit(AColumn)) << AColumn->caption().toStdString();
        auto* edit = qobject_cast<QLineEdit*>(g->activeEditor());
        ASSERT_NE(edit, nullptr);
        edit->setText(AText);
        ASSERT_TRUE(g->postEdit());
    }

    QWidget window;
    TInfoObjectDef* def = nullptr;
    std::shared_ptr<TItemSettingFrame> frame;
};

} // namespace kvtest
