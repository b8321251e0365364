#pragma once
// A released plan scheme and its output view, as the release tests use them:
// a new scheme made from the demo's first one with its main demand fetched
// and MRP run, released in place through the release dialog; the output view
// as the navigator opens it; the demo calendar's rest days. Programs using it
// link qz_mrp_planning, korvane_host and kv_demo.
#include "DemoLogin.h"
#include "ReleaseThroughDialog.h"
#include "famMRPOutput.h"
#include "untMRP.h"

#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace kvtest {

// A new scheme made from the demo's first one with its main demand fetched and
// MRP run, released through the release dialog as a planner does it: in
// place, output allowed, plan01 receiving it.
inline int releasedScheme(const QString& AName, TPlanScheme& AScheme)
{
    EXPECT_TRUE(AScheme.Load(1));
    AScheme.SchemeIID = 0;
    AScheme.SchemeName = AName;
    AScheme.PlanState = 0;
    EXPECT_TRUE(AScheme.Save());
    const int iid = DemoLogin::count("select max(SchIID) from QZ_MRP_Schemes");
    EXPECT_TRUE(AScheme.Load(iid));
    EXPECT_TRUE(AScheme.RunMPS(false, false));
    EXPECT_TRUE(AScheme.Load(iid));
    EXPECT_TRUE(AScheme.RunMRP(false, false, false));

    EXPECT_TRUE(releaseThroughDialog(iid)) << "the finished scheme is offered for release";
    EXPECT_EQ(DemoLogin::count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 8);
    return iid;
}

// The output view as the navigator opens it, in a window of its own.
struct OutputView {
    QWidget window;
    decltype(CreateInfoView<TMRPOutputFrame>(nullptr, nullptr)) view;
    TMRPOutputFrame* v = nullptr;
    OutputView()
    {
        window.resize(1380, 860);
        new QVBoxLayout(&window);
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.MRPOutput"));
        view = CreateInfoView<TMRPOutputFrame>(nullptr, def);
        view->SetParentControl(&window);
        view->InitializeView(QString(), nullptr);
        InfoApplication->ParseViewSchemeSQL(def, view->GetViewScheme(), GlobalADOQuery);
        view->RefreshData(true);
        v = view.get();
    }
};

// Whether a day is a rest day of the demo's standard calendar.
inline bool restDay(const QDate& ADay)
{
    return DemoLogin::count(QStringLiteral("select count(*) from QZ_MRP_Holidays where CalIID=1 and CalHoliday='%1'")
                                .arg(ADay.toString("yyyyMMdd")))
        > 0;
}

} // namespace kvtest
