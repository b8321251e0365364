/*
 * Shows one bill line and the lines that deduct it as a two-level tree: the root is the line named
 * by MasterValues, and its children are lines linked to it by QZ_MRP_Deduction records. A kind 8
 * line is deducted by lines recorded with DedOrdType 2 or 4; any other kind is deducted by kind 8
 * lines. loadData builds the tree and keeps loaded, maximum and other-record quantities in hidden
 * columns. In edit mode the user marks children manual, types quantities, deletes children or adds
 * candidates picked from the query BuildCandidateSQL writes, while RecalcLine and RecalcTotals
 * keep child and root totals in step. The options panel shapes that query and is stored in the
 * view scheme's Params.
 */
#include "famDeduction.h"
#include "SqlText.h"
#include "famDeductionShared.h"

#include "MessageBox.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untDllCommon.h"
#include "untMRP.h"
#include "untMRPDeduct.h"
#include "untMRPUtils.h"
#include "untPermittedRows.h"
#include "untTreeColumns.h"
#include "untViewActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace famDeductionShared;

namespace {

// Delimiter of the name=value pairs in MasterValues.
const QString CRLF = QStringLiteral("\r\n");
// Keys under which the three options are kept in ViewScheme.Params.
const QString OptBillScope = QStringLiteral("[BillScope]");
const QString OptDiffCustom = QStringLiteral("[DiffCustom]");
const QString OptShowFilter = QStringLiteral("[ShowFilter]");
// Message templates filled by FormatMessage in AddBills.
const QString NoCandidates = QStringLiteral("没有可冲销本单的%s。");
const QString NoCandidatesOfThisCustomer = QStringLiteral(
    "没有与本单客户相同的可冲销%s。\r\r另有%d行其他客户的%s: 勾选\"允许相异客户冲销\"后可以选择。");
// The $$name$$ macros are expanded by ExpandFieldMacros against the kind's object definition.
const QString PropList = QStringLiteral(
    ", ItmProps=$$ItmProps$$, ItmProp1=$$ItmProp1$$, ItmProp2=$$ItmProp2$$, ItmProp3=$$ItmProp3$$, ItmProp4=$$ItmProp4$$,"
    "ItmProp5=$$ItmProp5$$, ItmProp6=$$ItmProp6$$, ItmProp7=$$ItmProp7$$, ItmProp8=$$ItmProp8$$, ItmProp9=$$ItmProp9$$,"
    "ItmProp10=$$ItmProp10$$, OrigTag=$$OrigTag$$, MRPGroupType=$$MRPGroupType$$, MRPGroupNo=$$MRPGroupNo$$");
// Names starting with # are carried in the picker data and read back by AddPickedBills.
const QString CandidatePropList = QStringLiteral(
    ", [#ItmProp1]=$$ItmProp1$$, [#ItmProp2]=$$ItmProp2$$, [#ItmProp3]=$$ItmProp3$$, [#ItmProp4]=$$ItmProp4$$,"
    "[#ItmProp5]=$$ItmProp5$$, [#ItmProp6]=$$ItmProp6$$, [#ItmProp7]=$$ItmProp7$$, [#ItmProp8]=$$ItmProp8$$, "
    "[#ItmProp9]=$$ItmProp9$$,[#ItmProp10]=$$ItmProp10$$, [#OrigTag]=$$OrigTag$$, [#MRPGroupType]=$$MRPGroupType$$, "
    "[#MRPGroupNo]=$$MRPGroupNo$$");

TInfoObjectDef* kindDef(const Kind& k)
{
    // Null without InfoApplication; every caller gives up on null.
    return InfoApplication ? InfoApplication->GetInfoObjectDef(QLatin1String(k.objectID)) : nullptr;
}

// The bill-line fields of a kind (the line itself, read from its list's data source).
QString lineFields(const Kind& k)
{
    // %1 is the kind's field prefix; the aliases s, x, i, ub, c, d and b are expected from the
    // kind's data-source SQL. DedError flags a line whose item differs from its x record's item.
    const QString p = P(k);
    // Kind 8 yields a null CustPO.
    const QString custPO = k.code == 8 ? QStringLiteral("cast(null as nvarchar(10))") : QStringLiteral("s.") + p + QStringLiteral("CustPO");
    return QStringLiteral("BillNo=s.%1No, ItmID=s.%1ItmID, CustID=s.%1CustID, NeedDate=s.%1DelivDate, BillDate=s.%1Date, "
                          "CustPO=%2,BillQty=s.%1BillQty, ExeQty=s.%1OkQty, DedAQty=x.%1DedAQty, DedMQty=x.%1DedMQty, "
                          "i.ItmNo, i.ItmName, i.ItmSpec, ub.UntName, c.CustName, d.DeptName, b.BomNo,"
                          "DedError=(case when s.%1ItmID<>x.%1ItmID then 1 else 0 end)")
        .arg(p, custPO);
}

// The fields of a deducting line of kind k, read through its deduction record.
QString recordFields(const Kind& k)
{
    // Adds the record's kind code, the line's id and entry taken from the forecast or order side
    // of the record, and the record's own quantity as DedQty. DedError is also set when the left
    // join finds no line for the record.
    const QString p = P(k);
    const bool forcast = k.code == 8;
    const QString custPO = forcast ? QStringLiteral("cast(null as nvarchar(10))") : QStringLiteral("s.") + p + QStringLiteral("CustPO");
    return QStringLiteral("BillType=%3, BillID=%4, BillEntry=%5, BillNo=s.%1No, ItmID=s.%1ItmID, CustID=s.%1CustID, "
                          "NeedDate=s.%1DelivDate, BillDate=s.%1Date, CustPO=%2,BillQty=s.%1BillQty, ExeQty=s.%1OkQty, "
                          "DedAQty=x.%1DedAQty, DedMQty=x.%1DedMQty, DedManual, DedQty=%6, DedTime, i.ItmNo, i.ItmName, "
                          "i.ItmSpec, ub.UntName, c.CustName, d.DeptName, b.BomNo, UsrName,"
                          "DedError=(case when s.%1ID is null or s.%1ItmID<>x.%1ItmID then 1 else 0 end)")
        .arg(p, custPO, QString::number(k.code), forcast ? QStringLiteral("DedForID") : QStringLiteral("DedOrdID"),
             forcast ? QStringLiteral("DedForEntry") : QStringLiteral("DedOrdEntry"),
             forcast ? QStringLiteral("DedForQty") : QStringLiteral("DedOrdQty"));
}

// The display columns of a kind's candidate lines.
QString candidateFields(const Kind& k)
{
    // Bracketed names become the picker's column captions. [本单原冲销数] is this bill's existing record
    // quantity through the ded join, and [#DedMQty] holds it only when that record is manual.
    const QString p = P(k);
    const bool forcast = k.code == 8;
    const QString dedQty = forcast ? QStringLiteral("DedForQty") : QStringLiteral("DedOrdQty");
    QString s = QStringLiteral("[#BillType]=%1, [#BillID]=s.%2ID, [#ItmID]=s.%2ItmID, [需求日期]=s.%2DelivDate, [单据编号]=s.%2No, "
                               "[单据行]=s.%2Entry, [物料代码]=i.ItmNo, [物料名称]=i.ItmName, [规格型号]=i.ItmSpec, [客户]=c.CustName, ")
                    .arg(QString::number(k.code), p);
    s += forcast ? QStringLiteral("[客户单号]=cast(null as nvarchar(10)), ") : QStringLiteral("[客户单号]=s.%1CustPO, ").arg(p);
    s += QStringLiteral("[单据数量]=s.%1BillQty, [执行数量]=s.%1OkQty, [自动冲销数]=x.%1DedAQty, [手动冲销数]=x.%1DedMQty, "
                        "[本单原冲销数]=%2, [#DedMQty]=(case when DedManual=1 then %2 else null end), ")
             .arg(p, dedQty);
    // A forecast line can take no more than what its bill leaves after the
    // executed quantity and its other manual deductions, as when it is loaded.
    if (forcast)
        s += QStringLiteral("[本次可冲销数]=s.ForBillQty-isnull(s.ForOkQty,0)-isnull(x.ForDedMQty,0)+(case when DedManual=1 then "
                            "isnull(DedForQty,0) else 0 end), ");
    else
        s += QStringLiteral("[本次可冲销数]=s.%1BillQty-isnull(x.%1DedMQty,0)+(case when DedManual=1 then isnull(DedOrdQty,0) "
                            "else 0 end), ")
                 .arg(p);
    s += QStringLiteral("[单位]=ub.UntName, [BOM单号]=b.BomNo, [部门]=d.DeptName, [单据日期]=s.%1Date, ").arg(p);
    if (!forcast)
        s += QStringLiteral("[业务关闭]=s.Closed, ");
    s += QStringLiteral("[#DedError]=(case when s.%1ItmID<>x.%1ItmID then 1 else 0 end)").arg(p);
    return s;
}

// The tree's painting stays off until the scope ends.
struct UpdateBracket {
    // Painting is suspended for as long as the bracket lives and resumed when it is destroyed,
    // even on an early return.
    explicit UpdateBracket(kvui::TreeList* ATree) : tree(ATree) { tree->beginUpdate(); }
    ~UpdateBracket() { tree->endUpdate(); }
    kvui::TreeList* tree;
};

} // namespace

