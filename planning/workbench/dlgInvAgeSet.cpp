/*
 * Edits the options of an inventory-age analysis view: stock type and cut-off date, warehouses,
 * age-group widths, data filter, merge items, age summary type and a reference plan scheme.
 * Prepare fills the merge items and the warehouse tree, then LoadScheme reads the delimited key
 * values of ViewScheme.Params into the controls. On acceptance, done runs SaveScheme, which checks
 * the controls and writes them back into Params, and then CheckPlanScheme. If either fails, the
 * dialog stays open. The plan-scheme list is queried only on its first popup. ShowInvAgeSetDlg
 * copies the scheme in and copies Params back only when the dialog is accepted.
 */
#include "dlgInvAgeSet.h"
#include "DayNumbers.h"

#include "MessageBox.h"
#include "UCommon.h"
#include "untPermittedSource.h"
#include "UDBComm.h"
#include "untApplication.h"
#include "untDllCommon.h"
#include "untMRP.h"
#include "untMRPCalendar.h"
#include "untLoadFailure.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// Both read and the write lambda in SaveScheme split Params with this separator, so they must
// agree on it.
const QString Sep = ViewSchemeParamSeparator;
// Shown both as the empty filter and as the first plan-scheme entry. A memo whose text equals it
// is treated as having no filter text when the dialog saves or edits the filter.
const QString NoneText = QStringLiteral("(无)");
const QString AllStocksText = QStringLiteral("(全部)");
const QString NoGroupsText = QStringLiteral("(不分组)");
const QString EmptyValue = QStringLiteral("[%1]的内容不能为空!");
const QString NotOnOrBefore = QStringLiteral("[%1]的值没有小于或等于%2 !");
const QString NoStockChosen = QStringLiteral("请选择参与库龄分析的仓库!");
const QString TooManyGroups = QStringLiteral("库龄分组不能超过20个!");
const QString DateOutsidePlan =
    QStringLiteral("库龄分析的截止日期(%1)未与参考计划方案\"%2\"的展望期间(%3至%4)起始相连或不在其范围之内!");
const QString NoCommonStock = QStringLiteral("库龄分析的参与仓库和参考计划方案\"%1\"的参与仓库(%2)范围上不存在交集!");
// Both roles are Qt::UserRole. They do not clash because one is stored on warehouse tree items and
// the other on merge list items.
constexpr int StockIDRole = Qt::UserRole;
constexpr int MergeTagRole = Qt::UserRole;
constexpr int colAgeGroup = 0;
constexpr int colAgeDays = 1;

// The merge items: the field of the view that offers each, and its option.
struct TMergeItem {
    // Name of the field in the QZ_MRP.AgeAnalyze definition. A check item is created only when
    // that field is found.
    const char* Field;
    // Params key that holds 1 or 0 for the item's check state.
    const char* Key;
};
// The index into this array is stored as an item's MergeTagRole and is used to find its Key on
// load and save. Prepare walks indexes 0 to 3, one for each of the four entries.
const TMergeItem MergeItems[] = {
    {"AgeBatch", "[MergeBatch]"}, {"StkName", "[MergeStock]"}, {"StpName", "[MergePlace]"}, {"AgeGroupNo", "[MergeTrack]"}};

// Shows the wait cursor for its lifetime. The destructor restores the cursor even when an
// exception leaves the scope.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Trims the stored value. Callers treat an empty result as their default.
QString read(const QString& AParams, const char* AName)
{
    return ReadDelimitedValue(AParams, QLatin1String(AName), Sep).trimmed();
}

// Floors the day number first, so a fractional part such as 45000.75 gives the date of day 45000.
QDate dayToDate(double ADay)
{
    return kvos::DateOfDayNumber(qint64(std::floor(ADay)));
}

// The computed captions of the age groups take no typing.
class TCaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returning no editor leaves the caption column read-only. The double-click handler in the
    // constructor moves editing to the days column instead.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

} // namespace

