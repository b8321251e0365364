/*
 * A banded grid of item planning settings with two modes. It switches between a read-only browse
 * mode and an edit mode through the object's "Update" action. In edit mode the rows are read
 * through a local temp table on a connection of the frame's own, and every editable column is
 * shown. Typing a code or name into a lookup column resolves it, through that column's pick SQL,
 * to the id field saved with the row. SaveData validates the pending rows, checks that the stored
 * settings of modified rows are unchanged, and then calls the update procedure item by item in
 * length-limited batches. The free functions build item pick statements and conditions limited to
 * the items the user's own grid of the item object shows.
 */
#include "famItemSetting.h"

#include "DataSetSource.h"
#include "MessageBox.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "clsPickEdit.h"
#include "dlgLossRate.h"
#include "untCommonUI.h"
#include "untPermittedRows.h"
#include "untLoadFailure.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A '#' table is visible only to the connection that created it. RefreshData therefore creates,
// reads and drops it in one batch on qryItemSetting's connection.
const QString TempTable = QStringLiteral("#QZ_MRP_ItemSettingView");
// Placeholders: the column caption, the cell's displayed value, and the lower bound.
const QString NotAtLeast = QStringLiteral("[%s]的值(%s)没有大于或等于%s !");
const QString SaveFailed = QStringLiteral("保存过程中出现意外错误, 操作被中止!");
const QString LeaveEditQuestion = QStringLiteral("您将退出[%s]的当前编辑状态, 对未保存过的内容进行保存?");
// A batch is sent once it grows past this length, so it can exceed the limit by up to one item's
// statement.
constexpr int MaxBatchLength = 65000;

// Unlike the deduction frame's cursor, this one cannot be released early; it is restored only when
// it leaves scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Invalid and null variants both count as empty.
bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString text(const QVariant& v)
{
    return isNull(v) ? QString() : v.toString();
}

// Empty values read as 0, so the validations in SaveData treat a blank cell as zero.
double number(const QVariant& v)
{
    return isNull(v) ? 0.0 : v.toDouble();
}

// A quantity as SQL text: eight decimals with a point.
QString qtyLiteral(const QVariant& v)
{
    // QString::asprintf formats with the C locale, so the decimal point is always '.'.
    return QString::asprintf("%.8f", number(v));
}

QString intLiteral(const QVariant& v)
{
    // Empty values become 0, and fractions are dropped by toLongLong.
    return QString::number(isNull(v) ? 0 : v.toLongLong());
}