QString DeductQtyText(double AValue)
{
    // Values within 5e-9 of zero print as 0, so -1e-10 gives 0.00000000 rather than -0.00000000.
    if (std::fabs(AValue) < 5e-9)
        AValue = 0;
    return QString::asprintf("%.8f", AValue);
}

// ---- TMRPDeductFrame ----------------------------------------------------------

TMRPDeductFrame::TMRPDeductFrame(QWidget* AOwner, TInfoObjectDef* AObjectDef)
    : TInfoTreeView(AOwner, AObjectDef)
{
    setObjectName(QStringLiteral("MRPDeductFrame"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    gbxOptions = new QFrame(this);
    gbxOptions->setObjectName(QStringLiteral("gbxOptions"));
    gbxOptions->setAutoFillBackground(true);
    {
        // The panel takes the button colour as its background.
        QPalette pal = gbxOptions->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Button));
        gbxOptions->setPalette(pal);
    }
    auto* options = new QHBoxLayout(gbxOptions);
    options->setContentsMargins(4, 3, 10, 3);
    options->setSpacing(0);
    lblBillScope = new QLabel(QStringLiteral("物料冲销范围(&F):"), gbxOptions);
    cboBillScope = new QComboBox(gbxOptions);
    cboBillScope->addItems({QStringLiteral("相同物料+预测物料"), QStringLiteral("相同物料"), QStringLiteral("全部物料")});
    lblBillScope->setBuddy(cboBillScope);
    chkDiffCustom = new QCheckBox(QStringLiteral("允许相异客户冲销(&C)"), gbxOptions);
    chkShowFilter = new QCheckBox(QStringLiteral("选单前显示筛选条件(&H)"), gbxOptions);
    options->addStretch();
    options->addWidget(lblBillScope);
    options->addSpacing(8);
    options->addWidget(cboBillScope);
    options->addSpacing(15);
    options->addWidget(chkDiffCustom);
    options->addSpacing(4);
    options->addWidget(chkShowFilter);
    // The options panel stays hidden until edit mode.
    gbxOptions->setVisible(false);
    box->addWidget(gbxOptions);

    tlMain = new kvui::TreeList(this);
    tlMain->setObjectName(QStringLiteral("tlMain"));
    box->addWidget(tlMain, 1);
    // The left band holds the line's identity and the right band the editable quantity columns.
    const int left = tlMain->addBand(QString(), kvui::BandFixed::Left);
    const int middle = tlMain->addBand(QString());
    const int right = tlMain->addBand(QString(), kvui::BandFixed::Right);
    const auto add = [this](const QString& caption, int band, const char* valueType = "String", int width = 80) {
        return TreeColumns::AddReadOnly(tlMain, caption, band, valueType, width);
    };
    colBillType = add(QStringLiteral("冲销类型"), left, "Integer", 70);
    colBillNo = add(QStringLiteral("冲销单号"), left, "String", 110);
    colDate = add(QStringLiteral("需求日期"), left, "DateTime");
    colItmNo = add(QStringLiteral("物料代码"), middle, "String", 90);
    colItmName = add(QStringLiteral("物料名称"), middle, "String", 110);
    colItmSpec = add(QStringLiteral("规格型号"), middle, "String", 90);
    colBomNo = add(QStringLiteral("BOM单"), middle);
    colBillEntry = add(QStringLiteral("单据行"), middle, "Integer", 50);
    colCust = add(QStringLiteral("客户"), middle);
    colCustPO = add(QStringLiteral("客户单号"), middle);
    colDept = add(QStringLiteral("部门"), middle);
    colBillDate = add(QStringLiteral("单据日期"), middle, "DateTime");
    colBillQty = add(QStringLiteral("单据数量"), middle, "Float");
    colExeQty = add(QStringLiteral("执行数量"), middle, "Float");
    colDedAQty = add(QStringLiteral("自动冲销数"), middle, "Float");
    colDedMQty = add(QStringLiteral("手动冲销数"), middle, "Float");
    colRestQty = add(QStringLiteral("未冲销数"), middle, "Float");
    colUnit = add(QStringLiteral("单位"), middle, "String", 50);
    colDedUser = add(QStringLiteral("本次冲销人"), middle);
    colDedTime = add(QStringLiteral("本次冲销时间"), middle, "DateTime", 120);
    colDedManual = add(QStringLiteral("手动冲销"), right, "Boolean", 60);
    colDedQty = add(QStringLiteral("本次冲销数"), right, "Float");
    // Hidden bookkeeping columns: colOldQty holds the loaded record quantity, colMaxQty the most
    // the line may take, and colPreMQty and colPreAQty the line's manual and automatic totals
    // apart from this bill's record.
    colOldQty = add(QString(), middle, "Float");
    colMaxQty = add(QString(), middle, "Float");
    colPreMQty = add(QString(), middle, "Float");
    colPreAQty = add(QString(), middle, "Float");
    colBillID = add(QString(), middle);
    colItmID = add(QString(), middle);
    for (kvui::Column* c : {colOldQty, colMaxQty, colPreMQty, colPreAQty, colBillID, colItmID})
        c->setVisible(false);
    for (int i = 0; i < 10; ++i)
        colItmProp[i] = add(QStringLiteral("辅助项%1").arg(i + 1), middle);
    colOrigTag = add(QStringLiteral("需求分类号"), middle);
    colGroupType = add(QStringLiteral("MRP分组"), middle, "Integer");
    colGroupNo = add(QStringLiteral("MRP分组号"), middle);

    colDedManual->setEditor(std::make_shared<kvui::CheckBoxProperties>());
    for (kvui::Column* c : {colBillQty, colExeQty, colDedAQty, colDedMQty, colRestQty, colDedQty})
        c->setEditor(std::make_shared<kvui::TextEditProperties>(Qt::AlignRight | Qt::AlignVCenter));

    const std::pair<kvui::Column*, const char*> bindings[] = {
        {colBillType, "BillType"}, {colBillNo, "BillNo"}, {colDate, "NeedDate"}, {colItmNo, "ItmNo"},
        {colItmName, "ItmName"}, {colItmSpec, "ItmSpec"}, {colBomNo, "BomNo"}, {colBillEntry, "BillEntry"},
        {colCust, "CustName"}, {colCustPO, "CustPO"}, {colDept, "DeptName"}, {colBillDate, "BillDate"},
        {colBillQty, "BillQty"}, {colExeQty, "ExeQty"}, {colDedAQty, "DedAQty"}, {colDedMQty, "DedMQty"},
        {colRestQty, "RestQty"}, {colUnit, "UntName"}, {colDedManual, "DedManual"}, {colDedQty, "DedQty"},
        {colDedUser, "UsrName"}, {colDedTime, "DedTime"}, {colOrigTag, "OrigTag"}, {colGroupType, "MRPGroupType"},
        {colGroupNo, "MRPGroupNo"},
    };
    // Registers each column with its field name; loadData's sort lookup only accepts names of
    // these static columns.
    for (const auto& [column, field] : bindings)
        BindStaticColumn(column, QLatin1String(field));
    for (int i = 0; i < 10; ++i)
        BindStaticColumn(colItmProp[i], QStringLiteral("ItmProp%1").arg(i + 1));

    tlMain->setMultiSelect(true);
    tlMain->setShowTreeLines(false);
    tlMain->setShowRoot(false);
    tlMain->setEditingEnabled(false);
    tlMain->setEditingHook([this](const kvui::RowRef& r, kvui::Column* c) { return CanEditCell(r.node, c); });
    // The bill line stays open; a selection keeps to one level.
    tlMain->setCollapsingHook([](kvui::TreeNode* node) { return node && node->level() > 0; });
    // Keeps every selected node at the first selected node's level, so a selection without the
    // root holds only children.
    tlMain->setCanSelectHook([this](kvui::TreeNode* node) {
        const QList<kvui::TreeNode*> selected = tlMain->selectedNodes();
        return !node || selected.isEmpty() || selected.first()->level() == node->level();
    });
    connect(tlMain, &kvui::BandedView::cellEdited, this, &TMRPDeductFrame::cellEdited);
    ViewComponent = tlMain;

    // The picker settings live as long as the frame and are refilled by AddBills.
    FPickEditProperties = std::make_unique<TPickEditProperties>();
    FPickEditProperties->RefQuery = GlobalADOQuery;
}