// Emits initPopup before the list opens, so a connected slot can fill the items first.
void TInitPopupComboBox::showPopup()
{
    emit initPopup();
    QComboBox::showPopup();
}

// Today is taken once, when the dialog is built. It serves as the default date and the upper bound
// for the cut-off.
TInvAgeSetDlg::TInvAgeSetDlg(QWidget* parent)
    : TViewSettingDlg(parent)
    , Today(QDate::currentDate())
{
    setObjectName(QStringLiteral("InvAgeSetDlg"));
    setWindowTitle(QStringLiteral("物料库龄分析"));
    resize(620, 560);
    auto* grid = new QGridLayout(OptionsArea);
    const auto label = [this](const QString& text) { return new QLabel(text, OptionsArea); };

    lblInvType = label(QStringLiteral("库存类型(&T):"));
    rdbJustTime = new QRadioButton(OptionsArea);
    rdbJustTime->setObjectName(QStringLiteral("rdbJustTime"));
    rdbEndDate = new QRadioButton(QStringLiteral("截止日期库存(&D):"), OptionsArea);
    rdbEndDate->setObjectName(QStringLiteral("rdbEndDate"));
    // LoadScheme overrides this default from the saved [InvType].
    rdbEndDate->setChecked(true);
    dteEndDate = new QDateEdit(OptionsArea);
    dteEndDate->setObjectName(QStringLiteral("dteEndDate"));
    dteEndDate->setCalendarPopup(true);
    dteEndDate->setDisplayFormat(DateDisplayFormat());
    lblInvType->setBuddy(rdbJustTime);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(rdbJustTime);
    typeRow->addWidget(rdbEndDate);
    typeRow->addWidget(dteEndDate);
    typeRow->addStretch(1);
    grid->addWidget(lblInvType, 0, 0);
    grid->addLayout(typeRow, 0, 1, 1, 3);

    lblInvStocks = label(QStringLiteral("参与仓库(&C):"));
    trlInvStocks = new QTreeWidget(OptionsArea);
    trlInvStocks->setObjectName(QStringLiteral("trlInvStocks"));
    trlInvStocks->setHeaderHidden(true);
    trlInvStocks->setItemsExpandable(false);
    trlInvStocks->setRootIsDecorated(false);
    lblInvStocks->setBuddy(trlInvStocks);
    grid->addWidget(lblInvStocks, 1, 0, Qt::AlignTop);
    grid->addWidget(trlInvStocks, 1, 1, 3, 1);

    lblAgeGroups = label(QStringLiteral("库龄分组(&G):"));
    trlAgeGroups = new QTreeWidget(OptionsArea);
    trlAgeGroups->setObjectName(QStringLiteral("trlAgeGroups"));
    trlAgeGroups->setColumnCount(2);
    trlAgeGroups->setHeaderLabels({QStringLiteral("库龄分组"), QStringLiteral("间隔天数")});
    trlAgeGroups->setRootIsDecorated(false);
    trlAgeGroups->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    trlAgeGroups->setItemDelegateForColumn(colAgeGroup, new TCaptionDelegate(trlAgeGroups));
    trlAgeGroups->header()->setSectionResizeMode(colAgeGroup, QHeaderView::Stretch);
    lblAgeGroups->setBuddy(trlAgeGroups);
    grid->addWidget(lblAgeGroups, 1, 2, Qt::AlignTop);
    grid->addWidget(trlAgeGroups, 1, 3, 3, 1);

    lblInvFilter = label(QStringLiteral("数据条件(&M):"));
    memInvFilter = new QPlainTextEdit(OptionsArea);
    memInvFilter->setObjectName(QStringLiteral("memInvFilter"));
    // The filter text is read-only and greyed. It changes only through btnSetInvFilterClick, which
    // keeps it together with FCriteria.
    memInvFilter->setReadOnly(true);
    memInvFilter->setMaximumHeight(60);
    QPalette grey = memInvFilter->palette();
    grey.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::Text));
    memInvFilter->setPalette(grey);
    btnSetInvFilter = new QPushButton(QStringLiteral(" 设定(&L)..."), OptionsArea);
    btnSetInvFilter->setObjectName(QStringLiteral("btnSetInvFilter"));
    lblInvFilter->setBuddy(btnSetInvFilter);
    grid->addWidget(lblInvFilter, 4, 0, Qt::AlignTop);
    grid->addWidget(memInvFilter, 4, 1, 1, 2);
    grid->addWidget(btnSetInvFilter, 4, 3, Qt::AlignTop | Qt::AlignLeft);

    lblMergeItems = label(QStringLiteral("合并项目(&M):"));
    chbMergeItems = new QListWidget(OptionsArea);
    chbMergeItems->setObjectName(QStringLiteral("chbMergeItems"));
    chbMergeItems->setFlow(QListView::LeftToRight);
    chbMergeItems->setMaximumHeight(28);
    lblMergeItems->setBuddy(chbMergeItems);
    grid->addWidget(lblMergeItems, 5, 0);
    grid->addWidget(chbMergeItems, 5, 1, 1, 3);

    lblAgeSumType = label(QStringLiteral("库龄统计(&S):"));
    cboAgeSumType = new QComboBox(OptionsArea);
    cboAgeSumType->setObjectName(QStringLiteral("cboAgeSumType"));
    cboAgeSumType->addItems({QStringLiteral("加权平均库龄"), QStringLiteral("最大库龄"), QStringLiteral("最小库龄")});
    lblAgeSumType->setBuddy(cboAgeSumType);
    grid->addWidget(lblAgeSumType, 6, 0);
    grid->addWidget(cboAgeSumType, 6, 1);

    lblPlanScheme = label(QStringLiteral("参考计划(&P):"));
    cboPlanScheme = new TInitPopupComboBox(OptionsArea);
    cboPlanScheme->setObjectName(QStringLiteral("cboPlanScheme"));
    cboPlanScheme->addItem(NoneText, 0);
    lblPlanScheme->setBuddy(cboPlanScheme);
    grid->addWidget(lblPlanScheme, 7, 0);
    grid->addWidget(cboPlanScheme, 7, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Switching the type toggles both buttons, so the enabled state is refreshed from whichever
    // one is checked.
    connect(rdbJustTime, &QRadioButton::toggled, this, [this] { InvTypeOnClick(); });
    connect(rdbEndDate, &QRadioButton::toggled, this, [this] { InvTypeOnClick(); });
    connect(btnSetInvFilter, &QPushButton::clicked, this, [this] { btnSetInvFilterClick(); });
    connect(cboPlanScheme, &TInitPopupComboBox::initPopup, this, [this] { cboPlanSchemePropertiesInitPopup(); });
    // FRebuilding blocks the itemChanged signals raised by the rebuild's own setText calls.
    // Without it, trlAgeGroupsEdited would call itself again.
    connect(trlAgeGroups, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (!FRebuilding && column == colAgeDays)
            trlAgeGroupsEdited();
    });
    // A double-click on the read-only caption opens the width editor of the same row.
    connect(trlAgeGroups, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == colAgeGroup)
            trlAgeGroups->editItem(item, colAgeDays);
    });
    // Re-expands the root at once, so the warehouse rows can never be hidden.
    connect(trlInvStocks, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) { item->setExpanded(true); });
    // Brings the date editor's enabled state in line with the default choice.
    InvTypeOnClick();
}

