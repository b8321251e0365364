// A test on a new, empty embedded database reached through the data-access
// layer: its file in a folder of its own, a connection to it and a query on
// that connection, with the test's tables made before each test.
#pragma once

#include "Ado.h"
#include "ScratchDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class ScratchConnectionTest : public ::testing::Test {
protected:
    // The statement that makes the test's tables.
    explicit ScratchConnectionTest(QString ATables) : FTables(std::move(ATables)) {}

    void SetUp() override
    {
        file = scratchDatabase(dir.filePath(QStringLiteral("t.db")));
        connection.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=t").arg(file));
        connection.Execute(FTables);
        query.SetConnection(&connection);
    }

    QTemporaryDir dir;
    QString file;
    TADOConnection connection;
    TADOQuery query;

private:
    QString FTables;
};