TMRPDeductFrame::~TMRPDeductFrame() = default;

kvui::TreeNode* TMRPDeductFrame::billNode() const
{
    return tlMain->topCount() > 0 ? tlMain->topNode(0) : nullptr;
}

QString TMRPDeductFrame::nodeText(kvui::TreeNode* ANode, kvui::Column* AColumn) const
{
    return ANode ? ANode->text(AColumn) : QString();
}

void TMRPDeductFrame::readOptions()
{
    const QString& params = ViewScheme.Params;
    bool ok = false;
    const int scope = ReadViewSchemeParam(params, OptBillScope).trimmed().toInt(&ok);
    // An unparsable or out-of-range scope falls back to 0.
    cboBillScope->setCurrentIndex(ok && scope >= 0 && scope < cboBillScope->count() ? scope : 0);
    chkDiffCustom->setChecked(ReadViewSchemeParam(params, OptDiffCustom).trimmed() == QLatin1String("1"));
    chkShowFilter->setChecked(ReadViewSchemeParam(params, OptShowFilter).trimmed() == QLatin1String("1"));
}

void TMRPDeductFrame::writeOptions()
{
    QString& params = ViewScheme.Params;
    params = WriteViewSchemeParam(params, OptBillScope, QString::number(cboBillScope->currentIndex()));
    params = WriteViewSchemeParam(params, OptDiffCustom, chkDiffCustom->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    params = WriteViewSchemeParam(params, OptShowFilter, chkShowFilter->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMRPDeductFrame::InitializeView(const QString& AViewAsDetailID, const IInfoViewPtr& AMasterView)
{
    TInfoTreeView::InitializeView(AViewAsDetailID, AMasterView);
    readOptions();
}

bool TMRPDeductFrame::QueryClose()
{
    // Options go back into Params before the base class handles closing.
    writeOptions();
    return TInfoTreeView::QueryClose();
}

void TMRPDeductFrame::RefreshData(bool ARebuild)
{
    TInfoTreeView::RefreshData(ARebuild);
    // Data is loaded only when the scheme's SQL has been parsed.
    if (ViewScheme.SQLParsed)
        loadData();
}

void TMRPDeductFrame::fillNode(kvui::TreeNode* ANode, TCustomADODataSet* AData, int AKind)
{
    const auto set = [&](kvui::Column* c, const char* field) { ANode->setValue(c, fieldValue(AData, QLatin1String(field))); };
    ANode->setValue(colBillType, AKind);
    set(colBillNo, "BillNo");
    set(colDate, "NeedDate");
    set(colItmNo, "ItmNo");
    set(colItmName, "ItmName");
    set(colItmSpec, "ItmSpec");
    set(colBomNo, "BomNo");
    set(colCust, "CustName");
    set(colCustPO, "CustPO");
    set(colDept, "DeptName");
    set(colBillDate, "BillDate");
    set(colBillQty, "BillQty");
    set(colExeQty, "ExeQty");
    set(colDedAQty, "DedAQty");
    set(colDedMQty, "DedMQty");
    set(colUnit, "UntName");
    set(colItmID, "ItmID");
    for (int i = 0; i < 10; ++i)
        ANode->setValue(colItmProp[i], fieldValue(AData, QStringLiteral("ItmProp%1").arg(i + 1)));
    set(colOrigTag, "OrigTag");
    set(colGroupType, "MRPGroupType");
    set(colGroupNo, "MRPGroupNo");
    // Columns after the static ones take values from their field names in FColumnFieldNames.
    for (int i = FStaticColumnCount; i < FColumnFieldNames.size(); ++i)
        ANode->setValue(FColumns[i], fieldValue(AData, FColumnFieldNames[i]));
    // DedError becomes the image index; FetchCustomDrawFormat paints cells red when it is above 0.
    ANode->setImageIndex(int(fieldNum(AData, QStringLiteral("DedError"))));
}

void TMRPDeductFrame::loadData()
{
    WaitCursor wait;
    UpdateBracket bracket(tlMain);
    tlMain->clear();
    Modified = false;

    const QString id = ReadDelimitedValue(MasterValues, QStringLiteral("BillID"), CRLF).trimmed();
    // An empty or literal null id becomes "null", and the view stays empty.
    FBillID = id.isEmpty() || id.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QStringLiteral("null") : kvado::SqlUnquoted(id);
    FItemID.clear();
    FItemProps.clear();
    FCustID.clear();
    FOrigTag.clear();
    FHiddenRecords.clear();
    FHiddenAQty = FHiddenMQty = 0;
    if (FBillID == QLatin1String("null"))
        return;
    bool ok = false;
    // The entry becomes 0 when it cannot be parsed; an unparsable type defaults to kind 8.
    FBillEntry = kvado::SqlUnquoted(ReadDelimitedValue(MasterValues, QStringLiteral("BillEntry"), CRLF)).toInt(&ok);
    if (!ok)
        FBillEntry = 0;
    const int type = kvado::SqlUnquoted(ReadDelimitedValue(MasterValues, QStringLiteral("BillType"), CRLF)).toInt(&ok);
    FBillType = ok ? normalKind(type) : 8;

    const Kind& kind = kindOf(FBillType);
    TInfoObjectDef* def = kindDef(kind);
    if (!def || !InfoApplication)
        return;
    const QString p = P(kind);
    // What the save rebuilds, read before the view shows it (a change in
    // between then counts as one when saving).
    FLoadedLine = kvado::RowsSnapshot(
        FormatPositional(QStringLiteral("select %0:sDedAQty, %0:sDedMQty from %1:sExt with(updlock, holdlock) where "
                                        "%0:sID=%2:s and %0:sEntry=%3:s\r"
                                        "select DedIID, DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedManual, "
                                        "DedForQty, DedOrdQty from QZ_MRP_Deduction with(updlock, holdlock) where %4:s order by DedIID"),
                         {p, QLatin1String(kind.table), QuotedStr(FBillID), QString::number(FBillEntry),
                          FBillType == 8 ? FormatPositional(QStringLiteral("DedForID=%0:s and DedForEntry=%1:s"),
                                                            {QuotedStr(FBillID), QString::number(FBillEntry)})
                                         : FormatPositional(QStringLiteral("DedOrdID=%0:s and DedOrdEntry=%1:s and DedOrdType=%2:s"),
                                                            {QuotedStr(FBillID), QString::number(FBillEntry),
                                                             QString::number(FBillType)})}),
        QString());
    // Take runs the snapshot's query; if it fails the snapshot is cleared instead of stopping the
    // load.
    try {
        FLoadedLine.Take(GlobalADOConnection);
    } catch (const Exception&) {
        FLoadedLine.Clear();   // the load below reports the failure
    }

    // The bill line.
    QString itemSelect, itemJoin;
    GetItemPropSelectSQL(itemSelect, itemJoin, def);
    QString fields = lineFields(kind) + itemSelect + ExpandFieldMacros(def, PropList);
    QString filter;
    // Returns the FROM clause and may fill filter, which is ANDed in front of the line's key.
    QString from = InfoApplication->GetInfoObjectDataSourceSQL(def, fields, filter);
    QString sql = QStringLiteral("select ") + fields + QStringLiteral(" from ") + from + QStringLiteral(" where ") +
                  (filter.isEmpty() ? QString() : filter + QStringLiteral(" and ")) +
                  FormatPositional(QStringLiteral("s.%0:sID=%1:s and s.%0:sEntry=%2:s"), {p, QuotedStr(FBillID), QString::number(FBillEntry)});
    if (!ExecSQLText(GlobalADOQuery, sql, true, false, true))
        return;
    // No such line leaves the tree empty.
    if (GlobalADOQuery->Eof()) {
        GlobalADOQuery->Close();
        return;
    }
    TCustomADODataSet* data = GlobalADOQuery;
    FLoadedLine.SetRowName(FormatMessage(QStringLiteral("单据行[%s/%s]的冲销信息"),
                                         {fieldValue(data, QStringLiteral("BillNo")).toString(), FBillEntry}));
    FItemID = fieldValue(data, QStringLiteral("ItmID")).toString();
    FItemProps = fieldValue(data, QStringLiteral("ItmProps")).toString();
    FCustID = fieldValue(data, QStringLiteral("CustID")).toString();
    FOrigTag = fieldValue(data, QStringLiteral("OrigTag")).toString();
    kvui::TreeNode* root = tlMain->addNode();
    fillNode(root, data, FBillType);
    root->setValue(colBillID, FBillID);
    root->setValue(colBillEntry, FBillEntry);
    {
        // For kind 8 with bill 100, executed 20, automatic 30 and manual 10: rest is 40 and max is
        // 80. Any other kind gives rest 60 and max 100.
        const double billQty = fieldNum(data, QStringLiteral("BillQty"));
        const double exeQty = fieldNum(data, QStringLiteral("ExeQty"));
        const double dedA = fieldNum(data, QStringLiteral("DedAQty"));
        const double dedM = fieldNum(data, QStringLiteral("DedMQty"));
        root->setValue(colDedQty, dedA + dedM);
        root->setValue(colOldQty, dedA + dedM);
        if (FBillType == 8) {
            root->setValue(colRestQty, billQty - exeQty - dedA - dedM);
            root->setValue(colMaxQty, billQty - exeQty);
        } else {
            root->setValue(colRestQty, billQty - dedA - dedM);
            root->setValue(colMaxQty, billQty);
        }
    }
    GlobalADOQuery->Close();
    tlMain->setFocusedNode(root);

    // The lines that deduct it, through their deduction records.
    const auto part = [&](const Kind& child, const QString& condition) {
        TInfoObjectDef* childDef = kindDef(child);
        QString childSelect, childJoin;
        GetItemPropSelectSQL(childSelect, childJoin, childDef);
        const QString childFields = recordFields(child) + childSelect + ExpandFieldMacros(childDef, PropList);
        QString childFilter;
        const QString childFrom = InfoApplication->GetInfoObjectDataSourceSQL(childDef, childFields, childFilter);
        // Only the joins from the first " left join " onward are reused: the deduction record is
        // the base table and the kind's table joins in as s. Without such a join no extra tables
        // are added.
        const qsizetype at = childFrom.indexOf(QStringLiteral(" left join "), 0, Qt::CaseInsensitive);
        const QString joins = at < 0 ? QString() : childFrom.mid(at);
        const QString cp = P(child);
        // Links the record to the line through the kind's side of the record.
        const QString on = child.code == 8 ? QStringLiteral("DedForID=s.ForID and DedForEntry=s.ForEntry")
                                           : QStringLiteral("DedOrdID=s.%1ID and DedOrdEntry=s.%1Entry").arg(cp);
        return QStringLiteral("select ") + childFields +
               QStringLiteral(" from QZ_MRP_Deduction as ded with(nolock) left join %1 as s with(nolock) on ")
                   .arg(QLatin1String(child.table)) +
               on + joins + QStringLiteral(" left join QZ_SYS_Users with(nolock) on DedUsrID=UsrID where ") +
               (childFilter.isEmpty() ? QString() : childFilter + QStringLiteral(" and ")) + condition;
    };
    const QString key = QuotedStr(FBillID);
    const QString entry = QString::number(FBillEntry);
    // Only the lines the user's own grids show deduct it in his view. The
    // records hidden are held by their numbers: a save leaves exactly those,
    // even when a line's data (and so whether he may see it) changes meanwhile.
    if (const QString hidden = HiddenDeductionCondition(FBillType == 8, FBillType != 8); !hidden.isEmpty()) {
        const QString line = FBillType == 8
                                 ? FormatPositional(QStringLiteral("DedForID=%0:s and DedForEntry=%1:s"), {key, entry})
                                 : FormatPositional(QStringLiteral("DedOrdID=%0:s and DedOrdEntry=%1:s and DedOrdType=%2:s"),
                                                    {key, entry, QString::number(FBillType)});
        if (!ExecSQLText(GlobalADOQuery,
                         QStringLiteral("select DedIID from QZ_MRP_Deduction with(nolock) where ") + line +
                             QStringLiteral(" and (") + hidden + QStringLiteral(") order by DedIID"),
                         true, false, true))
            return;
        // Collects the ids of the records the condition hides.
        QStringList ids;
        for (; !GlobalADOQuery->Eof(); GlobalADOQuery->Next())
            ids << QString::number(GlobalADOQuery->Fields()->Field(0)->AsLargeInt());
        GlobalADOQuery->Close();
        if (!ids.isEmpty())
            FHiddenRecords = QStringLiteral("DedIID in (") + ids.join(u',') + u')';
    }
    // The shown part excludes exactly the records collected above.
    const QString shown = FHiddenRecords.isEmpty() ? QString() : QStringLiteral(" and not (") + FHiddenRecords + u')';
    if (FBillType == 8) {
        // A kind 8 bill is deducted by records of DedOrdType 2 and 4, read from two kinds and
        // joined by union.
        sql = part(SalesOrder, FormatPositional(QStringLiteral("DedForID=%0:s and DedForEntry=%1:s and DedOrdType=2"), {key, entry}) + shown) +
              QStringLiteral("\runion\r") +
              part(ExportOrder, FormatPositional(QStringLiteral("DedForID=%0:s and DedForEntry=%1:s and DedOrdType=4"), {key, entry}) + shown);
    } else {
        sql = part(Forcast, FormatPositional(QStringLiteral("DedOrdID=%0:s and DedOrdEntry=%1:s and DedOrdType=%2:s"),
                                         {key, entry, QString::number(FBillType)}) +
                   shown);
    }
    // The scheme's sort by the columns' names: both parts of the union name
    // their columns so, whatever expression the definition gives a field.
    QStringList order;
    // Items look like name:direction, e.g. "NeedDate:1|BillNo" gives "[NeedDate] desc, [BillNo]".
    // Names not among the static columns are dropped, and with none left the default order
    // applies.
    for (const QString& item : ReadViewSchemeParam(ViewScheme.Params, QStringLiteral("[Sorts]")).split(u'|', Qt::SkipEmptyParts)) {
        const QString name = item.section(u':', 0, 0).trimmed();
        const qsizetype at = FColumnFieldNames.indexOf(name);
        if (at >= 0 && at < FStaticColumnCount)
            order << u'[' + FColumnFieldNames[at] + u']' + (item.section(u':', 1).startsWith(u'1') ? QStringLiteral(" desc") : QString());
    }
    sql += QStringLiteral(" order by ") + (order.isEmpty() ? QStringLiteral("NeedDate, BillType, BillNo, BillEntry") : order.join(QStringLiteral(", ")));
    if (ExecSQLText(GlobalADOQuery, sql, true, false, true)) {
        for (; !GlobalADOQuery->Eof(); GlobalADOQuery->Next()) {
            data = GlobalADOQuery;
            const int childKind = normalKind(int(fieldNum(data, QStringLiteral("BillType"))));
            kvui::TreeNode* node = tlMain->addNode(root);
            fillNode(node, data, childKind);
            node->setValue(colBillID, fieldValue(data, QStringLiteral("BillID")));
            node->setValue(colBillEntry, fieldValue(data, QStringLiteral("BillEntry")));
            node->setValue(colDedUser, fieldValue(data, QStringLiteral("UsrName")));
            node->setValue(colDedTime, fieldValue(data, QStringLiteral("DedTime")));
            const bool manual = int(fieldNum(data, QStringLiteral("DedManual"))) == 1;
            const double qty = fieldNum(data, QStringLiteral("DedQty"));
            node->setValue(colDedManual, manual);
            node->setValue(colDedQty, qty);
            node->setValue(colOldQty, qty);
            // The record counts toward the line's manual or automatic total according to
            // DedManual.
            const double m = manual ? qty : 0;
            const double a = manual ? 0 : qty;
            const double billQty = fieldNum(data, QStringLiteral("BillQty"));
            const double exeQty = fieldNum(data, QStringLiteral("ExeQty"));
            const double dedA = fieldNum(data, QStringLiteral("DedAQty"));
            const double dedM = fieldNum(data, QStringLiteral("DedMQty"));
            if (childKind == 8) {
                node->setValue(colRestQty, billQty - exeQty - dedA - dedM);
                // Max gives back this record's manual share, e.g. an order line with bill 100 and
                // manual 30 (10 of them this record's) gets max 80 and other-manual 20.
                node->setValue(colMaxQty, billQty - exeQty - dedM + m);
            } else {
                node->setValue(colRestQty, billQty - dedA - dedM);
                node->setValue(colMaxQty, billQty - dedM + m);
            }
            node->setValue(colPreMQty, dedM - m);
            node->setValue(colPreAQty, dedA - a);
            // Loaded manual lines get state -1, which CanEditCell uses to lock their manual box.
            node->setStateIndex(manual ? -1 : 0);
        }
        GlobalADOQuery->Close();
    }
    if (!FHiddenRecords.isEmpty()) {
        // What the hidden lines deduct is what the stored totals hold beyond the lines shown.
        FHiddenAQty = num(root->value(colDedAQty));
        FHiddenMQty = num(root->value(colDedMQty));
        for (kvui::TreeNode* child : root->children())
            (child->value(colDedManual).toBool() ? FHiddenMQty : FHiddenAQty) -= num(child->value(colDedQty));
    }
    root->setExpanded(true);
    // Reset at the end so the freshly loaded tree counts as unmodified.
    Modified = false;
}

// ---- editing ----------------------------------------------------------------

bool TMRPDeductFrame::CanEditCell(kvui::TreeNode* ANode, kvui::Column* AColumn)
{
    // Only children are editable, and only in edit mode.
    if (!GetEditMode() || !ANode || ANode->level() != 1)
        return false;
    if (AColumn == colDedManual)
        return ANode->stateIndex() == 0;
    // Quantity is editable only on manual lines.
    if (AColumn == colDedQty)
        return ANode->value(colDedManual).toBool();
    return false;
}

void TMRPDeductFrame::focusCell(kvui::TreeNode* ANode, kvui::Column* AColumn)
{
    if (!ANode)
        return;
    tlMain->setFocusedNode(ANode);
    tlMain->setFocusedColumn(AColumn);
}

void TMRPDeductFrame::cellEdited(int ARow, kvui::Column* AColumn, const QVariant& AOldValue, const QVariant& ANewValue)
{
    kvui::TreeNode* node = tlMain->nodeAtRow(ARow);
    if (!node || node->level() != 1)
        return;
    FOldValue = AOldValue;
    if (AColumn == colDedQty) {
        double q = num(ANewValue);
        // The negated test also turns NaN into 0.
        if (!(q > 0))
            q = 0;
        node->setValue(colDedQty, q);
        RecalcTotals(node);
        Modified = true;
    } else if (AColumn == colDedManual) {
        // Unticking manual restores the loaded quantity; ticking it moves the focus to the
        // quantity.
        if (!ANewValue.toBool())
            node->setValue(colDedQty, node->value(colOldQty));
        else
            focusCell(node, colDedQty);
        RecalcTotals(node);
        Modified = true;
    }
}

void TMRPDeductFrame::RecalcLine(kvui::TreeNode* ANode)
{
    if (!ANode || ANode->level() != 1)
        return;
    // Rebuilds the line's totals from its other-record totals plus this quantity, counted as
    // manual or automatic.
    const double preM = num(ANode->value(colPreMQty));
    const double preA = num(ANode->value(colPreAQty));
    double q = num(ANode->value(colDedQty));
    double dedM = preM;
    double dedA = preA;
    if (!ANode->value(colDedManual).toBool()) {
        dedA = preA + q;
    } else {
        dedM = preM + q;
        const double maxQty = num(ANode->value(colMaxQty));
        // The cap only sets how much room remains for automatic deductions; dedM keeps the typed
        // quantity. For example, max 60, q 50 and preA 20 give dedA 10; q 70 is capped to 60 and
        // gives dedA 0.
        q = std::min(q, maxQty);
        // The line's other automatic deductions shrink to make room.
        if (maxQty - q < dedA)
            dedA = maxQty - q;
    }
    ANode->setValue(colDedMQty, dedM);
    ANode->setValue(colDedAQty, dedA);
    // As in loadData, kind 8 lines also subtract the executed quantity.
    double rest = num(ANode->value(colBillQty)) - dedM - dedA;
    if (normalKind(ANode->value(colBillType).toInt()) == 8)
        rest -= num(ANode->value(colExeQty));
    ANode->setValue(colRestQty, rest);
}

void TMRPDeductFrame::RecalcTotals(kvui::TreeNode* ANode)
{
    kvui::TreeNode* root = billNode();
    if (!root)
        return;
    if (ANode && ANode->level() == 1)
        RecalcLine(ANode);
    // Without a line every line is brought up to date, so that lines just
    // added carry the room they take from automatic deductions.
    const bool all = !ANode || ANode->level() == 0;
    // Totals start from the hidden records, so lines the user cannot see still count.
    double m = FHiddenMQty;
    double a = FHiddenAQty;
    for (kvui::TreeNode* child : root->children()) {
        if (all)
            RecalcLine(child);
        const double q = num(child->value(colDedQty));
        if (child->value(colDedManual).toBool())
            m += q;
        else
            a += q;
    }
    root->setValue(colDedMQty, m);
    root->setValue(colDedAQty, a);
    root->setValue(colDedQty, m + a);
    double rest = num(root->value(colBillQty)) - m - a;
    if (FBillType == 8)
        rest -= num(root->value(colExeQty));
    root->setValue(colRestQty, rest);
}

void TMRPDeductFrame::DeleteSelectedLines()
{
    // OK/Cancel box with Cancel as the default button.
    if (ShowQuestion(UCommonText::ConfirmDelete, int(kvos::MB_OKCANCEL | kvos::MB_DEFBUTTON2)) != kvos::IDOK)
        return;
    UpdateBracket bracket(tlMain);
    for (kvui::TreeNode* node : tlMain->selectedNodes())
        if (node->level() == 1)
            tlMain->deleteNode(node);
    RecalcTotals(nullptr);
    Modified = true;
}

void TMRPDeductFrame::SetDeductEditMode(bool AValue)
{
    {
        UpdateBracket bracket(tlMain);
        SetEditMode(AValue);
        Modified = false;
        // Entering edit mode drops any sort and makes the key and edit columns visible.
        if (AValue) {
            tlMain->clearSorting();
            for (kvui::Column* c : {colBillNo, colItmNo, colDedManual, colDedQty})
                c->setVisible(true);
        }
        tlMain->setEditingEnabled(AValue);
        colDedManual->setEditable(AValue);
        colDedQty->setEditable(AValue);
        // Sorting by a header click would reorder the lines being edited.
        tlMain->setSortingEnabled(!AValue);
    }
    // The options panel shows only while editing.
    gbxOptions->setVisible(AValue);
    if (!AValue) {
        // Leaving edit mode refreshes the master while keeping its position, ignoring any error,
        // then reloads this view.
        if (MasterView) {
            try {
                const QString position = MasterView->GetViewPosition();
                MasterView->RefreshData(false);
                MasterView->SetViewPosition(position);
            } catch (...) {
                // the master shows what it showed
            }
        }
        RefreshData(false);
    }
}

// ---- candidates ---------------------------------------------------------------

bool TMRPDeductFrame::BuildCandidateSQL(int AKind, QString& ASQL)
{
    ASQL.clear();
    // FCustomerCondition is set again only when a customer restriction applies, so AddBills knows
    // whether it can be stripped.
    FCustomerCondition.clear();
    const Kind& kind = kindOf(AKind);
    TInfoObjectDef* def = kindDef(kind);
    if (!def || !InfoApplication)
        return false;
    const QString objectID = QLatin1String(kind.objectID);
    QString condition;
    // Cancelling the filter dialog cancels the pick; the chosen filter code is stored in Params
    // under the bracketed object id.
    if (chkShowFilter->isChecked()) {
        const QString item = u'[' + objectID + u']';
        QString code = ReadViewSchemeParam(ViewScheme.Params, item);
        QString text;
        if (!InfoApplication->ShowFilterDlg(def, text, code, GlobalADOQuery, QString(), false))
            return false;
        ViewScheme.Params = WriteViewSchemeParam(ViewScheme.Params, item, code);
        const QString filterSQL = InfoApplication->TranslateFilterCodeToSQL(def, code, GlobalADOQuery).trimmed();
        if (!filterSQL.isEmpty())
            condition = u'(' + filterSQL + QStringLiteral(") and ");
    }

    // The select list is built once per kind for the frame's life; conditions are rebuilt on every
    // call.
    QString& cached = AKind == 8 ? FForcastSQL : AKind == 2 ? FSOSQL : FSISQL;
    if (cached.isEmpty()) {
        QString select = candidateFields(kind) + ExpandFieldMacros(def, CandidatePropList);
        for (const char* field : {"ItmProp1", "ItmProp2", "ItmProp3", "ItmProp4", "ItmProp5", "ItmProp6", "ItmProp7",
                                  "ItmProp8", "ItmProp9", "ItmProp10", "OrigTag", "MRPGroupType", "MRPGroupNo"}) {
            QString item;
            if (BuildFieldValueCaseSQL(objectID, QLatin1String(field), item) && !item.isEmpty()) {
                if (item.endsWith(u','))
                    item.chop(1);
                select += QStringLiteral(", ") + item;
            }
        }
        cached = select;
    }
    QString refered;
    for (const TInfoDataSourceDef& source : def->DataSources)
        refered += source.ID + QStringLiteral(".*,");

    const QString p = P(kind);
    const QString billID = QuotedStr(FBillID);
    QString joins = QStringLiteral(" left join QZ_Base_Employee as mte with(nolock) on mt.ItmPlannerID=mte.EmpID");
    if (AKind == 8) {
        // ded joins only this bill's own record with the candidate, so DedManual and DedForQty
        // below refer to it and are null when there is none.
        joins += FormatPositional(QStringLiteral(" left join QZ_MRP_Deduction as ded with(nolock) on DedOrdID=%0:s and "
                                                 "DedOrdEntry=%1:s and DedOrdType=%2:s and s.ForID=DedForID and "
                                                 "s.ForEntry=DedForEntry"),
                                  {billID, QString::number(FBillEntry), QString::number(FBillType)});
        // Forecast lines without a customer are always offered.
        if (!chkDiffCustom->isChecked()) {
            FCustomerCondition = FormatPositional(QStringLiteral("(s.ForCustID is null or s.ForCustID='' or s.ForCustID=%0:s) and "),
                                                  {QuotedStr(FCustID)});
            condition += FCustomerCondition;
        }
        // With a tag on the bill, lines with no tag or the same tag are offered; without one, only
        // lines with no tag.
        if (def->GetFieldDef(QStringLiteral("OrigTag"))) {
            if (!FOrigTag.isEmpty())
                condition += FormatPositional(ExpandFieldMacros(def, QStringLiteral("isnull($$OrigTag$$, '') in ('', %0:s) and ")),
                                              {QuotedStr(FOrigTag)});
            else
                condition += ExpandFieldMacros(def, QStringLiteral("isnull($$OrigTag$$, '')='' and "));
        }
    } else {
        joins += FormatPositional(QStringLiteral(" left join QZ_MRP_Deduction as ded with(nolock) on DedForID=%0:s and "
                                                 "DedForEntry=%1:s and s.%2:sID=DedOrdID and s.%2:sEntry=DedOrdEntry and "
                                                 "DedOrdType=%3:s"),
                                  {billID, QString::number(FBillEntry), p, QString::number(AKind)});
        // Order lines are restricted by customer only when the bill line has one.
        if (!FCustID.isEmpty() && !chkDiffCustom->isChecked()) {
            FCustomerCondition = FormatPositional(QStringLiteral("s.%0:sCustID=%1:s and "), {p, QuotedStr(FCustID)});
            condition += FCustomerCondition;
        }
        if (!FOrigTag.isEmpty())
            condition += FormatPositional(ExpandFieldMacros(def, QStringLiteral("isnull($$OrigTag$$, '')=%0:s and ")),
                                          {QuotedStr(FOrigTag)});
    }
    const QString itemID = QuotedStr(FItemID);
    const QString sameItem = FormatPositional(ExpandFieldMacros(def, QStringLiteral("s.%0:sItmID=%1:s and isnull($$ItmProps$$, '')=%2:s")),
                                              {p, itemID, QuotedStr(FItemProps)});
    // Scope 0 matches the same item and properties or a planning link in either direction, scope 1
    // only the same item, and scope 2 adds no item condition.
    switch (cboBillScope->currentIndex()) {
    case 0:
        // The same item with the same properties, or the item the other one plans under.
        if (AKind == 8)
            joins += QStringLiteral(" left join QZ_MRP_ItemSetting as dim with(nolock) on dim.ItmID=%1 and s.ForItmID=dim.ItmPlanItmID")
                         .arg(itemID);
        else
            joins += QStringLiteral(" left join QZ_MRP_ItemSetting as dim with(nolock) on dim.ItmPlanItmID=%1 and s.%2ItmID=dim.ItmID")
                         .arg(itemID, p);
        condition += u'(' + sameItem + QStringLiteral(" or dim.ItmID is not null) and ");
        break;
    case 1:
        condition += sameItem + QStringLiteral(" and ");
        break;
    default:
        break;
    }

    QString where;
    QString order;
    // This bill's own manual quantity is added back, e.g. bill 100, executed 20 and manual 30 (10
    // of it this bill's): 100 > 40, so the line is offered.
    if (AKind == 8) {
        where = QStringLiteral("s.CanMRP<>0 and ") + condition +
                QStringLiteral("s.ForBillQty>isnull(s.ForOkQty,0)+isnull(x.ForDedMQty,0)-(case when DedManual=1 then "
                               "isnull(DedForQty,0) else 0 end)");
        order = QStringLiteral("[#OrigTag] desc, s.ForDelivDate, s.ForNo, s.ForEntry");
    } else {
        QDate need;
        if (kvui::TreeNode* root = billNode()) {
            const QVariant v = root->value(colDate);
            need = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            if (!need.isValid())
                need = StrToDateTime(v.toString()).date();
        }
        // Closed order lines are offered only when due within 180 days before the bill line's need
        // date; without that date, from a fixed early date.
        const QString since = need.isValid() ? need.addDays(-180).toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("19000101");
        where = QStringLiteral("(s.CanMRP<>0 or s.Closed<>0 and s.%1DelivDate>='%2') and ").arg(p, since) + condition +
                QStringLiteral("s.%1ForcastID is null and s.%1BillQty>isnull(x.%1DedMQty,0)-(case when DedManual=1 then "
                               "isnull(DedOrdQty,0) else 0 end)")
                    .arg(p);
        order = QStringLiteral("[#OrigTag], s.Closed, s.%1DelivDate, s.%1No, s.%1Entry").arg(p);
    }
    // Only the lines the user's own grid of the object shows are offered.
    where = RestrictToPermittedRows(def, where, GlobalADOQuery);
    ASQL = InfoApplication->GetInfoObjectSelectSQL(def, cached, where, QString(), refered, QString(), joins).trimmed() +
           QStringLiteral(" order by ") + order;
    return true;
}

void TMRPDeductFrame::AddBills(int AKind)
{
    WaitCursor wait;
    QString sql;
    if (!BuildCandidateSQL(AKind, sql))
        return;
    // An empty list is not opened: the user is told why there is nothing to pick.
    const QString kindName = InfoApplication ? InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), AKind) : QString();
    // A negative count means the query failed.
    const int count = OpenSQLCount(GlobalADOQuery, sql, false, true);
    GlobalADOQuery->Close();
    if (count < 0)
        return;
    if (count == 0) {
        int otherCustomers = 0;
        if (!FCustomerCondition.isEmpty()) {
            // Strips the customer condition text to count the candidates of other customers; qMax
            // turns a failed count into 0.
            otherCustomers = qMax(0, OpenSQLCount(GlobalADOQuery, QString(sql).replace(FCustomerCondition, QString()), false, true));
            GlobalADOQuery->Close();
        }
        // The wait cursor is released before any message or the picker shows.
        wait.release();
        if (otherCustomers > 0)
            ShowInfo(FormatMessage(NoCandidatesOfThisCustomer, {kindName, otherCustomers, kindName}));
        else
            ShowInfo(FormatMessage(NoCandidates, {kindName}));
        return;
    }
    FPickEditProperties->RefQuery = GlobalADOQuery;
    FPickEditProperties->SQL = sql;
    FPickEditProperties->ObjectID = QLatin1String(kindOf(AKind).objectID);
    FPickEditProperties->WhereOrder.clear();
    FPickEditProperties->Caption = InfoApplication ? InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), AKind) : QString();
    FPickEditProperties->TextField = QStringLiteral("单据编号");
    FPickEditProperties->MultiSelect = true;
    // Picked rows come back through AddPickedBills.
    FPickEditProperties->AfterDataPicked = [this](TCustomADODataSet* data, const TBookmarks& rows) { AddPickedBills(data, rows); };
    wait.release();
    try {
        FPickEditProperties->ShowPicker(false);
    } catch (const Exception& e) {
        ShowADOError(e, GlobalADOQuery);
    }
}

