#pragma once
// The import dialog with the Excel source as its only kind, driven as a user
// drives it: the open-file dialog answered with a file, the definer's sheet,
// range and header box set, OK.
#include "DialogDriver.h"
#include "SpreadSheetBook.h"
#include "dlgImpExcel.h"
#include "dlgImport.h"
#include "untCommonUI.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace exceltest {

using kvui::XlsRange;

inline TExchangeFieldRec field(const QString& name, quint16 type, int group)
{
    return TExchangeFieldRec{name, type, fkNormal, group, QString()};
}

inline QVariant dt(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// The open-file dialog answers with a fixed file (or is cancelled) for the
// lifetime of the object.
struct FileChoice {
    explicit FileChoice(const QString& path)
    {
        SetOpenFileDialogHook([path, this](const QString& title, const QString&, const QString& filter, QString& chosen) {
            ++asked;
            EXPECT_EQ(title, QStringLiteral("导入数据"));
            EXPECT_EQ(filter, QStringLiteral("Excel 工作簿 (*.xls)|*.xls"));
            chosen = path;
            return !path.isEmpty();
        });
    }
    ~FileChoice() { SetOpenFileDialogHook({}); }
    int asked = 0;
};

struct Received {
    QList<TVariantArray> records;
    int ended = 0;
};

// An import dialog whose only kind is the Excel source.
inline std::unique_ptr<TImportDlg> excelDialog(const TExchangeFieldRecs& fields, Received& received)
{
    ClearImportSources();
    InitImpExcelUnit();
    auto dlg = std::make_unique<TImportDlg>(fields);
    dlg->FImportDataProc = [&received](const TVariantArray& r, TMessageKind&, QString&, int&) { received.records << r; };
    dlg->FOnEndImport = [&received](QObject*) { ++received.ended; };
    return dlg;
}

// Defines the source in the definer: the file, a sheet and optionally a range.
inline void define(TImportDlg& dlg, const QString& path, int sheet, const XlsRange* range, bool header = true)
{
    FileChoice choice(path);
    kvtest::WhenShown<TImportExcelDlg>([&](TImportExcelDlg* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("导入Excel文件"));
        d->btnFileName->click();
        EXPECT_EQ(d->edtFileName->text(), path);
        d->ssbContent->setActiveSheet(sheet);
        d->chkHeader->setChecked(header);
        if (range) {
            d->chkSelection->setChecked(true);
            d->ssbContent->setSelection(*range);
            d->UpdateRange();
        }
        d->btnOk->click();
        EXPECT_FALSE(d->isVisible());
    });
    dlg.Define();
}

inline TImportExcel* excel(TImportDlg& dlg)
{
    return static_cast<TImportExcel*>(dlg.Source());
}

} // namespace exceltest