// Order matters here: LoadScheme returns early until FStockRoot exists, so it runs last, after the
// merge items and warehouses are in place.
void TInvAgeSetDlg::Prepare()
{
    TViewSettingDlg::Prepare();
    if (InfoApplication) {
        if (TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.AgeAnalyze")))
            for (int tag = 0; tag < 4; ++tag)
                if (PInfoFieldDef field = def->GetFieldDef(QLatin1String(MergeItems[tag].Field))) {
                    auto* item = new QListWidgetItem(field->Name, chbMergeItems);
                    item->setData(MergeTagRole, tag);
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(Qt::Checked);
                }
        // The current-stock button takes the system's name for value 16 of the MrpBillType enum.
        rdbJustTime->setText(InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), 16) + QStringLiteral("(&J)"));
    }
    trlInvStocks->clear();
    FStockRoot = new QTreeWidgetItem(trlInvStocks, {AllStocksText});
    // With auto-tristate, the root shows checked when every warehouse is checked, unchecked when
    // none is, and partial otherwise. SaveScheme relies on this state.
    FStockRoot->setFlags(FStockRoot->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    // Only the warehouses the user's own grid of them shows are offered.
    if (ExecSQLText(ByQuery,
                    RestrictSourceToPermittedRows(
                        QStringLiteral("select * from QZ_Base_Stock with(nolock) where StkVirtual=0 and StkDisabled=0 order by StkNo"),
                        ByQuery)
                        .SQL,
                    true, false, true)) {
        // Each warehouse becomes a checked child that carries its trimmed StkID.
        for (; !ByQuery->Eof(); ByQuery->Next()) {
            auto* item = new QTreeWidgetItem(FStockRoot, {ByQuery->FieldByName(QStringLiteral("StkNo"))->AsString().trimmed() +
                                                          QStringLiteral(" - ") +
                                                          ByQuery->FieldByName(QStringLiteral("StkName"))->AsString().trimmed()});
            item->setData(0, StockIDRole, ByQuery->FieldByName(QStringLiteral("StkID"))->AsString().trimmed());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Checked);
        }
        ByQuery->Close();
    }
    // With children, this checks every one of them. With no children, it is the root's only state.
    FStockRoot->setCheckState(0, Qt::Checked);
    FStockRoot->setExpanded(true);
    LoadScheme();
}