void TMRPDeductFrame::AddPickedBills(TCustomADODataSet* ADataSet, const TBookmarks& ASelRecords)
{
    kvui::TreeNode* root = billNode();
    if (!root || !ADataSet)
        return;
    WaitCursor wait;
    UpdateBracket bracket(tlMain);
    const double rootMax = num(root->value(colMaxQty));
    for (int record : ASelRecords) {
        // The bookmarks are zero-based, while SetRecNo counts from 1.
        ADataSet->SetRecNo(record + 1);
        const auto v = [ADataSet](const QString& name) { return fieldValue(ADataSet, name); };
        const int kind = normalKind(v(QStringLiteral("#BillType")).toInt());
        const QString billID = v(QStringLiteral("#BillID")).toString();
        const int entry = v(QStringLiteral("单据行")).toInt();
        kvui::TreeNode* node = nullptr;
        // A line picked again updates its existing child instead of adding a duplicate.
        for (kvui::TreeNode* child : root->children())
            if (normalKind(child->value(colBillType).toInt()) == kind && child->value(colBillID).toString() == billID &&
                child->value(colBillEntry).toInt() == entry) {
                node = child;
                break;
            }
        const double maxQty = num(v(QStringLiteral("本次可冲销数")));
        if (!node) {
            node = tlMain->addNode(root);
            node->setValue(colBillType, kind);
            node->setValue(colBillID, billID);
            node->setValue(colBillEntry, entry);
            node->setValue(colBillNo, v(QStringLiteral("单据编号")));
            node->setValue(colDate, v(QStringLiteral("需求日期")));
            node->setValue(colItmID, v(QStringLiteral("#ItmID")));
            node->setValue(colItmNo, v(QStringLiteral("物料代码")));
            node->setValue(colItmName, v(QStringLiteral("物料名称")));
            node->setValue(colItmSpec, v(QStringLiteral("规格型号")));
            for (int i = 0; i < 10; ++i)
                node->setValue(colItmProp[i], v(QStringLiteral("#ItmProp%1").arg(i + 1)));
            node->setValue(colOrigTag, v(QStringLiteral("#OrigTag")));
            node->setValue(colGroupType, v(QStringLiteral("#MRPGroupType")));
            node->setValue(colGroupNo, v(QStringLiteral("#MRPGroupNo")));
            node->setValue(colBomNo, v(QStringLiteral("BOM单号")));
            node->setValue(colCust, v(QStringLiteral("客户")));
            node->setValue(colCustPO, v(QStringLiteral("客户单号")));
            node->setValue(colDept, v(QStringLiteral("部门")));
            node->setValue(colBillDate, v(QStringLiteral("单据日期")));
            node->setValue(colBillQty, v(QStringLiteral("单据数量")));
            node->setValue(colExeQty, v(QStringLiteral("执行数量")));
            node->setValue(colDedAQty, v(QStringLiteral("自动冲销数")));
            node->setValue(colDedMQty, v(QStringLiteral("手动冲销数")));
            node->setValue(colUnit, v(QStringLiteral("单位")));
            const double billQty = num(v(QStringLiteral("单据数量")));
            const double dedA = num(v(QStringLiteral("自动冲销数")));
            const double dedM = num(v(QStringLiteral("手动冲销数")));
            // ownM is this bill's manual record quantity and ownOld its record quantity of either
            // kind, so ownOld - ownM is the automatic part removed from preA.
            const double ownM = num(v(QStringLiteral("#DedMQty")));
            const double ownOld = num(v(QStringLiteral("本单原冲销数")));
            double rest = billQty - dedA - dedM;
            if (kind == 8)
                rest -= num(v(QStringLiteral("执行数量")));
            node->setValue(colRestQty, rest);
            node->setValue(colPreMQty, dedM - ownM);
            node->setValue(colPreAQty, dedA - (ownOld - ownM));
            // A new line has no loaded record, so its old quantity is 0 and any quantity shows as
            // changed.
            node->setValue(colOldQty, 0.0);
            node->setValue(colMaxQty, maxQty);
        }
        node->setImageIndex(v(QStringLiteral("#DedError")).toInt());
        tlMain->selectNode(node, true);
        node->setValue(colDedManual, true);
        // Every picked line becomes manual with the smaller of its own room and the root's max,
        // e.g. 50 and 80 give 50.
        node->setValue(colDedQty, std::min(maxQty, rootMax));
    }
    root->setExpanded(true);
    // A full pass gives new lines the room they take from automatic deductions.
    RecalcTotals(nullptr);
    Modified = true;
}

