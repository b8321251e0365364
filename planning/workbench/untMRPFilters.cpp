/*
 * Builds and maintains a check-box tree of MRP bill types, reading from and writing back to a
 * delimited settings string. Each bill-type top node has one uncheckable child row that shows its
 * filter text. The inventory node is followed by a stocks node, whose warehouse rows are loaded
 * only on its first expansion. LoadWorkbenchMRPFilters fills the tree through MRPFiltersAddItem,
 * and MRPFiltersSetupTree installs the draw, expand and check hooks. MRPFiltersShowFilter and
 * MRPFiltersSaveSettings write changes back. Two dynamic properties on the tree, one set during
 * loads and one during check handling, stop the check handler from reacting to changes made by
 * code.
 */
#include "untMRPFilters.h"

#include "TreeList.h"
#include "UCommon.h"
#include "untPermittedSource.h"
#include "UDBComm.h"
#include "untApplication.h"
#include "untDllCommon.h"
#include "untInfoObjectDef.h"
#include "untMRP.h"
#include "untMRPDataTypes.h"

#include <QPalette>
#include <memory>

// Caption of a filter row whose stored filter text is empty; drawing compares captions against it
// to choose bold and grey.
const QString TMRPFilterTree::DefaultFilterText = untMRPDataTypes::SDefaultCondition();
const QString TMRPFilterTree::StocksSection = QStringLiteral("[QZ_MRP.Stocks]");