void TInvAgeSetDlg::LoadScheme()
{
    if (!FStockRoot)
        return;  // the controls are filled by Prepare
    const QString params = ViewScheme.Params;
    // A nonzero [InvType] selects current stock. Zero or a missing value selects the cut-off date.
    const bool current = read(params, "[InvType]").toInt() != 0;
    rdbJustTime->setChecked(current);
    rdbEndDate->setChecked(!current);
    // Tries the general date parser first, then the first ten characters as an ISO date. If
    // neither works, the date falls back to yesterday.
    QDate date = StrToDateTime(read(params, "[InvDate]")).date();
    if (!date.isValid())
        date = QDate::fromString(read(params, "[InvDate]").left(10), Qt::ISODate);
    dteEndDate->setDate(date.isValid() ? date : Today.addDays(-1));
    // Limited to the three entries, so a bad value shows index 0 or 2.
    cboAgeSumType->setCurrentIndex(std::clamp(read(params, "[AgeType]").toInt(), 0, 2));
    const int plan = read(params, "[PlanScheme]").toInt();
    // Before the list is loaded, the combo holds only the none entry plus one entry built from the
    // saved hex-encoded name and ID. After loading, the saved ID is looked up, falling back to
    // none.
    if (!FPlanSchemesLoaded) {
        while (cboPlanScheme->count() > 1)
            cboPlanScheme->removeItem(1);
        if (plan > 0)
            cboPlanScheme->addItem(HexCodesToStr(read(params, "{PlanScheme}")), plan);
        cboPlanScheme->setCurrentIndex(plan > 0 ? 1 : 0);
    } else {
        const int index = cboPlanScheme->findData(plan);
        cboPlanScheme->setCurrentIndex(index < 0 ? 0 : index);
    }
    for (int i = 0; i < chbMergeItems->count(); ++i) {
        QListWidgetItem* item = chbMergeItems->item(i);
        const QString value = read(params, MergeItems[item->data(MergeTagRole).toInt()].Key);
        // A missing key or a value of 1 checks the item. Any other value unchecks it.
        item->setCheckState(value.isEmpty() || value.toInt() == 1 ? Qt::Checked : Qt::Unchecked);
    }
    // The filter code is kept as stored. Only the display text is hex-decoded.
    FCriteria = read(params, "[Criteria]");
    setFilterText(HexCodesToStr(read(params, "{Criteria}")));
    const QString all = read(params, "[AllStocks]");
    // A missing key or 1 checks every warehouse, whatever [SelStocks] lists.
    const bool allStocks = all.isEmpty() || all.toInt() == 1;
    const QStringList chosen = read(params, "[SelStocks]").split(u'|');
    for (int i = 0; i < FStockRoot->childCount(); ++i) {
        QTreeWidgetItem* stock = FStockRoot->child(i);
        // IDs are matched case-insensitively against the pipe-separated list.
        const bool on = allStocks || chosen.contains(stock->data(0, StockIDRole).toString(), Qt::CaseInsensitive);
        stock->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // A root with no children gets no state from tristate, so it is set directly.
    if (FStockRoot->childCount() == 0)
        FStockRoot->setCheckState(0, allStocks ? Qt::Checked : Qt::Unchecked);
    TAgeGroups groups;
    ParseAgeGroups(read(params, "[AgeGroups]"), groups);
    setAgeGroupRows(groups);
}

// A row of the age-group list: its caption on the button face, its width typed.
static QTreeWidgetItem* addAgeGroupRow(QTreeWidget* AList, const QString& ACaption, const QString& ADays)
{
    // Both columns are flagged editable, but the caption delegate blocks editing of the first.
    auto* row = new QTreeWidgetItem(AList, {ACaption, ADays});
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setBackground(colAgeGroup, AList->palette().button());
    row->setForeground(colAgeGroup, AList->palette().windowText());
    return row;
}

// The guard keeps these inserts from triggering a re-caption. A group whose Days is 0 or less
// shows an empty width, as the closing row does.
void TInvAgeSetDlg::setAgeGroupRows(const TAgeGroups& AGroups)
{
    FRebuilding = true;
    trlAgeGroups->clear();
    for (const TAgeGroup& g : AGroups)
        addAgeGroupRow(trlAgeGroups, g.Name, g.Days > 0 ? QString::number(g.Days) : QString());
    // An empty list still shows one placeholder row.
    if (AGroups.isEmpty())
        addAgeGroupRow(trlAgeGroups, NoGroupsText, QString());
    FRebuilding = false;
}

void TInvAgeSetDlg::trlAgeGroupsEdited()
{
    // Rows of a positive width keep their place and are captioned anew; every
    // other row (the closing row among them) goes; the closing row follows.
    FRebuilding = true;
    // offset is the first day of the next group. For widths 30 and 60, the captions come from
    // (0,30) and (30,60), and the closing row from offset 90.
    int offset = 0;
    for (int i = 0; i < trlAgeGroups->topLevelItemCount();) {
        QTreeWidgetItem* row = trlAgeGroups->topLevelItem(i);
        bool ok = false;
        const int days = row->text(colAgeDays).trimmed().toInt(&ok);
        if (ok && days > 0) {
            row->setText(colAgeGroup, AgeGroupCaption(offset, days));
            row->setText(colAgeDays, QString::number(days));
            offset += days;
            ++i;
        } else {
            // The row is removed without advancing i, so the next row, now at index i, is checked
            // next.
            delete trlAgeGroups->takeTopLevelItem(i);
        }
    }
    // If no row of positive width remains, only the no-groups placeholder is left.
    addAgeGroupRow(trlAgeGroups, trlAgeGroups->topLevelItemCount() > 0 ? AgeGroupClosingCaption(offset) : NoGroupsText,
                   QString());
    FRebuilding = false;
}

// Each check focuses the offending control and returns before anything is written, so Params stays
// untouched when a check fails.
bool TInvAgeSetDlg::SaveScheme()
{
    if (rdbEndDate->isChecked() && !dteEndDate->date().isValid()) {
        ShowWarning(EmptyValue.arg(QStringLiteral("截止日期")));
        dteEndDate->setFocus();
        return false;
    }
    // A cut-off of today passes; only a later date is refused.
    if (rdbEndDate->isChecked() && dteEndDate->date() > Today) {
        ShowWarning(NotOnOrBefore.arg(QStringLiteral("截止日期"), QStringLiteral("今天")));
        dteEndDate->setFocus();
        return false;
    }
    // Through tristate, Unchecked means no warehouse is chosen; a partial selection passes.
    if (!FStockRoot || FStockRoot->checkState(0) == Qt::Unchecked) {
        ShowWarning(NoStockChosen);
        trlInvStocks->setFocus();
        return false;
    }
    // The count includes the closing or placeholder row.
    if (trlAgeGroups->topLevelItemCount() > MaxAgeGroups) {
        ShowWarning(TooManyGroups);
        trlAgeGroups->setFocus();
        return false;
    }

    QString& p = ViewScheme.Params;
    // Each call rewrites p with one key replaced or added.
    const auto write = [&p](const char* key, const QString& value) { p = WriteDelimitedValue(p, QLatin1String(key), value, Sep); };
    write("[InvType]", rdbJustTime->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    write("[InvDate]", DateToStr(dteEndDate->date()));
    write("[AgeType]", QString::number(cboAgeSumType->currentIndex()));
    write("[PlanScheme]", QString::number(cboPlanScheme->currentData().toInt()));
    // The shown name is stored hex-encoded, so LoadScheme can show it before the list is loaded.
    write("{PlanScheme}", StrToHexCodes(cboPlanScheme->currentText()));
    for (int i = 0; i < chbMergeItems->count(); ++i) {
        QListWidgetItem* item = chbMergeItems->item(i);
        write(MergeItems[item->data(MergeTagRole).toInt()].Key,
              item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // When every warehouse is checked, [SelStocks] is written empty and [AllStocks] 1 governs.
    const bool all = FStockRoot->checkState(0) == Qt::Checked;
    write("[AllStocks]", all ? QStringLiteral("1") : QStringLiteral("0"));
    QString stocks;
    if (!all)
        for (int i = 0; i < FStockRoot->childCount(); ++i)
            if (FStockRoot->child(i)->checkState(0) == Qt::Checked)
                stocks += FStockRoot->child(i)->data(0, StockIDRole).toString() + u'|';
    write("[SelStocks]", stocks);
    QString widths;
    // The last row, the closing or placeholder one, is left out. Rows 30, 60 and the closing row
    // give "30|60|", which ParseAgeGroups reads back on load.
    for (int i = 0; i < trlAgeGroups->topLevelItemCount() - 1; ++i)
        widths += trlAgeGroups->topLevelItem(i)->text(colAgeDays).trimmed() + u'|';
    write("[AgeGroups]", widths);
    write("[Criteria]", FCriteria);
    // The placeholder text is saved as an empty filter.
    const QString filterText = memInvFilter->toPlainText() == NoneText ? QString() : memInvFilter->toPlainText();
    write("{Criteria}", StrToHexCodes(filterText));
    return true;
}

void TInvAgeSetDlg::setFilterText(const QString& AText)
{
    memInvFilter->setPlainText(AText.isEmpty() ? NoneText : AText);
}

void TInvAgeSetDlg::InvTypeOnClick()
{
    dteEndDate->setEnabled(rdbEndDate->isChecked());
}

void TInvAgeSetDlg::btnSetInvFilterClick()
{
    if (!InfoApplication)
        return;
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.InvFilter"));
    if (!def)
        return;
    // The dialog edits the text and the code together. Cancelling it leaves both unchanged.
    QString text = memInvFilter->toPlainText() == NoneText ? QString() : memInvFilter->toPlainText();
    QString code = FCriteria;
    if (!InfoApplication->ShowFilterDlg(def, text, code, ByQuery, QString(), false))
        return;
    // Blank text drops the code as well, so both stay empty together.
    FCriteria = text.trimmed().isEmpty() ? QString() : code;
    setFilterText(text.trimmed());
}

// Loads at most once a dialog. The earlier entry is reselected by its text, and that text includes
// the scheme's name and last run time, so a scheme that has been run again since falls back to
// none.
void TInvAgeSetDlg::cboPlanSchemePropertiesInitPopup()
{
    if (FPlanSchemesLoaded || !InfoApplication)
        return;
    FPlanSchemesLoaded = true;
    WaitCursor hourglass;
    const QString shown = cboPlanScheme->currentText();
    cboPlanScheme->clear();
    cboPlanScheme->addItem(NoneText, 0);
    // The user ID is quoted, while the group list is inserted into the IN clause as it stands.
    const QString user = QuotedStr(InfoApplication->LoginInfo.UserID);
    // Lists the schemes of type 0 in state 6 or above that the user owns or holds a data
    // permission for, either personally or through a group, newest run first.
    const QString sql =
        QStringLiteral("select SchIID, SchName, SchMrpRunTime, SchUsrID, UsrName from QZ_MRP_Schemes with(nolock) left join "
                       "QZ_SYS_Users with(nolock) on SchUsrID=UsrID where SchType=%1 and SchState>=%2 and (SchUsrID=%3 or "
                       "SchIID in (select distinct DpmDataID from QZ_SYS_DataPermissions with(nolock) where "
                       "DpmObjID='QZ_MRP.MRP' and (DpmUsrID=%3 and DpmIsGroup=0 or DpmUsrID in (%4) and DpmIsGroup=1))) "
                       "order by SchMrpRunTime desc")
            .arg(0)
            .arg(6)
            .arg(user, InfoApplication->LoginInfo.UserGroups);
    if (ExecSQLText(ByQuery, sql, true, false, true)) {
        for (; !ByQuery->Eof(); ByQuery->Next()) {
            const QString owner = ByQuery->FieldByName(QStringLiteral("SchUsrID"))->AsString().trimmed();
            // The owner's name is added to the text only for another user's scheme.
            const bool own = owner.compare(InfoApplication->LoginInfo.UserID, Qt::CaseInsensitive) == 0;
            const QString text =
                ByQuery->FieldByName(QStringLiteral("SchName"))->AsString().trimmed() + QStringLiteral(" (") +
                ByQuery->FieldByName(QStringLiteral("SchMrpRunTime"))->AsDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) +
                (own ? QString() : u' ' + ByQuery->FieldByName(QStringLiteral("UsrName"))->AsString().trimmed()) + u')';
            cboPlanScheme->addItem(text, ByQuery->FieldByName(QStringLiteral("SchIID"))->AsInteger());
        }
        ByQuery->Close();
    }
    const int index = cboPlanScheme->findText(shown);
    cboPlanScheme->setCurrentIndex(index < 0 ? 0 : index);
}

// Passes when no scheme is chosen or its row no longer exists. Fails only on a query error, a
// cut-off outside the plan, or a warehouse set with nothing in common.
bool TInvAgeSetDlg::CheckPlanScheme()
{
    const int iid = cboPlanScheme->currentData().toInt();
    if (cboPlanScheme->currentIndex() <= 0 || iid <= 0)
        return true;
    if (!ExecSQLText(ByQuery,
                     QStringLiteral("select SchName, SchMrpPeriods, SchFilters from QZ_MRP_Schemes with(nolock) where SchIID=%1").arg(iid),
                     true, false, true))
        return false;
    if (ByQuery->IsEmpty()) {
        ByQuery->Close();
        return true;
    }
    const QString name = ByQuery->FieldByName(QStringLiteral("SchName"))->AsString().trimmed();
    const QString periodsText = ByQuery->FieldByName(QStringLiteral("SchMrpPeriods"))->AsString();
    const QString filters = ByQuery->FieldByName(QStringLiteral("SchFilters"))->AsString();
    ByQuery->Close();

    // Current stock is judged at today.
    const QDate cutOff = rdbJustTime->isChecked() ? Today : dteEndDate->date();
    TPlanPeriods periods;
    TextToPlanPeriods(periodsText, periods);
    const QDate first = dayToDate(GetPlanBeginDate(periods));
    const QDate last = dayToDate(GetPlanEndDate(periods));
    // With a plan from day F to day L, a cut-off after L is refused. A past cut-off is also
    // refused before F-1, so F-1 itself passes as the day adjoining the plan.
    if (cutOff > last || (cutOff < Today && (cutOff < first.addDays(-1) || cutOff > last))) {
        ShowWarning(DateOutsidePlan.arg(DateToStr(cutOff), name, DateToStr(first), DateToStr(last)));
        cboPlanScheme->setFocus();
        return false;
    }

    QString stockText;
    // A plan that excludes inventory has no warehouses to share, so the warning names none.
    if (IsObjectExcluded(filters, QStringLiteral("QZ_MRP.Inventory"))) {
        stockText = NoneText;
    } else {
        const QStringList planStocks = ReadSchemeFilter(filters, QStringLiteral("[QZ_MRP.Stocks]")).split(u'|', Qt::SkipEmptyParts);
        // A plan that lists no warehouses sets no limit.
        if (planStocks.isEmpty())
            return true;
        // Passes at the first plan warehouse that is checked here. Otherwise it gathers the names
        // of plan warehouses that are present but unchecked.
        for (int i = 0; FStockRoot && i < FStockRoot->childCount(); ++i) {
            QTreeWidgetItem* stock = FStockRoot->child(i);
            bool listed = false;
            for (const QString& id : planStocks)
                listed = listed || id.trimmed().compare(stock->data(0, StockIDRole).toString(), Qt::CaseInsensitive) == 0;
            if (!listed)
                continue;
            if (stock->checkState(0) == Qt::Checked)
                return true;
            stockText += (stockText.isEmpty() ? QString() : QStringLiteral("、")) + stock->text(0);
        }
        // Passes when none of the plan's warehouses appear in the tree.
        if (stockText.isEmpty())
            return true;
    }
    ShowWarning(NoCommonStock.arg(name, stockText));
    cboPlanScheme->setFocus();
    return false;
}

void TInvAgeSetDlg::done(int r)
{
    // Only acceptance is checked. If either step fails, the dialog stays open, and rejection
    // closes it unchecked. Params may already be rewritten when CheckPlanScheme fails, but the
    // caller copies it back only on acceptance.
    if (r == QDialog::Accepted && (!SaveScheme() || !CheckPlanScheme()))
        return;
    TDialog::done(r);
}

bool ShowInvAgeSetDlg(PViewScheme AViewScheme)
{
    if (!AViewScheme)
        return false;
    try {
        TInvAgeSetDlg dlg;
        dlg.OrigScheme = AViewScheme;
        dlg.ViewScheme.ID = AViewScheme->ID;
        dlg.ViewScheme.Params = AViewScheme->Params;
        dlg.ViewScheme.Supports = AViewScheme->Supports;
        // The connection must be set before Prepare, whose queries use it.
        dlg.ByQuery->SetConnection(GlobalADOConnection);
        {
            WaitCursor hourglass;
            dlg.Prepare();
        }
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // Only Params is copied back; ID and Supports stay as they were.
        AViewScheme->Params = dlg.ViewScheme.Params;
        return true;
    } catch (const std::exception& e) {
        ShowDataLoadFailed(ExceptionText(e));
        return false;
    }
}