QString boolLiteral(const QVariant& v)
{
    // Empty values become 0.
    return (isNull(v) ? false : v.toBool()) ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The selected fields are ItmNo, ItmName, ItmSpec and the '|'-separated AFields. Each one found
// among the object's field definitions adds "[Name]=SQLExpress". Without the object definition the
// result is an empty string.
QString BuildItemPickSQL(const QString& AFields, const QString& AWhere, const QString& AExtraSelect)
{
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Items"));
    if (!def)
        return QString();
    const QString wanted = QStringLiteral("ItmNo|ItmName|ItmSpec|") + AFields;
    QString select;
    for (const TInfoFieldDef& field : def->Fields)
        if (DelimitedListContains(wanted, field.ID, QStringLiteral("|")))
            select += QStringLiteral(", [") + field.Name + QStringLiteral("]=") + field.SQLExpress;
    // Removes only the leading comma; the space that follows it separates the list from "select".
    if (!select.isEmpty())
        select.remove(0, 1);
    if (!AExtraSelect.isEmpty())
        select += u',' + AExtraSelect;
    // Only the items the user's own grid of the object shows: its main
    // source's filter and his row permissions. Both go into a format text, so
    // their percent signs are doubled.
    const QString permit = RestrictToPermittedRows(def, QString(), GlobalADOQuery);
    QString mainFilter;
    // Returns the from clause and fills mainFilter with the main source's own filter.
    const QString from = InfoApplication->GetInfoObjectDataSourceSQL(def, AWhere + select + u' ' + permit, mainFilter);
    // AWhere is not escaped, because it is already a format text, as ItemSearchCondition's result
    // is.
    const auto literal = [](QString text) { return text.replace(u'%', QStringLiteral("%%")); };
    const QString where =
        CombineConditions(CombineConditions(literal(mainFilter), literal(permit), QStringLiteral("and")), AWhere,
                          QStringLiteral("and"));
    // Without a condition the pick is capped at the application's maximum result row count.
    QString sql = QStringLiteral("select");
    if (AWhere.isEmpty())
        sql += QStringLiteral(" top ") + QString::number(InfoApplication->MaxResultRowCount);
    sql += select + QStringLiteral(" from ") + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    return sql + QStringLiteral(" order by i.ItmNo");
}

// Returns a format text in which %0:s is the search value, so '%%' turns into the like wildcard
// once it is formatted. With AEnabledOnly the search is bracketed and disabled items are excluded.
QString ItemSearchCondition(bool AEnabledOnly)
{
    const QString search = QStringLiteral("i.ItmNo like '%%'+%0:s+'%%' or i.ItmName like '%%'+%0:s+'%%' or "
                                          "i.ItmSpec like '%%'+%0:s+'%%'");
    return AEnabledOnly ? u'(' + search + QStringLiteral(") and i.ItmDisabled=0") : search;
}

QString PermittedItemsCondition(const QString& AItemID)
{
    // "1=0" matches no row, so a missing item definition yields a condition that admits no item.
    TInfoObjectDef* def = InfoApplication ? InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Items")) : nullptr;
    if (!def)
        return QStringLiteral("1=0");
    const QString permit = RestrictToPermittedRows(def, QString(), GlobalADOQuery);
    // When permissions already exclude every item, no subquery is built.
    if (permit == QLatin1String("1=0"))
        return permit;
    QString mainFilter;
    const QString from = InfoApplication->GetInfoObjectDataSourceSQL(def, QStringLiteral("i.ItmID ") + permit, mainFilter);
    const QString where = CombineConditions(mainFilter, permit, QStringLiteral("and"));
    // Example: with AItemID "x.ItmID" the result reads "x.ItmID in (select i.ItmID from ... where
    // ...)".
    return AItemID + QStringLiteral(" in (select i.ItmID from ") + from +
           (where.isEmpty() ? QString() : QStringLiteral(" where ") + where) + u')';
}

// Returns the field's display name in the item object, or ADefault when the object or the field is
// absent.
QString ItemPickColumn(const QString& AFieldID, const QString& ADefault)
{
    if (TInfoObjectDef* def = InfoApplication ? InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Items")) : nullptr)
        if (PInfoFieldDef field = def->GetFieldDef(AFieldID))
            return field->Name;
    return ADefault;
}

TItemSettingFrame::TItemSettingFrame(QWidget* AOwner, TInfoObjectDef* AObjectDef) : TInfoGridView(AOwner, AObjectDef)
{
    setObjectName(QStringLiteral("ItemSettingFrame"));
    FDynamicColumns.reset();

    // Reading runs on a connection of the frame's own (the edit mode's work
    // table lives there); look-ups and saving on the library's connection.
    dbConnection = new TADOConnection(this);
    SetupADOConnection(dbConnection);
    dbConnection->KeepConnection = true;
    dbConnection->LoginPrompt = false;
    dbConnection->CommandTimeout = 300;
    const TLoginInfo& info = InfoApplication->LoginInfo;
    ApplyConnectionString(dbConnection, info.DBType, info.DBLocation, info.DBName, info.DBLoginID, info.DBPassword,
                          info.DBOptions, false);
    qryItemSetting = new TADOQuery(this);
    SetupADOQuery(qryItemSetting);
    qryItemSetting->SetConnection(dbConnection);
    qryItemSetting->CommandTimeout = 600;
    // Without parameter checking, colons in the SQL text are not parsed as parameters.
    qryItemSetting->ParamCheck = false;
    dsItemSetting = new TLimitedDataSetSource(qryItemSetting);
    // Read-only until RefreshData applies the edit mode.
    dsItemSetting->setReadOnly(true);

    grdItemSetting = new kvui::BandedGrid(this);
    grdItemSetting->setObjectName(QStringLiteral("grdItemSetting"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(grdItemSetting);

    kvui::BandedGrid* g = grdItemSetting;
    g->beginUpdate();
    g->setDataSource(dsItemSetting);
    g->setShowIndicator(true);
    g->setShowGroupByBox(true);
    g->setEditingEnabled(false);
    g->setReadOnly(true);
    g->setShowBandHeaders(true);
    // Band 0 is pinned to the left and holds the item key columns. The ids are set equal to the
    // indexes, so a column's band index names its band.
    g->addBand(QString(), kvui::BandFixed::Left);
    g->addBand(QString());
    g->addBand(QStringLiteral("计量单位"));
    g->addBand(QStringLiteral("计划运算参数"));
    g->addBand(QStringLiteral("计划运算支持辅助属性选项 (ERP同步设置后生效)"));
    g->addBand(QStringLiteral("计划投放参数"));
    for (int i = 0; i < g->bandCount(); ++i)
        g->band(i).id = i;
    // No column is placed in band 4 here.
    g->band(4).visible = false;

    const auto add = [g](const char* name, const char* caption, const char* field, int band, bool editable) {
        kvui::Column* c = g->addColumn(QString::fromUtf8(caption), QString::fromLatin1(field), band);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        c->setWidth(80);
        return c;
    };
    colItmID = add("colItmID", "", "ItmID", 0, false);
    colItmID->setVisible(false);
    colItmID->setTag(1);
    colItmNo = add("colItmNo", "物料代码", "ItmNo", 0, false);
    colItmName = add("colItmName", "物料名称", "ItmName", 0, false);
    colItmSpec = add("colItmSpec", "规格型号", "ItmSpec", 0, false);
    colItmType = add("colItmType", "物料属性", "ItmType", 1, false);
    colItmPlanner = add("colItmPlanner", "计划员", "ItmPlanner", 1, true);
    colItmBuyer = add("colItmBuyer", "采购员", "ItmBuyer", 1, true);
    colItmUnit = add("colItmUnit", "基本", "UntName", 2, false);
    colItmBuyUnit = add("colItmBuyUnit", "采购", "BuyUnit", 2, false);
    colItmSaleUnit = add("colItmSaleUnit", "销售", "SaleUnit", 2, false);
    colItmInvUnit = add("colItmInvUnit", "库存", "InvUnit", 2, false);
    colItmProdUnit = add("colItmProdUnit", "生产", "ProdUnit", 2, false);
    colItmMrpGroup = add("colItmMrpGroup", "计划分组模式", "ItmMrpGroup", 3, true);
    colItmMrpType = add("colItmMrpType", "计划属性", "ItmMrpType", 3, true);
    colItmMrpTrack = add("colItmMrpTrack", "计划跟踪类型", "ItmMrpTrack", 3, true);
    colItmSafeQty = add("colItmSafeQty", "安全库存", "ItmSafeQty", 3, true);
    colItmMinQty = add("colItmMinQty", "最小供应量", "ItmMinQty", 3, true);
    colItmLotQty = add("colItmLotQty", "批量增量", "ItmLotQty", 3, true);
    colItmMaxQty = add("colItmMaxQty", "最大供应量", "ItmMaxQty", 3, true);
    colItmPreLeadTime = add("colItmPreLeadTime", "开工备料提前期", "ItmPreLeadTime", 3, true);
    colItmFixLeadTime = add("colItmFixLeadTime", "固定提前期", "ItmFixLeadTime", 3, true);
    colItmVarLeadTime = add("colItmVarLeadTime", "变动提前期", "ItmVarLeadTime", 3, true);
    colItmVarLeadLot = add("colItmVarLeadLot", "变动提前期批量", "ItmVarLeadLot", 3, true);
    colItmPostLeadTime = add("colItmPostLeadTime", "来料检验提前期", "ItmPostLeadTime", 3, true);
    colItmPutLossType = add("colItmPutLossType", "投料损耗率控制", "ItmPutLossType", 5, true);
    colItmPutLossRate = add("colItmPutLossRate", "投料默认损耗率", "ItmPutLossRate", 5, true);
    colItmPutInteger = add("colItmPutInteger", "投料取整", "ItmPutInteger", 5, true);
    colItmMOBomSkip = add("colItmMOBomSkip", "作自制子件跳层", "ItmMOBomSkip", 3, true);
    colItmOOBomSkip = add("colItmOOBomSkip", "作委外子件跳层", "ItmOOBomSkip", 3, true);
    colItmMrpSkip = add("colItmMrpSkip", "不参与计划", "ItmMrpSkip", 3, true);
    colItmSuitSkip = add("colItmSuitSkip", "不参与齐套", "ItmSuitSkip", 3, true);
    colItmOutSkip = add("colItmOutSkip", "不参与投放", "ItmOutSkip", 3, true);
    colItmPlanNo = add("colItmPlanNo", "预测物料代码", "ItmPlanNo", 3, true);
    colItmPlanName = add("colItmPlanName", "预测物料名称", "ItmPlanName", 3, false);
    colItmPlanSpec = add("colItmPlanSpec", "预测规格型号", "ItmPlanSpec", 3, false);
    colItmMODept = add("colItmMODept", "默认生产部门", "ItmMODept", 5, true);
    colItmPOSupp = add("colItmPOSupp", "默认供应商", "ItmPOSupp", 5, true);
    colItmOOSupp = add("colItmOOSupp", "默认加工商", "ItmOOSupp", 5, true);
    colItmDisabled = add("colItmDisabled", "禁用", "ItmDisabled", 1, false);
    // The loss-rate column gets its own editor and a wider cell.
    colItmPutLossRate->setEditor(std::make_shared<TLossRateEditProperties>());
    colItmPutLossRate->setWidth(120);
    g->endUpdate();
    ViewComponent = grdItemSetting;

    // Only data rows reach the handler; group and other row kinds are ignored.
    connect(grdItemSetting, &kvui::BandedView::cellEdited, this,
            [this](int row, kvui::Column* column, const QVariant& oldValue, const QVariant& newValue) {
                const kvui::RowRef r = grdItemSetting->row(row);
                if (r.kind == kvui::RowRef::Data)
                    grvItemSettingEditValueChanged(r.record, column, oldValue, newValue);
            });
}

TItemSettingFrame::~TItemSettingFrame()
{
    // Raised and never lowered, so focus events during teardown are ignored.
    ++FFocusEventLock;
    grdItemSetting->disconnect(this);
    // The grid is detached from the source before the source is deleted, so it never reads a
    // deleted source.
    grdItemSetting->setDataSource(nullptr);
    delete dsItemSetting;
}

QVariant TItemSettingFrame::RecordValue(int ARecord, const QString& AFieldName) const
{
    return dsItemSetting->fieldValue(ARecord, AFieldName);
}

void TItemSettingFrame::ShowBandsWithColumns()
{
    kvui::BandedGrid* g = grdItemSetting;
    // Bands 1 to 5 are shown only while they hold a visible column; band 0 is left as it is.
    for (int b = 1; b <= 5 && b < g->bandCount(); ++b) {
        bool holds = false;
        for (kvui::Column* c : g->columns())
            holds = holds || (c->bandIndex() == b && c->isVisible());
        g->band(b).visible = holds;
    }
}

void TItemSettingFrame::ApplyViewScheme()
{
    // The scheme and the band visibility are applied inside one update of the grid.
    grdItemSetting->beginUpdate();
    TInfoGridView::ApplyViewScheme();
    ShowBandsWithColumns();
    grdItemSetting->endUpdate();
}

void TItemSettingFrame::RefreshData(bool ARebuild)
{
    TInfoGridView::RefreshData(ARebuild);
    // Nothing is read when the base class did not leave the data fresh.
    if (!DataIsFresh)
        return;
    WaitCursor hourglass;
    ++FFocusEventLock;
    Modified = false;
    try {
        // Otherwise the statement built by an earlier call is run again.
        if (ARebuild || AsDetail || BuiltSQL.isEmpty()) {
            QString fields = QStringLiteral("ItmDisabled");
            QString extra;
            if (EditMode()) {
                for (kvui::Column* c : grdItemSetting->columns())
                    if (c->isVisible() && !c->fieldName().isEmpty())
                        fields += u'|' + c->fieldName();
                // The id columns that BuildUpdateSQL writes and the lookup handler fills are read
                // only in edit mode.
                extra = QStringLiteral("s.ItmPlannerID, s.ItmBuyerID, s.ItmPlanItmID, s.ItmMODeptID, s.ItmPOSuppID, s.ItmOOSuppID");
            }
            QString sql;
            {
                TRowCapForQuery cap;
                sql = BuildSelectSQL(fields, extra, QString(), QStringLiteral("i.ItmNo"), true);
            }
            if (EditMode()) {
                // Uses the scheme's order when it has one, otherwise ItmNo.
                const QString order = ViewScheme.OrderBySQL.trimmed().isEmpty() ? QStringLiteral("ItmNo") : ViewScheme.OrderBySQL;
                // A work table left by an earlier failed load is dropped first.
                sql = QStringLiteral("if object_id('tempdb..") + TempTable + QStringLiteral("') is not null drop table ")
                    + TempTable + u'\r' + QStringLiteral("select * into ") + TempTable + QStringLiteral(" from (") + sql
                    + QStringLiteral(") as t\rselect * from ") + TempTable + QStringLiteral(" with(nolock) order by ") + order
                    + QStringLiteral("\rdrop table ") + TempTable;
            }
            BuiltSQL = sql;
        }
        qryItemSetting->Close();
        ExecSQLText(qryItemSetting, BuiltSQL, true, true, false);
        dsItemSetting->reset();
        // Editing follows the mode after every load.
        dsItemSetting->setReadOnly(!EditMode());
        // Each path, normal or failed, lowers the lock exactly once.
        --FFocusEventLock;
        CheckResultRowLimit(qryItemSetting->RecordCount());
    } catch (const std::exception& e) {
        --FFocusEventLock;
        qryItemSetting->Close();
        dsItemSetting->reset();
        // A failed load leaves an empty, stale view and reports the error text.
        DataIsFresh = false;
        ShowDataLoadFailed(ExceptionText(e));
    }
}

void TItemSettingFrame::SwitchEditMode(bool AValue)
{
    if (EditMode() == AValue)
        return;
    WaitCursor hourglass;
    kvui::BandedGrid* g = grdItemSetting;
    g->beginUpdate();
    const QString position = GetViewPosition();
    // The browse scheme is saved before editing changes columns, grouping and sorting, so
    // ApplyViewScheme can restore it when editing ends.
    if (AValue)
        StoreViewScheme();
    SetEditMode(AValue);
    Modified = false;
    if (AValue) {
        // Grouped columns are shown before grouping is cleared, so no column stays hidden by
        // having been grouped.
        for (kvui::Column* c : g->groupedColumns())
            c->setVisible(true);
        g->clearGrouping();
        g->clearSorting();
        g->setShowFooter(false);
        for (kvui::Column* c : g->columns())
            if (c->isEditable())
                c->setVisible(true);
        // The item's identity and its forecast item's name and spec stay visible beside the edited
        // values.
        for (kvui::Column* c : {colItmNo, colItmName, colItmSpec, colItmPlanName, colItmPlanSpec})
            c->setVisible(true);
        ShowBandsWithColumns();
    }
    g->setEditingEnabled(AValue);
    g->setReadOnly(!AValue);
    g->setShowGroupByBox(!AValue);
    g->setSortingEnabled(!AValue);
    for (kvui::Column* c : g->columns()) {
        c->setFilterable(!AValue);
        c->setGroupable(!AValue);
    }
    if (!AValue)
        ApplyViewScheme();
    g->endUpdate();
    ++FFocusEventLock;
    // Reloads with the statement of the new mode. The lock keeps focus events quiet until the old
    // position is restored, and the focus change is reported once at the end.
    RefreshData(true);
    SetViewPosition(position);
    --FFocusEventLock;
    DoFocusedRecordChanged();
}

void TItemSettingFrame::grvItemSettingEditValueChanged(int ARecord, kvui::Column* AColumn, const QVariant& AOldValue,
                                                       const QVariant& ANewValue)
{
    // FLookupBusy stops the handler from reacting to the setFieldValue calls it makes itself.
    if (!EditMode() || FLookupBusy || AOldValue == ANewValue)
        return;
    Modified = true;
    struct PickColumn {
        kvui::Column* column;
        const char* idField;
    };
    // Each lookup column paired with the id field saved for it.
    const PickColumn picks[] = {{colItmPlanner, "ItmPlannerID"}, {colItmBuyer, "ItmBuyerID"}, {colItmPlanNo, "ItmPlanItmID"},
                                {colItmMODept, "ItmMODeptID"}, {colItmPOSupp, "ItmPOSuppID"}, {colItmOOSupp, "ItmOOSuppID"}};
    for (const PickColumn& p : picks) {
        if (p.column != AColumn)
            continue;
        FLookupBusy = true;
        const QString typed = text(ANewValue).trimmed();
        QVariant id, display, name, model;
        auto* pick = dynamic_cast<TPickEditProperties*>(AColumn->editor().get());
        if (!typed.isEmpty() && pick && !pick->SQL.isEmpty()) {
            // Matches the typed text against the pick's code or name, and takes the first row
            // found.
            const QString sql = FormatPositional(pick->SQL + QStringLiteral(" where [代码]=%0:s or [名称]=%0:s"), {QuotedStr(typed)});
            if (ExecSQLText(GlobalADOQuery, sql, true, false, true) && !GlobalADOQuery->IsEmpty()) {
                const auto field = [](const char* name) {
                    TField* f = GlobalADOQuery->FindField(QString::fromUtf8(name));
                    return f ? f->Value() : QVariant();
                };
                id = field("#ID");
                // The forecast item column shows the code; the other lookup columns show the name.
                display = AColumn == colItmPlanNo ? field("代码") : field("名称");
                name = field("名称");
                model = field("规格型号");
            }
            GlobalADOQuery->Close();
        }
        // Empty input, or text that matches nothing, clears the display value and the id together.
        if (isNull(id))
            display = name = model = QVariant();
        dsItemSetting->setFieldValue(ARecord, AColumn->fieldName(), display);
        dsItemSetting->setFieldValue(ARecord, QString::fromLatin1(p.idField), id);
        if (AColumn == colItmPlanNo) {
            dsItemSetting->setFieldValue(ARecord, QStringLiteral("ItmPlanName"), name);
            dsItemSetting->setFieldValue(ARecord, QStringLiteral("ItmPlanSpec"), model);
        }
        grdItemSetting->refresh();
        FLookupBusy = false;
        break;
    }
}

// Describes the stored setting row of one pending record as it was loaded, for the conflict check
// made before saving.
kvado::LoadedRow TItemSettingFrame::StoredSettingRow(const kvui::PendingRecord& ARecord) const
{
    // The procedure writes every setting of the item: each must still read as
    // loaded, through the expression the view read it with (isnull(s.X,0) and
    // s.X alike), and an item shown without a stored row must still have none.
    static const char* const settings[] = {
        "ItmMrpType", "ItmMrpSkip", "ItmMrpGroup", "ItmMrpTrack", "ItmPreLeadTime", "ItmFixLeadTime", "ItmVarLeadTime",
        "ItmVarLeadLot", "ItmPostLeadTime", "ItmSafeQty", "ItmMinQty", "ItmLotQty", "ItmMaxQty", "ItmPutLossType",
        "ItmPutLossRate", "ItmPutInteger", "ItmSuitSkip", "ItmOutSkip", "ItmMOBomSkip", "ItmOOBomSkip"};
    static const char* const identities[] = {"ItmPlannerID", "ItmBuyerID", "ItmMODeptID", "ItmPOSuppID", "ItmOOSuppID",
                                             "ItmPlanItmID"};
    // Matches a qualified name whose alias is not "s". Example: "isnull(s.ItmSafeQty,0)" does not
    // match and is used as it stands; "x.Foo" matches, so the field falls back to s.Field.
    static const QRegularExpression otherAlias(QStringLiteral("\\b(?!s\\.)[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_]"));
    QList<std::pair<QString, QString>> values;
    for (const char* name : settings) {
        const QString field = QString::fromLatin1(name);
        QString expression = QStringLiteral("s.") + field;
        if (PInfoFieldDef def = ObjectDef ? ObjectDef->GetFieldDef(field) : nullptr)
            if (!def->SQLExpress.trimmed().isEmpty() && !otherAlias.match(def->SQLExpress).hasMatch())
                expression = def->SQLExpress;
        values.append({field, expression});
    }
    for (const char* name : identities)
        values.append({QString::fromLatin1(name), QStringLiteral("s.") + QString::fromLatin1(name)});
    kvado::LoadedRow row = ARecord.loadedRow(QStringLiteral("QZ_MRP_ItemSetting as s"), {{QStringLiteral("ItmID"), QStringLiteral("s.ItmID")}},
                                             values, QStringLiteral("物料[") + text(ARecord.oldValue(QStringLiteral("ItmNo"))) + u']');
    // An item with no setting row yet does not count as a conflict.
    row.MayBeAbsent = true;
    return row;
}

QString TItemSettingFrame::BuildUpdateSQL(int ARecord) const
{
    const auto v = [this, ARecord](const char* f) { return RecordValue(ARecord, QString::fromLatin1(f)); };
    const auto q = [&v](const char* f) { return QuotedStr(text(v(f))); };
    // Ids and the loss rate are quoted text, quantities have eight decimals, and the other
    // settings are integers or 0/1. The 27 arguments are in the same order as names.
    const QString args[] = {q("ItmID"), intLiteral(v("ItmMrpType")), boolLiteral(v("ItmMrpSkip")), q("ItmPlannerID"),
                            q("ItmBuyerID"), intLiteral(v("ItmMrpGroup")), intLiteral(v("ItmMrpTrack")),
                            intLiteral(v("ItmPreLeadTime")), intLiteral(v("ItmFixLeadTime")), intLiteral(v("ItmVarLeadTime")),
                            qtyLiteral(v("ItmVarLeadLot")), intLiteral(v("ItmPostLeadTime")), qtyLiteral(v("ItmSafeQty")),
                            qtyLiteral(v("ItmMinQty")), qtyLiteral(v("ItmLotQty")), qtyLiteral(v("ItmMaxQty")),
                            intLiteral(v("ItmPutLossType")), q("ItmPutLossRate"), boolLiteral(v("ItmPutInteger")),
                            boolLiteral(v("ItmSuitSkip")), boolLiteral(v("ItmOutSkip")), intLiteral(v("ItmMOBomSkip")),
                            intLiteral(v("ItmOOBomSkip")), q("ItmMODeptID"), q("ItmPOSuppID"), q("ItmOOSuppID"),
                            q("ItmPlanItmID")};
    const char* names[] = {"ItmID", "ItmMrpType", "ItmMrpSkip", "ItmPlannerID", "ItmBuyerID", "ItmMrpGroup", "ItmMrpTrack",
                           "ItmPreLeadTime", "ItmFixLeadTime", "ItmVarLeadTime", "ItmVarLeadLot", "ItmPostLeadTime",
                           "ItmSafeQty", "ItmMinQty", "ItmLotQty", "ItmMaxQty", "ItmPutLossType", "ItmPutLossRate",
                           "ItmPutInteger", "ItmSuitSkip", "ItmOutSkip", "ItmMOBomSkip", "ItmOOBomSkip", "ItmMODeptID",
                           "ItmPOSuppID", "ItmOOSuppID", "ItmPlanItmID"};
    QString sql = QStringLiteral("exec QZ_MRP_UpdateItemSetting ");
    for (int i = 0; i < 27; ++i)
        sql += (i ? QStringLiteral(", @") : QStringLiteral("@")) + QString::fromLatin1(names[i]) + u'=' + args[i];
    // When the call fails the batch returns, so later items in the same batch are not written.
    return sql + QStringLiteral("\r\rif @@error<>0\rreturn\r");
}

bool TItemSettingFrame::SaveData()
{
    kvui::BandedGrid* g = grdItemSetting;
    const QString position = GetViewPosition();
    g->postEdit();
    WaitCursor hourglass;
    // The pending records are taken once the last cell edit has been posted.
    const QList<kvui::PendingRecord> pending = dsItemSetting->pendingRecords();

    struct Check {
        const char* field;
        kvui::Column* column;
    };
    const Check notNegative[] = {{"ItmPreLeadTime", colItmPreLeadTime}, {"ItmFixLeadTime", colItmFixLeadTime},
                                 {"ItmVarLeadTime", colItmVarLeadTime}, {"ItmVarLeadLot", colItmVarLeadLot},
                                 {"ItmPostLeadTime", colItmPostLeadTime}, {"ItmSafeQty", colItmSafeQty},
                                 {"ItmMinQty", colItmMinQty}, {"ItmLotQty", colItmLotQty}, {"ItmMaxQty", colItmMaxQty}};
    // Focuses the offending cell, warns, reopens the cell for editing and stops the save.
    const auto refuse = [this, g](int record, kvui::Column* column, const QString& message) {
        g->setFocusedRecordIndex(record);
        g->setFocusedColumn(column);
        ShowWarning(message);
        g->startEdit(column);
        return false;
    };
    for (const kvui::PendingRecord& p : pending) {
        if (p.status() == kvui::RecordStatus::Deleted)
            continue;
        const int record = p.record();
        for (const Check& c : notNegative) {
            const QVariant value = p.value(QString::fromLatin1(c.field));
            if (number(value) < 0)
                return refuse(record, c.column,
                              FormatMessage(NotAtLeast, {c.column->caption(), g->displayText(record, c.column), QStringLiteral("0")}));
        }
        // A variable lead time above 0 needs a variable lead lot above 0; a blank lot reads as 0
        // and is refused.
        if (number(p.value(QStringLiteral("ItmVarLeadTime"))) > 0 && !(number(p.value(QStringLiteral("ItmVarLeadLot"))) > 0))
            return refuse(record, colItmVarLeadLot, QStringLiteral("设置[变动提前期]时(值大于0), [变动提前期批量]不能小于0 !"));
        const double maxQty = number(p.value(QStringLiteral("ItmMaxQty")));
        // A maximum of 0 counts as unset, so the comparison with the minimum applies only above 0.
        if (maxQty > 0 && maxQty < number(p.value(QStringLiteral("ItmMinQty"))))
            return refuse(record, colItmMaxQty, QStringLiteral("设置[最大供应量]时(值大于0), 不能小于[最小供应量]!"));
        // A nonzero loss-control type requires a loss rate.
        if (number(p.value(QStringLiteral("ItmPutLossType"))) != 0
            && text(p.value(QStringLiteral("ItmPutLossRate"))).trimmed().isEmpty())
            return refuse(record, colItmPutLossRate,
                          QStringLiteral("设置[投料损耗控制]为\"默认损耗率\"时, 必须设置[投料默认损耗率]的值!"));
    }

    // Item by item, in batches below the length limit; all or nothing. A
    // failed batch is told in the one box of the SQL runner.
    const TFailureReport report(SaveFailed);
    const kvui::DataSetSource::ApplyResult result =
        dsItemSetting->applyUpdates(GlobalADOConnection, [this](const QList<kvui::PendingRecord>& records) {
            QList<kvado::LoadedRow> loaded;
            for (const kvui::PendingRecord& p : records)
                if (p.status() == kvui::RecordStatus::Modified)
                    loaded << StoredSettingRow(p);
            kvado::CheckRowsUnchanged(GlobalADOConnection, loaded);
            QString batch;
            for (const kvui::PendingRecord& p : records) {
                if (p.status() == kvui::RecordStatus::Deleted)
                    continue;
                batch += BuildUpdateSQL(p.record());
                if (batch.size() > MaxBatchLength) {
                    if (!ExecSQLText(GlobalADOQuery, batch, false, false, true))
                        return false;
                    batch.clear();
                }
            }
            return batch.isEmpty() || ExecSQLText(GlobalADOQuery, batch, false, false, true);
        });
    // recordOfId is negative when the row is no longer present, and then the focus is not moved.
    if (result.conflict) {
        // Nothing was written; the edits stay pending on the changed row.
        if (const int record = dsItemSetting->recordOfId(result.conflictId); record >= 0)
            g->setFocusedRecordIndex(record);
        ShowUpdateConflict(result.conflictRow);
        return false;
    }
    if (!result.ok) {
        if (!result.error.isEmpty())
            ShowWriteFailure(result.error, result.errorNo);
        return false;
    }
    // Reloads with the same statement and returns to the saved position.
    RefreshData(false);
    SetViewPosition(position);
    return true;
}

// Returns the index of the object's action whose ID is "Update", compared case-insensitively, or
// -1 when there is none.
int TItemSettingFrame::UpdateActionIndex() const
{
    if (!ObjectDef)
        return -1;
    for (int i = 0; i < int(ObjectDef->Actions.size()); ++i)
        if (ObjectDef->Actions[size_t(i)].ID.compare(QStringLiteral("Update"), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TItemSettingFrame::QueryCommandState(int ACommandIndex, TCommandState& AState)
{
    // Every action index is reported as handled. Only the Update action's state is written; the
    // others keep AState as given.
    if (ACommandIndex >= Commands::FirstAction) {
        if (ACommandIndex - Commands::FirstAction == UpdateActionIndex()) {
            TCommandState state;
            // Enabled while there are rows to edit, and always while editing, so that editing can
            // be left.
            if (grdItemSetting->recordCount() > 0 || EditMode())
                state |= csEnabled;
            if (EditMode())
                state |= csChecked;
            AState = state;
        }
        return true;
    }
    return TInfoGridView::QueryCommandState(ACommandIndex, AState);
}

bool TItemSettingFrame::ExecCommand(int ACommandIndex)
{
    if (ACommandIndex >= Commands::FirstAction && ACommandIndex - Commands::FirstAction == UpdateActionIndex()) {
        // The first use enters edit mode; the next use leaves it.
        if (!EditMode()) {
            SwitchEditMode(true);
            return true;
        }
        if (NeedSave()) {
            const int answer = ShowQuestion(FormatMessage(LeaveEditQuestion, {GetViewCaption()}), 515);
            // Cancel keeps editing, and so does a chosen save that fails. "No" leaves edit mode
            // and drops the unsaved edits.
            if (answer == kvos::IDCANCEL)
                return true;
            if (answer == kvos::IDYES && !SaveData())
                return true;
        }
        SwitchEditMode(false);
        return true;
    }
    return TInfoGridView::ExecCommand(ACommandIndex);
}

void TItemSettingFrame::FetchCustomDrawFormat(const kvui::RowRef& ARecord, kvui::Column* AItem, bool ASelected, bool,
                                              QColor& AOutBrush, QFont&, QColor& AOutTextColor)
{
    if (ARecord.kind != kvui::RowRef::Data || ARecord.record < 0)
        return;
    // Editable cells are shaded in edit mode, with a darker shade when the row is selected.
    if (EditMode() && AItem && AItem->isEditable())
        AOutBrush = ASelected ? QColor(192, 192, 0) : QColor(255, 255, 194);
    const QVariant disabled = RecordValue(ARecord.record, QStringLiteral("ItmDisabled"));
    // Disabled items are drawn in red text in both modes.
    if (!isNull(disabled) && disabled.toBool())
        AOutTextColor = QColor(255, 0, 0);
}
