#pragma once
// A test of the ERP integration library through its exported interface: per
// test a fresh demo account set, the library loaded beside the program and
// plan01 logged in to it. Test programs using it link korvane_host and kv_demo.
#include "NewAccountSet.h"
#include "untApplication.h"
#include "untLibraryLoader.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvtest {

// The library beside the program, plan01 logged in to the account set at
// `db`; null when the library is missing or the login fails.
inline IERPAccessPtr LoginPlan01(const QString& db)
{
    using TGetERPAccess = void (*)(IERPAccessPtr*);
    auto get = reinterpret_cast<TGetERPAccess>(GetDllProc(QCoreApplication::applicationDirPath() + "/ERPAccess.dll", "GetERPAccess"));
    if (!get)
        return {};
    IERPAccessPtr erp;
    get(&erp);
    if (!erp)
        return {};
    TLoginInfo info;
    info.UserNo = "plan01";
    info.DBLocation = db;
    info.DBName = "KorvaneDemo";
    bool ok = false;
    erp->Login(info, 1, ok);
    return ok ? erp : IERPAccessPtr();
}

class ErpLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dir.filePath("demo.kvdb");
        QString error;
        ASSERT_TRUE(kvdemo::createAccountSet(db, &error)) << error.toStdString();
        erp = LoginPlan01(db);
        ASSERT_NE(erp, nullptr);
    }

    QTemporaryDir dir;
    QString db;
    IERPAccessPtr erp;
};

} // namespace kvtest