// ---- commands -------------------------------------------------------------------

bool TMRPDeductFrame::QueryCommandState(int ACommandIndex, TCommandState& AState)
{
    // Lower indices are the base view's own commands.
    if (ACommandIndex < Commands::FirstAction)
        return TInfoTreeView::QueryCommandState(ACommandIndex, AState);
    // Everything starts disabled; without a bill line it stays so.
    AState = TCommandState();
    kvui::TreeNode* root = billNode();
    if (!root)
        return true;
    const QString id = ViewActions::ActionID(ObjectDef, ACommandIndex);
    const auto is = [&id](const char* name) { return ViewActions::IsAction(id, name); };
    if (is("Update")) {
        // Update is checked while in edit mode.
        AState = GetEditMode() ? TCommandState(csEnabled | csChecked) : TCommandState(csEnabled);
    } else if (is("AddForcast")) {
        AState = FBillType == 8 ? TCommandState(csHidden) : TCommandState(csEnabled);
    } else if (is("AddSO") || is("AddSI")) {
        AState = FBillType != 8 ? TCommandState(csHidden) : TCommandState(csEnabled);
    } else if (is("Delete")) {
        // The selection hook keeps one level, so a selection without the root holds only children.
        if (tlMain->selectedCount() > 0 && !tlMain->isNodeSelected(root))
            AState = csEnabled;
    }
    return true;
}