namespace {

// Settings section holding the IDs of unchecked bill types, each followed by a pipe.
const QString kExcludes = QStringLiteral("[Excludes]");
const QString kStocksCaption = untMRPDataTypes::SStocksNode();
const QString kBillTypeClass = QStringLiteral("MrpBillType");
// Property names stored on the tree itself, so each tree carries its own updating and changing
// flags.
const char* const kUpdatingProperty = "MRPFiltersUpdating";
const char* const kChangingProperty = "MRPFiltersChanging";
// Node data of a virtual stock row.
constexpr int kVirtualStock = 1;

// A property that was never set converts to false.
bool flag(const kvui::TreeList* ATree, const char* AName)
{
    return ATree->property(AName).toBool();
}

// Sets a tree flag for the rest of a scope, giving back its former value.
class TFlagScope {
public:
    // Keeps the flag's previous value so that nested scopes restore it instead of clearing it
    // early.
    TFlagScope(kvui::TreeList* ATree, const char* AName)
        : FTree(ATree), FName(AName), FWas(flag(ATree, AName))
    {
        FTree->setProperty(FName, true);
    }
    ~TFlagScope() { FTree->setProperty(FName, FWas); }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    kvui::TreeList* FTree;
    const char* FName;
    bool FWas;
};

kvui::Column* captionColumn(const kvui::TreeList* ATree)
{
    return ATree->column(0);
}

kvui::Column* keyColumn(const kvui::TreeList* ATree)
{
    return ATree->column(1);
}

QString readSection(const QString& AText, const QString& ASection)
{
    return ReadDelimitedValue(AText, ASection, ViewSchemeParamSeparator);
}

QString writeSection(const QString& AText, const QString& ASection, const QString& AValue)
{
    return WriteDelimitedValue(AText, ASection, AValue, ViewSchemeParamSeparator);
}

bool listContains(const QString& AList, const QString& AItem)
{
    return DelimitedListContains(AList, AItem, QStringLiteral("|"));
}

// The state a parent of check boxes shows for its children's states.
Qt::CheckState groupState(const kvui::TreeNode* AParent)
{
    // Counts only fully checked and fully unchecked children; a partially checked child counts as
    // neither. With three children, two checked and one unchecked, neither count reaches three, so
    // the result is PartiallyChecked. With no children both counts equal zero, so the result is
    // Checked.
    int checked = 0;
    int unchecked = 0;
    for (const kvui::TreeNode* child : AParent->children()) {
        if (child->checkState() == Qt::Checked)
            ++checked;
        else if (child->checkState() == Qt::Unchecked)
            ++unchecked;
    }
    if (checked == AParent->childCount())
        return Qt::Checked;
    if (unchecked == AParent->childCount())
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void setChildrenState(kvui::TreeNode* AParent, Qt::CheckState AState)
{
    for (kvui::TreeNode* child : AParent->children())
        child->setCheckState(AState);
}

} // namespace

// Sets the updating flag, which makes MRPFiltersNodeCheckChanged ignore check changes, and
// brackets the work in beginUpdate/endUpdate; the destructor restores the former flag value so
// guards can nest.
TMRPFilterTree::TUpdateGuard::TUpdateGuard(kvui::TreeList* ATree)
    : FTree(ATree), FWas(flag(ATree, kUpdatingProperty))
{
    FTree->setProperty(kUpdatingProperty, true);
    FTree->beginUpdate();
}

TMRPFilterTree::TUpdateGuard::~TUpdateGuard()
{
    FTree->endUpdate();
    FTree->setProperty(kUpdatingProperty, FWas);
}

// The stocks node is identified by being top-level, having image index 0 and carrying the stocks
// section name as node data.
bool TMRPFilterTree::IsStocksNode(const kvui::TreeNode* ANode)
{
    return ANode && !ANode->parent() && ANode->imageIndex() == 0
           && ANode->data().toString() == StocksSection;
}

// MRPFiltersAddItem stores the bill type as the image index, so any top-level node with a positive
// index counts as a bill type; this requires every bill type value to be above zero.
bool TMRPFilterTree::IsBillTypeNode(const kvui::TreeNode* ANode)
{
    return ANode && !ANode->parent() && ANode->imageIndex() > 0;
}

kvui::TreeNode* TMRPFilterTree::StocksNode(const kvui::TreeList* AMRPFilters)
{
    for (kvui::TreeNode* node : AMRPFilters->topNodes())
        if (IsStocksNode(node))
            return node;
    return nullptr;
}

kvui::TreeNode* TMRPFilterTree::InventoryNode(const kvui::TreeList* AMRPFilters)
{
    for (kvui::TreeNode* node : AMRPFilters->topNodes())
        if (IsBillTypeNode(node) && node->imageIndex() == MRPBillTypes::Inventory)
            return node;
    return nullptr;
}

QString TMRPFilterTree::NodeCaption(const kvui::TreeNode* ANode)
{
    // A null node yields an empty string, and NodeKey does the same.
    return ANode ? ANode->value(captionColumn(ANode->tree())).toString() : QString();
}

QString TMRPFilterTree::NodeKey(const kvui::TreeNode* ANode)
{
    return ANode ? ANode->value(keyColumn(ANode->tree())).toString() : QString();
}

// Only rows directly under the stocks node count; MRPFiltersExpanding sets the state index from
// the StkVirtual field.
bool TMRPFilterTree::IsVirtualStock(const kvui::TreeNode* ANode)
{
    return ANode && ANode->parent() && IsStocksNode(ANode->parent()) && ANode->stateIndex() == kVirtualStock;
}

void TMRPFilterTree::MRPFiltersSetupTree(kvui::TreeList* AMRPFilters)
{
    // Bands and columns are added only when missing, so repeated setup keeps them; column 0 holds
    // captions and the hidden column 1 holds the bill type ID or stock ID.
    if (AMRPFilters->bandCount() == 0)
        AMRPFilters->addBand();
    while (AMRPFilters->columnCount() < 2)
        AMRPFilters->addColumn();
    captionColumn(AMRPFilters)->setObjectName(QStringLiteral("colMRPFilter"));
    captionColumn(AMRPFilters)->setEditable(false);
    keyColumn(AMRPFilters)->setObjectName(QStringLiteral("colMRPBillID"));
    keyColumn(AMRPFilters)->setVisible(false);
    keyColumn(AMRPFilters)->setEditable(false);
    // A caption column narrower than 300 is widened to 360; wider columns keep their width.
    if (captionColumn(AMRPFilters)->width() < 300)
        captionColumn(AMRPFilters)->setWidth(360);
    AMRPFilters->setShowHeaders(false);
    AMRPFilters->setShowBandHeaders(false);
    AMRPFilters->setShowIndicator(false);
    AMRPFilters->setShowCheckBoxes(true);
    AMRPFilters->setEditingEnabled(false);
    // The hooks and the check handler capture the tree pointer and call back into the static
    // methods; each call connects the handler again, so call this once per tree.
    AMRPFilters->setCustomDrawHook([AMRPFilters](kvui::CellDraw& cell) { MRPFiltersCustomDrawDataCell(AMRPFilters, cell); });
    AMRPFilters->setExpandingHook([AMRPFilters](kvui::TreeNode* node) { return MRPFiltersExpanding(AMRPFilters, node); });
    QObject::connect(AMRPFilters, &kvui::TreeList::nodeCheckChanged, AMRPFilters,
                     [AMRPFilters](kvui::TreeNode* node) { MRPFiltersNodeCheckChanged(AMRPFilters, node); });
}

void TMRPFilterTree::MRPFiltersAddItem(kvui::TreeList* AMRPFilters, int ABillType, const QString& ABillTypeID,
                                       const QString& ADataFilters)
{
    // The guard keeps the check states set below from reaching the check handler.
    TUpdateGuard guard(AMRPFilters);
    kvui::TreeNode* node = AMRPFilters->addNode();
    node->setImageIndex(ABillType);
    node->setValue(captionColumn(AMRPFilters),
                   InfoApplication ? InfoApplication->GetSystemEnumName(kBillTypeClass, ABillType)
                                   : QStringLiteral("(%1)").arg(ABillType));
    node->setValue(keyColumn(AMRPFilters), ABillTypeID);
    if (ABillType == MRPBillTypes::SalesOrder || ABillType == MRPBillTypes::StockIn || ABillType == MRPBillTypes::Forcast) {
        // Main-demand bill types always take part; their condition still applies.
        node->setCheckState(Qt::Checked);
        node->setEnabled(false);
    } else {
        // Other bill types start checked unless their ID is listed in the pipe-separated
        // [Excludes] section.
        node->setCheckState(listContains(readSection(ADataFilters, kExcludes), ABillTypeID) ? Qt::Unchecked : Qt::Checked);
    }

    // Every bill-type node gets one child, the filter row, which MRPFiltersShowFilter and drawing
    // reach as child(0).
    kvui::TreeNode* filterRow = node->addChild();
    filterRow->setImageIndex(ABillType);
    filterRow->setCheckable(false);
    // Filter text is stored hex-coded under the braced ID section, such as {QZ_MRP.MO}; the
    // bracketed [ID] section holds the filter code.
    const QString text = HexCodesToStr(readSection(ADataFilters, u'{' + ABillTypeID + u'}'));
    filterRow->setValue(captionColumn(AMRPFilters), text.isEmpty() ? DefaultFilterText : text);

    if (ABillType != MRPBillTypes::Inventory)
        return;
    // The stocks follow the inventory node unless some were chosen one by one.
    const QString stocks = readSection(ADataFilters, StocksSection);
    kvui::TreeNode* stocksNode = AMRPFilters->addNode();
    stocksNode->setImageIndex(0);
    stocksNode->setData(StocksSection);
    stocksNode->setValue(captionColumn(AMRPFilters), kStocksCaption);
    // The stored list of chosen stock IDs waits in the hidden key column until the rows are loaded
    // on expansion.
    stocksNode->setValue(keyColumn(AMRPFilters), stocks);
    // An empty list means the stocks follow the inventory check; a stored list shows as partially
    // checked until the rows are loaded and counted.
    stocksNode->setCheckState(stocks.isEmpty() ? node->checkState() : Qt::PartiallyChecked);
    // Makes the node expandable before it has children, so the expansion hook gets the chance to
    // load them.
    stocksNode->setHasChildren(true);
}

bool TMRPFilterTree::MRPFiltersShowFilter(kvui::TreeList* AMRPFilters, QString& ASettings, bool AReadOnly)
{
    kvui::TreeNode* node = AMRPFilters->focusedNode();
    // Nodes with an image index of zero or less, such as the stocks node, are rejected; a filter
    // row is redirected to its bill-type parent.
    if (!node || node->imageIndex() <= 0)
        return false;
    if (node->parent())
        node = node->parent();
    if (!IsBillTypeNode(node))
        return false;
    AMRPFilters->expandNode(node);

    const QString id = NodeKey(node);
    TInfoObjectDef* def = InfoApplication ? InfoApplication->GetInfoObjectDef(id) : nullptr;
    QString code = readSection(ASettings, u'[' + id + u']');
    QString text = HexCodesToStr(readSection(ASettings, u'{' + id + u'}'));
    // Returns false when there is no application or the dialog is cancelled. In read-only mode it
    // also returns false after the dialog, so the caller never saves.
    if (!InfoApplication || !InfoApplication->ShowFilterDlg(def, text, code, GlobalADOQuery, QString(), AReadOnly))
        return false;
    if (AReadOnly)
        return false;

    ASettings = writeSection(ASettings, u'{' + id + u'}', StrToHexCodes(text));
    // Clearing the text also clears the code, so an emptied filter leaves both sections empty.
    if (text.isEmpty())
        code.clear();
    ASettings = writeSection(ASettings, u'[' + id + u']', code);
    // Setting a filter also checks its bill type.
    node->setCheckState(Qt::Checked);
    if (kvui::TreeNode* filterRow = node->child(0))
        filterRow->setValue(captionColumn(AMRPFilters), text.isEmpty() ? DefaultFilterText : text);
    AMRPFilters->viewport()->update();
    // True tells the caller that ASettings changed.
    return true;
}

void TMRPFilterTree::MRPFiltersSaveSettings(kvui::TreeList* AMRPFilters, QString& ASettings)
{
    const QList<kvui::TreeNode*> top = AMRPFilters->topNodes();
    QString excludes;
    // Skips the last top node, taking it to be the stocks node that LoadWorkbenchMRPFilters adds
    // last. For example, unchecked nodes keyed QZ_MRP.MO and QZ_MRP.PO give
    // "QZ_MRP.MO|QZ_MRP.PO|". The disabled main-demand nodes stay checked, so they are never
    // listed.
    for (int i = 0; i + 1 < top.size(); ++i)
        if (top[i]->checkState() == Qt::Unchecked)
            excludes += NodeKey(top[i]) + u'|';
    ASettings = writeSection(ASettings, kExcludes, excludes);

    kvui::TreeNode* last = top.isEmpty() ? nullptr : top.last();
    // A missing stocks node, or one that is fully checked or unchecked, means the stocks follow
    // the inventory node; this is stored as an empty section.
    if (!last || last->checkState() != Qt::PartiallyChecked) {
        ASettings = writeSection(ASettings, StocksSection, QString());
        return;
    }
    if (last->childCount() == 0)
        return; // the stocks were never shown: the stored choice stands
    QString stocks;
    // Only checked rows are listed, each followed by a pipe.
    for (kvui::TreeNode* stock : last->children())
        if (stock->checkState() == Qt::Checked)
            stocks += NodeKey(stock) + u'|';
    ASettings = writeSection(ASettings, StocksSection, stocks);
}

void TMRPFilterTree::MRPFiltersSetEditable(kvui::TreeList* AMRPFilters, bool AEditable)
{
    for (kvui::TreeNode* node : AMRPFilters->topNodes()) {
        const int type = node->imageIndex();
        // Main-demand nodes stay disabled whatever AEditable says; the stocks node is not a bill
        // type, so it follows AEditable like the rest.
        const bool mainDemand = IsBillTypeNode(node)
                                && (type == MRPBillTypes::SalesOrder || type == MRPBillTypes::StockIn
                                    || type == MRPBillTypes::Forcast);
        node->setEnabled(!mainDemand && AEditable);
        if (IsStocksNode(node))
            for (kvui::TreeNode* stock : node->children())
                stock->setEnabled(AEditable);
    }
}

void TMRPFilterTree::LoadWorkbenchMRPFilters(kvui::TreeList* AMRPFilters, int APlanSource, const QString& ADataFilters)
{
    TUpdateGuard guard(AMRPFilters);
    // Clearing and rebuilding inside the guard triggers no check handling.
    AMRPFilters->clear();
    // A type counts as listed only when the application exists and has a system enum value for it.
    auto listed = [](int type) { return InfoApplication && InfoApplication->SystemEnumExists(kBillTypeClass, type); };
    // Plan source 0 adds both forecast and order nodes, 2 only forecasts and 1 only orders; any
    // other value adds no main-demand node.
    if (APlanSource == 0 || APlanSource == 2)
        MRPFiltersAddItem(AMRPFilters, MRPBillTypes::Forcast, QStringLiteral("QZ_MRP.Forcast"), ADataFilters);
    if (APlanSource == 0 || APlanSource == 1) {
        MRPFiltersAddItem(AMRPFilters, MRPBillTypes::SalesOrder, QStringLiteral("QZ_MRP.SO"), ADataFilters);
        if (listed(MRPBillTypes::StockIn))
            MRPFiltersAddItem(AMRPFilters, MRPBillTypes::StockIn, QStringLiteral("QZ_MRP.SI"), ADataFilters);
    }
    struct Supply {
        int Type;
        const char* ID;
        bool OnlyWhenListed;
    };
    // Supply bill types in display order; an entry with OnlyWhenListed set appears only when the
    // enum has that type.
    static const Supply kSupplies[] = {
        {34, "QZ_MRP.MR", true}, {22, "QZ_MRP.MO", false}, {80, "QZ_MRP.MOScrap", true},
        {36, "QZ_MRP.OR", true}, {24, "QZ_MRP.OO", false}, {38, "QZ_MRP.PR", false},
        {26, "QZ_MRP.PO", false}, {28, "QZ_MRP.PI", true},
    };
    for (const Supply& s : kSupplies)
        if (!s.OnlyWhenListed || listed(s.Type))
            MRPFiltersAddItem(AMRPFilters, s.Type, QString::fromLatin1(s.ID), ADataFilters);
    // Inventory goes last, so it and its stocks node end the list, as MRPFiltersSaveSettings
    // expects.
    MRPFiltersAddItem(AMRPFilters, MRPBillTypes::Inventory, QStringLiteral("QZ_MRP.Inventory"), ADataFilters);
    if (AMRPFilters->topCount() > 0)
        AMRPFilters->setFocusedNode(AMRPFilters->topNode(0));
}

void TMRPFilterTree::MRPFiltersCustomDrawDataCell(kvui::TreeList* AMRPFilters, kvui::CellDraw& ACell)
{
    kvui::TreeNode* node = ACell.row.node;
    if (!node)
        return;
    bool bold = false;
    bool grey = false;
    // A bill-type node is bold when its filter row shows a set filter; the stocks node is bold
    // when the inventory node is fully checked.
    if (!node->parent()) {
        if (IsBillTypeNode(node))
            bold = node->childCount() > 0 && NodeCaption(node->child(0)) != DefaultFilterText;
        else if (IsStocksNode(node)) {
            kvui::TreeNode* inventory = InventoryNode(AMRPFilters);
            bold = inventory && inventory->checkState() == Qt::Checked;
        }
    } else {
        // Filter rows that still show the default text, and virtual stock rows, are drawn grey.
        grey = (IsBillTypeNode(node->parent()) && NodeCaption(node) == DefaultFilterText) || IsVirtualStock(node);
    }
    if (bold)
        ACell.font.setBold(true);
    // Grey is skipped on selected cells, which keep the selection's text colour.
    if (grey && !ACell.selected)
        ACell.textColor = AMRPFilters->palette().color(QPalette::Disabled, QPalette::Text);
}

void TMRPFilterTree::MRPFiltersNodeCheckChanged(kvui::TreeList* AMRPFilters, kvui::TreeNode* ANode)
{
    // Returns at once while a load guard is active or while this handler is already running, so
    // check changes made here or during loading are not handled again.
    if (!ANode || flag(AMRPFilters, kUpdatingProperty) || flag(AMRPFilters, kChangingProperty))
        return;
    // Sets the changing flag for the rest of the method and restores it on every return.
    TFlagScope changing(AMRPFilters, kChangingProperty);
    kvui::TreeNode* inventory = InventoryNode(AMRPFilters);
    kvui::TreeNode* stocks = StocksNode(AMRPFilters);

    // The stocks node and its rows form a check group.
    kvui::TreeNode* stocksChanged = nullptr;
    // Checking or unchecking the stocks node pushes that state to every stock row; a partial state
    // leaves the rows as they are.
    if (ANode == stocks) {
        if (ANode->checkState() != Qt::PartiallyChecked)
            setChildrenState(ANode, ANode->checkState());
        stocksChanged = ANode;
    } else if (ANode->parent() && ANode->parent() == stocks) {
        // The stocks node takes the group state of its rows and counts as changed only if that
        // state differs. Checking any single stock also checks the inventory node.
        const Qt::CheckState before = stocks->checkState();
        stocks->setCheckState(groupState(stocks));
        if (stocks->checkState() != before)
            stocksChanged = stocks;
        if (ANode->checkState() == Qt::Checked && inventory)
            inventory->setCheckState(Qt::Checked);
    } else if (ANode == inventory && stocks) {
        // Unless stocks were chosen one by one, the stocks node and its rows follow the inventory
        // check. This branch returns before the step below, so inventory is not reset from the
        // stocks.
        if (stocks->checkState() != Qt::PartiallyChecked) {
            stocks->setCheckState(inventory->checkState());
            setChildrenState(stocks, inventory->checkState());
        }
        AMRPFilters->viewport()->update();
        return;
    }
    if (stocksChanged && stocksChanged->checkState() != Qt::PartiallyChecked) {
        // Checked or unchecked as a whole: the stocks follow the inventory node again.
        if (inventory)
            inventory->setCheckState(stocksChanged->checkState());
        // Clearing the stored list makes saving treat the stocks as following inventory. For
        // example, with two of three rows checked, checking the third makes the group Checked, so
        // inventory is checked and the list is cleared.
        stocksChanged->setValue(keyColumn(AMRPFilters), QString());
    }
    AMRPFilters->viewport()->update();
}

bool TMRPFilterTree::MRPFiltersExpanding(kvui::TreeList* AMRPFilters, kvui::TreeNode* ANode)
{
    // Returns true on every path, so expansion always goes ahead; only the stocks node's first
    // expansion loads rows.
    if (!IsStocksNode(ANode) || ANode->childCount() > 0)
        return true;
    // The query is owned here and freed on every return.
    std::unique_ptr<TADOQuery> query(NewPluginQuery());
    // Only the warehouses the user's own grid of them shows are offered.
    if (!ExecSQLText(query.get(),
                     RestrictSourceToPermittedRows(
                         QStringLiteral("select * from QZ_Base_Stock with(nolock) where StkDisabled=0 order by StkNo"), query.get())
                         .SQL,
                     true, false, true))
        return true; // shown as empty; tried again at the next expansion
    kvui::TreeNode* inventory = InventoryNode(AMRPFilters);
    const bool inventoryChecked = inventory && inventory->checkState() == Qt::Checked;
    const QString stored = NodeKey(ANode);
    {
        TUpdateGuard guard(AMRPFilters);
        for (; !query->Eof(); query->Next()) {
            // IDs are trimmed so they match the keys stored in the settings list.
            const QString id = query->FieldByName(QStringLiteral("StkID"))->AsString().trimmed();
            kvui::TreeNode* stock = ANode->addChild();
            // Rows take the stocks node's enabled state, matching MRPFiltersSetEditable.
            stock->setEnabled(ANode->isEnabled());
            stock->setValue(captionColumn(AMRPFilters), query->FieldByName(QStringLiteral("StkNo"))->AsString().trimmed()
                                                            + QStringLiteral(" - ")
                                                            + query->FieldByName(QStringLiteral("StkName"))->AsString().trimmed());
            stock->setValue(keyColumn(AMRPFilters), id);
            stock->setStateIndex(query->FieldByName(QStringLiteral("StkVirtual"))->AsBoolean() ? kVirtualStock : 0);
            // A row starts checked when inventory is checked and no list is stored, or when its ID
            // is in the stored list; with a list stored, the inventory check alone checks nothing.
            const bool checked = (inventoryChecked && stored.isEmpty()) || listContains(stored, id);
            stock->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
        // Runs inside the guard, so setting the group state does not reach the handler. A stored
        // list naming one of four warehouses gives PartiallyChecked, and an empty list under a
        // checked inventory gives Checked.
        if (ANode->childCount() > 0)
            ANode->setCheckState(groupState(ANode));
    }
    return true;
}