bool TMRPDeductFrame::ExecCommand(int ACommandIndex)
{
    if (ACommandIndex < Commands::FirstAction)
        return TInfoTreeView::ExecCommand(ACommandIndex);
    if (!billNode())
        return true;
    const QString id = ViewActions::ActionID(ObjectDef, ACommandIndex);
    const auto is = [&id](const char* name) { return ViewActions::IsAction(id, name); };
    if (is("Update")) {
        ViewActions::SwitchEditMode(this, false, [this](bool AEditing) { SetDeductEditMode(AEditing); });
    } else if (is("AddForcast") || is("AddSO") || is("AddSI")) {
        // Adding or deleting enters edit mode first.
        if (!GetEditMode())
            SetDeductEditMode(true);
        // Codes 8, 2 and 4 pick the candidate kind.
        AddBills(is("AddForcast") ? 8 : is("AddSO") ? 2 : 4);
    } else if (is("Delete")) {
        if (!GetEditMode())
            SetDeductEditMode(true);
        DeleteSelectedLines();
    }
    return true;
}

void TMRPDeductFrame::FetchCustomDrawFormat(kvui::TreeNode* ANode, kvui::Column* AColumn, bool ASelected, bool,
                                            QColor& AOutBrush, QFont& AOutFont, QColor& AOutTextColor)
{
    if (!ANode)
        return;
    // The bill line is drawn bold.
    if (ANode->level() == 0)
        AOutFont.setBold(true);
    // Lines with DedError show red item cells, and a red bill-number cell when the number is
    // empty.
    if (ANode->imageIndex() > 0 &&
        (AColumn == colItmNo || AColumn == colItmName || AColumn == colItmSpec ||
         (AColumn == colBillNo && ANode->value(colBillNo).toString().isEmpty())))
        AOutBrush = QColor(255, 0, 0);
    if (ANode->level() == 0) {
        if (AColumn == colDedManual)
            AOutBrush = QApplication::palette().color(QPalette::Button);
        return;
    }
    // Orange marks an automatic total pushed below its other-record value by manual quantities.
    if (AColumn == colDedAQty && num(ANode->value(colDedAQty)) < num(ANode->value(colPreAQty)) - QtyResidue)
        AOutBrush = QColor(255, 128, 0);
    else if (CanEditCell(ANode, AColumn))
        AOutBrush = ASelected ? QColor(192, 192, 0) : QColor(255, 255, 194);
    if (AColumn == colDedQty || AColumn == colRestQty) {
        const double q = num(ANode->value(colDedQty));
        // Red text marks a quantity over the line's max; blue marks one that differs from the
        // loaded quantity.
        if (q > num(ANode->value(colMaxQty)) + QtyResidue)
            AOutTextColor = QColor(255, 0, 0);
        else if (std::fabs(q - num(ANode->value(colOldQty))) > QtyResidue)
            AOutTextColor = QColor(0, 0, 255);
    }
}
