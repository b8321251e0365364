/*
 * Holds a filter as a tree of FilterNode groups and criteria, and turns it into a versioned binary
 * blob, a SQL-style condition with quoted literals, or readable Chinese text; it also parses typed
 * values from edited text. FilterControl shows that tree in a QTreeWidget, and each item carries a
 * raw pointer to its node. Row combos and editors write straight into their node and emit
 * criteriaChanged. Structural edits go through changed(), which rebuilds every row. Edits from a
 * row's own combo are deferred through changedLater, because the rebuild deletes that combo.
 * beginUpdate/endUpdate pairs hold rebuilds back until the outermost end.
 */
#include "FilterControl.h"

#include "Editors.h"

#include <QBuffer>
#include <QComboBox>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIODevice>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>

namespace kvui {

namespace {

// save writes this value and StreamVersion ahead of the tree, and load rejects a blob whose first
// six bytes differ.
constexpr quint32 StreamMagic = 0x4B564643; // "KVFC"
constexpr quint16 StreamVersion = 1;
// Bounds readNode's recursion, so a deeply nested blob fails to load instead of exhausting the
// stack.
constexpr int MaxDepth = 64;
// Separates the values of an InList or NotInList edit, both when they are joined for display and
// when typed text is split.
constexpr QChar ListSeparator = u';';

// The order of the entries in each row's operator combo.
const FilterOperator AllOperators[] = {
    FilterOperator::Equal, FilterOperator::NotEqual, FilterOperator::Less, FilterOperator::Greater,
    FilterOperator::LessEqual, FilterOperator::GreaterEqual, FilterOperator::Like, FilterOperator::NotLike,
    FilterOperator::Between, FilterOperator::NotBetween, FilterOperator::InList, FilterOperator::NotInList,
    FilterOperator::IsEmpty, FilterOperator::IsNotEmpty,
};

// Accepts every value from 0 up to the value of IsNotEmpty; anything above makes readNode fail.
bool validOperator(quint8 op) { return op <= quint8(FilterOperator::IsNotEmpty); }

// Writes in pre-order: the group flag first, then either the operator, negation, child count and
// each child, or the field name, operator and values. readNode must read exactly this order.
void writeNode(QDataStream& out, const FilterNode& node)
{
    out << node.isGroup;
    if (node.isGroup) {
        out << quint8(node.boolOperator) << node.negated << quint32(node.children.size());
        for (const auto& child : node.children)
            writeNode(out, *child);
    } else {
        out << node.fieldName << quint8(node.op) << node.values;
    }
}

// Fills node from the stream and fails on a bad status, an unknown operator, more than 100000
// children or nesting deeper than MaxDepth. On failure the node may be half filled, so callers
// discard it.
bool readNode(QDataStream& in, FilterNode& node, int depth)
{
    if (depth > MaxDepth)
        return false;
    in >> node.isGroup;
    if (node.isGroup) {
        quint8 boolOp = 0;
        quint32 count = 0;
        in >> boolOp >> node.negated >> count;
        if (in.status() != QDataStream::Ok || boolOp > quint8(FilterBoolOperator::Or) || count > 100000)
            return false;
        node.boolOperator = FilterBoolOperator(boolOp);
        for (quint32 i = 0; i < count; ++i) {
            auto child = std::make_unique<FilterNode>();
            if (!readNode(in, *child, depth + 1))
                return false;
            node.children.push_back(std::move(child));
        }
    } else {
        quint8 op = 0;
        in >> node.fieldName >> op >> node.values;
        if (in.status() != QDataStream::Ok || !validOperator(op))
            return false;
        node.op = FilterOperator(op);
    }
    return in.status() == QDataStream::Ok;
}

// A criterion always counts; a group counts only if some descendant is a criterion. Empty groups
// are therefore skipped in the texts and make isEmpty true.
bool hasCriterion(const FilterNode& node)
{
    if (!node.isGroup)
        return true;
    for (const auto& child : node.children)
        if (hasCriterion(*child))
            return true;
    return false;
}

// A missing value becomes an invalid QVariant, so a Between with one value writes 'x' AND NULL.
QVariant valueAt(const FilterNode& node, int index)
{
    return index < node.values.size() ? node.values.at(index) : QVariant();
}

// A missing first value turns Equal and Like into IS NULL and NotEqual and NotLike into IS NOT
// NULL. The other comparisons write the literal NULL. An empty list gives IN (NULL). Like uses the
// value as given, adding no wildcards.
QString criterionExpression(const FilterNode& node, const QString& dateFormat)
{
    const QString& f = node.fieldName;
    auto lit = [&](int i) { return FilterLiteral(valueAt(node, i), dateFormat); };
    const bool missing = FilterValueIsNull(valueAt(node, 0));
    switch (node.op) {
    case FilterOperator::Equal:
        return missing ? f + QStringLiteral(" IS NULL") : f + QStringLiteral(" = ") + lit(0);
    case FilterOperator::NotEqual:
        return missing ? f + QStringLiteral(" IS NOT NULL") : f + QStringLiteral(" <> ") + lit(0);
    case FilterOperator::Less: return f + QStringLiteral(" < ") + lit(0);
    case FilterOperator::Greater: return f + QStringLiteral(" > ") + lit(0);
    case FilterOperator::LessEqual: return f + QStringLiteral(" <= ") + lit(0);
    case FilterOperator::GreaterEqual: return f + QStringLiteral(" >= ") + lit(0);
    case FilterOperator::Like:
        return missing ? f + QStringLiteral(" IS NULL") : f + QStringLiteral(" LIKE ") + lit(0);
    case FilterOperator::NotLike:
        return missing ? f + QStringLiteral(" IS NOT NULL") : f + QStringLiteral(" NOT LIKE ") + lit(0);
    case FilterOperator::Between:
        return f + QStringLiteral(" BETWEEN ") + lit(0) + QStringLiteral(" AND ") + lit(1);
    case FilterOperator::NotBetween:
        return f + QStringLiteral(" NOT BETWEEN ") + lit(0) + QStringLiteral(" AND ") + lit(1);
    case FilterOperator::InList:
    case FilterOperator::NotInList: {
        QStringList parts;
        for (const QVariant& v : node.values)
            parts << FilterLiteral(v, dateFormat);
        if (parts.isEmpty())
            parts << QStringLiteral("NULL");
        return f + (node.op == FilterOperator::InList ? QStringLiteral(" IN (") : QStringLiteral(" NOT IN ("))
            + parts.join(QStringLiteral(", ")) + u')';
    }
    case FilterOperator::IsEmpty: return f + QStringLiteral(" IS NULL");
    case FilterOperator::IsNotEmpty: return f + QStringLiteral(" IS NOT NULL");
    }
    return QString();
}

// Wraps each contributing child in parentheses and joins them with AND or OR. For example, two
// criteria under And give (A = '1') AND (B > '2'). NOT (...) is added only when the text is
// non-empty, so a negated empty group stays empty.
QString groupExpression(const FilterNode& group, const QString& dateFormat)
{
    QStringList parts;
    for (const auto& child : group.children) {
        if (!hasCriterion(*child))
            continue;
        parts << u'(' + (child->isGroup ? groupExpression(*child, dateFormat) : criterionExpression(*child, dateFormat))
                + u')';
    }
    QString text = parts.join(group.boolOperator == FilterBoolOperator::Or ? QStringLiteral(" OR ")
                                                                            : QStringLiteral(" AND "));
    if (group.negated && !text.isEmpty())
        text = QStringLiteral("NOT (") + text + u')';
    return text;
}

// Null values show as 空. A value matching a choice by equality or by string form shows that
// choice's caption. Doubles keep 15 significant digits, and a datetime at midnight shows only its
// date.
QString displayValue(const QVariant& value, const FilterItem* item, const QString& dateFormat)
{
    if (FilterValueIsNull(value))
        return QStringLiteral("空");
    if (item)
        for (const auto& choice : item->choices)
            if (choice.first == value || choice.first.toString() == value.toString())
                return choice.second;
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(dateFormat);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(dateFormat)
                                        : dt.toString(dateFormat + QStringLiteral(" hh:mm:ss"));
    }
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString();
    }
}

// Finds the field's item case-insensitively and shows its caption, falling back to the raw field
// name. The number of values comes from the operator: two are joined with 和, and lists go in
// parentheses.
QString criterionReadable(const FilterNode& node, const QList<FilterItem>& items, const QString& dateFormat)
{
    const FilterItem* item = nullptr;
    for (const FilterItem& candidate : items)
        if (candidate.fieldName.compare(node.fieldName, Qt::CaseInsensitive) == 0) {
            item = &candidate;
            break;
        }
    QString text = (item ? item->caption : node.fieldName) + u' ' + FilterOperatorText(node.op);
    auto value = [&](int i) { return displayValue(valueAt(node, i), item, dateFormat); };
    switch (FilterOperatorValueCount(node.op)) {
    case 0: break;
    case 1: text += u' ' + value(0); break;
    case 2: text += u' ' + value(0) + QStringLiteral(" 和 ") + value(1); break;
    default: {
        QStringList parts;
        for (int i = 0; i < node.values.size(); ++i)
            parts << value(i);
        text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
    }
    }
    return text;
}

// Unlike groupExpression, only subgroups are parenthesised here; plain criteria stand bare between
// 并且 or 或者.
QString groupReadable(const FilterNode& group, const QList<FilterItem>& items, const QString& dateFormat)
{
    QStringList parts;
    for (const auto& child : group.children) {
        if (!hasCriterion(*child))
            continue;
        parts << (child->isGroup ? u'(' + groupReadable(*child, items, dateFormat) + u')'
                                 : criterionReadable(*child, items, dateFormat));
    }
    QString text = parts.join(group.boolOperator == FilterBoolOperator::Or ? QStringLiteral(" 或者 ")
                                                                            : QStringLiteral(" 并且 "));
    if (group.negated && !text.isEmpty())
        text = QStringLiteral("非 (") + text + u')';
    return text;
}

// Text for an editor: empty for null. Dates, doubles and bools are formatted as displayValue does,
// but without choice captions, so a bool shows 是 or 否, which FilterValueFromText reads back.
QString editText(const QVariant& value, const QString& dateFormat)
{
    if (FilterValueIsNull(value))
        return QString();
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime
        || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Bool)
        return displayValue(value, nullptr, dateFormat);
    return value.toString();
}

} // namespace

// The returned pointer is owned by children and stays valid until the node is erased or the tree
// is cleared.
FilterNode* FilterNode::addCriterion(const QString& field, FilterOperator anOp, const QVariantList& someValues)
{
    auto node = std::make_unique<FilterNode>();
    node->fieldName = field;
    node->op = anOp;
    node->values = someValues;
    children.push_back(std::move(node));
    return children.back().get();
}

FilterNode* FilterNode::addGroup(FilterBoolOperator boolOp, bool isNegated)
{
    auto node = std::make_unique<FilterNode>();
    node->isGroup = true;
    node->boolOperator = boolOp;
    node->negated = isNegated;
    children.push_back(std::move(node));
    return children.back().get();
}

// Deep copy: every child is cloned recursively, so the copy shares no nodes with the original.
std::unique_ptr<FilterNode> FilterNode::clone() const
{
    auto copy = std::make_unique<FilterNode>();
    copy->isGroup = isGroup;
    copy->boolOperator = boolOperator;
    copy->negated = negated;
    copy->fieldName = fieldName;
    copy->op = op;
    copy->values = values;
    for (const auto& child : children)
        copy->children.push_back(child->clone());
    return copy;
}

// Root stays a group, so load and the widget can always add children to it.
void FilterCriteria::clear()
{
    root.children.clear();
    root.boolOperator = FilterBoolOperator::And;
    root.negated = false;
}

bool FilterCriteria::isEmpty() const { return !hasCriterion(root); }

// Empty criteria save as no bytes. Loading those bytes then fails the magic check and leaves the
// criteria cleared.
QByteArray FilterCriteria::save() const
{
    if (isEmpty())
        return QByteArray();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << StreamMagic << StreamVersion;
    writeNode(out, root);
    return bytes;
}

// Clearing first means any failure leaves empty criteria. The tree is read into a temporary, so a
// partial read never reaches root, and the loaded top node must be a group.
bool FilterCriteria::load(const QByteArray& bytes)
{
    clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != StreamMagic || version != StreamVersion)
        return false;
    FilterNode loaded;
    // A criterion at the top level is rejected because root has to stay a group.
    if (!readNode(in, loaded, 0) || !loaded.isGroup) {
        clear();
        return false;
    }
    root.boolOperator = loaded.boolOperator;
    root.negated = loaded.negated;
    root.children = std::move(loaded.children);
    return true;
}

namespace {
// Erases matching criteria at every depth but keeps groups, even when they become empty, and
// returns how many criteria went. erase hands back the next iterator, so no element is skipped.
int removeFrom(FilterNode& group, const std::function<bool(const QString&)>& which)
{
    int removed = 0;
    for (auto it = group.children.begin(); it != group.children.end();) {
        FilterNode& node = **it;
        if (node.isGroup) {
            removed += removeFrom(node, which);
            ++it;
        } else if (which(node.fieldName)) {
            it = group.children.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}
} // namespace

int FilterCriteria::removeCriteria(const std::function<bool(const QString& fieldName)>& which)
{
    return removeFrom(root, which);
}

// Uses a fixed yyyy/MM/dd date format regardless of the display format.
QString FilterCriteria::expressionText() const
{
    QString text = groupExpression(root, QStringLiteral("yyyy/MM/dd"));
    int count = 0;
    // With one contributing child the text is already parenthesised, e.g. (A = '1'). Two give ((A
    // = '1') AND (B = '2')). A negated root is already wrapped in NOT (...).
    for (const auto& child : root.children)
        count += hasCriterion(*child) ? 1 : 0;
    // Several criteria keep together when a caller joins the text to more conditions.
    return count > 1 && !root.negated ? u'(' + text + u')' : text;
}

QString FilterCriteria::readableText(const QList<FilterItem>& items, const QString& dateFormat) const
{
    return groupReadable(root, items, dateFormat);
}

// Invalid values, null values and empty strings count as null. A non-empty string of spaces does
// not.
bool FilterValueIsNull(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

// Every literal is quoted, numbers included: 5 gives '5'. Single quotes are doubled, so O'Brien
// gives 'O''Brien'. Only null and non-finite numbers give the bare word NULL.
QString FilterLiteral(const QVariant& value, const QString& dateFormat)
{
    if (FilterValueIsNull(value))
        return QStringLiteral("NULL");
    QString text;
    switch (value.typeId()) {
    case QMetaType::Bool: text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::LongLong: text = QString::number(value.toLongLong()); break;
    case QMetaType::ULongLong: text = QString::number(value.toULongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QStringLiteral("NULL");
        // QString::number always writes the C locale: a point, no group separators.
        text = QString::number(d, 'f', 10);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        break;
    }
    case QMetaType::QDate: text = value.toDate().toString(dateFormat); break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        text = dt.time() == QTime(0, 0) ? dt.date().toString(dateFormat)
                                        : dt.toString(dateFormat + QStringLiteral(" hh:mm:ss"));
        break;
    }
    default: text = value.toString(); break;
    }
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

// Labels shared by the operator combo and readableText; an unknown value yields an empty string.
QString FilterOperatorText(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Equal: return QStringLiteral("等于");
    case FilterOperator::NotEqual: return QStringLiteral("不等于");
    case FilterOperator::Less: return QStringLiteral("小于");
    case FilterOperator::Greater: return QStringLiteral("大于");
    case FilterOperator::LessEqual: return QStringLiteral("小于等于");
    case FilterOperator::GreaterEqual: return QStringLiteral("大于等于");
    case FilterOperator::Like: return QStringLiteral("包含");
    case FilterOperator::NotLike: return QStringLiteral("不包含");
    case FilterOperator::Between: return QStringLiteral("介于");
    case FilterOperator::NotBetween: return QStringLiteral("不介于");
    case FilterOperator::InList: return QStringLiteral("属于");
    case FilterOperator::NotInList: return QStringLiteral("不属于");
    case FilterOperator::IsEmpty: return QStringLiteral("为空");
    case FilterOperator::IsNotEmpty: return QStringLiteral("不为空");
    }
    return QString();
}

// The number of values an operator takes: -1 for a list of any length, 0 for the emptiness tests.
int FilterOperatorValueCount(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Between:
    case FilterOperator::NotBetween: return 2;
    case FilterOperator::InList:
    case FilterOperator::NotInList: return -1;
    case FilterOperator::IsEmpty:
    case FilterOperator::IsNotEmpty: return 0;
    default: return 1;
    }
}

// Blank text gives an invalid QVariant, which counts as null. Text that does not parse as the type
// is returned untrimmed as a string, so the criterion keeps what was typed.
QVariant FilterValueFromText(const QString& text, FilterValueType type)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    switch (type) {
    case FilterValueType::Integer: {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (ok)
            return n;
        // A non-integer such as 2.5 is tried as a number and becomes the double 2.5.
        [[fallthrough]];
    }
    case FilterValueType::Number: {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
        return text;
    }
    case FilterValueType::Boolean: {
        if (t == QLatin1String("1") || t == QStringLiteral("是") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t == QLatin1String("0") || t == QStringLiteral("否") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return text;
    }
    case FilterValueType::Date:
    case FilterValueType::DateTime: {
        // Date-only formats come first, so for DateTime a date-only entry yields a QDate rather
        // than a QDateTime.
        for (const char* format : {"yyyy/M/d", "yyyy-M-d", "yyyyMMdd"}) {
            const QDate d = QDate::fromString(t, QLatin1String(format));
            if (d.isValid())
                return d;
        }
        if (type == FilterValueType::DateTime)
            for (const char* format : {"yyyy/M/d h:m:s", "yyyy-M-d h:m:s", "yyyy/M/d h:m", "yyyy-M-d h:m"}) {
                const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
                if (dt.isValid())
                    return dt;
            }
        return text;
    }
    case FilterValueType::Text: break;
    }
    return text;
}

// ---------------------------------------------------------------------------
// The widget

namespace {
// Column 0 of every tree item stores its FilterNode as a void pointer under this role.
constexpr int NodeRole = Qt::UserRole + 1;

// The pointer is valid only while its node lives. Every structural change rebuilds the items so
// that none outlives its node.
FilterNode* nodeOf(QTreeWidgetItem* item)
{
    return item ? static_cast<FilterNode*>(item->data(0, NodeRole).value<void*>()) : nullptr;
}
} // namespace

// Builds the four-column tree and the buttons. Add acts on the group of the current selection and
// Remove on the selected node. The first rebuild shows the root group row.
FilterControl::FilterControl(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeWidget(this);
    FTree->setColumnCount(4);
    FTree->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("运算符"), QStringLiteral("值"), QStringLiteral("值2")});
    FTree->header()->setSectionResizeMode(QHeaderView::Interactive);
    FTree->setColumnWidth(0, 190);
    FTree->setColumnWidth(1, 100);
    FTree->setColumnWidth(2, 130);
    FTree->setRootIsDecorated(true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setToolTip(QStringLiteral("在组上添加条件或子组；列表值以分号分隔"));
    layout->addWidget(FTree, 1);

    FButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(FButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* add = new QPushButton(QStringLiteral("添加条件"), FButtons);
    add->setObjectName(QStringLiteral("btnAddCriterion"));
    auto* addGroupButton = new QPushButton(QStringLiteral("添加组"), FButtons);
    addGroupButton->setObjectName(QStringLiteral("btnAddGroup"));
    auto* remove = new QPushButton(QStringLiteral("删除"), FButtons);
    remove->setObjectName(QStringLiteral("btnRemove"));
    buttons->addWidget(add);
    buttons->addWidget(addGroupButton);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addWidget(FButtons);

    connect(add, &QPushButton::clicked, this, [this] { addCriterion(currentGroup()); });
    connect(addGroupButton, &QPushButton::clicked, this, [this] { addGroup(currentGroup()); });
    connect(remove, &QPushButton::clicked, this, [this] { removeNode(currentNode()); });
    rebuild();
}

FilterControl::~FilterControl() = default;

void FilterControl::beginUpdate() { ++FUpdateCount; }

// Counts nesting so only the outermost endUpdate rebuilds; a call with no update pending is
// ignored.
void FilterControl::endUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        rebuild();
}

// Rebuilds so the field combos list the new items and the editors follow their value types.
void FilterControl::setItems(const QList<FilterItem>& items)
{
    FItems = items;
    rebuild();
}

void FilterControl::clearItems()
{
    FItems.clear();
    rebuild();
}

// The first case-insensitive match. The pointer points into FItems and is invalidated by setItems
// or clearItems.
const FilterItem* FilterControl::findItem(const QString& fieldName) const
{
    for (const FilterItem& item : FItems)
        if (item.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

void FilterControl::clearCriteria()
{
    FCriteria.clear();
    rebuild();
    emit criteriaChanged();
}

// Clones the children, so later edits here never touch the caller's tree.
void FilterControl::setCriteria(const FilterCriteria& criteria)
{
    FCriteria.clear();
    FCriteria.root.boolOperator = criteria.root.boolOperator;
    FCriteria.root.negated = criteria.root.negated;
    for (const auto& child : criteria.root.children)
        FCriteria.root.children.push_back(child->clone());
    rebuild();
    emit criteriaChanged();
}

// Writes nothing at all when the criteria are empty.
void FilterControl::saveToStream(QIODevice& device) const { device.write(FCriteria.save()); }

// Reads everything left on the device. It rebuilds and emits even on failure, since load has then
// cleared the criteria.
bool FilterControl::loadFromStream(QIODevice& device)
{
    const bool ok = FCriteria.load(device.readAll());
    rebuild();
    emit criteriaChanged();
    return ok;
}

// Rebuilds so every combo and editor picks up the new enabled state.
void FilterControl::setReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    FButtons->setEnabled(!readOnly);
    rebuild();
}

FilterNode* FilterControl::currentNode() const { return nodeOf(FTree->currentItem()); }

// With no selection this is the root. A selected criterion gives its parent group. const_cast is
// used because the nodes are edited through this const accessor.
FilterNode* FilterControl::currentGroup() const
{
    FilterNode* node = currentNode();
    if (!node)
        return &const_cast<FilterCriteria&>(FCriteria).root;
    return node->isGroup ? node : parentOf(node);
}

// Depth-first search from root; returns nullptr for root itself or for a node that is not in the
// tree.
FilterNode* FilterControl::parentOf(FilterNode* node, FilterNode* from) const
{
    FilterNode* group = from ? from : &const_cast<FilterCriteria&>(FCriteria).root;
    for (const auto& child : group->children) {
        if (child.get() == node)
            return group;
        if (child->isGroup)
            if (FilterNode* found = parentOf(node, child.get()))
                return found;
    }
    return nullptr;
}

// The new criterion takes FNewCriterionField when it names an item, else the first item, else an
// empty field. It starts as Equal with no values.
FilterNode* FilterControl::addCriterion(FilterNode* group)
{
    if (FReadOnly || !group || !group->isGroup)
        return nullptr;
    const FilterItem* start = findItem(FNewCriterionField);
    if (!start && !FItems.isEmpty())
        start = &FItems.first();
    FilterNode* node = group->addCriterion(start ? start->fieldName : QString(), FilterOperator::Equal);
    FCurrent = group; // further criteria go to the same group
    changed();
    return node;
}

// The new group takes the opposite operator of its parent, so an And group gets an Or child.
FilterNode* FilterControl::addGroup(FilterNode* group)
{
    if (FReadOnly || !group || !group->isGroup)
        return nullptr;
    FilterNode* node = group->addGroup(group->boolOperator == FilterBoolOperator::And ? FilterBoolOperator::Or
                                                                                     : FilterBoolOperator::And);
    FCurrent = node; // the new group receives the next criteria
    changed();
    return node;
}

// Root cannot be removed. The parent group becomes the selection after the rebuild.
void FilterControl::removeNode(FilterNode* node)
{
    if (FReadOnly || !node || node == &FCriteria.root)
        return;
    FilterNode* group = parentOf(node);
    if (!group)
        return;
    for (auto it = group->children.begin(); it != group->children.end(); ++it)
        if (it->get() == node) {
            group->children.erase(it);
            break;
        }
    FCurrent = group;
    changed();
}

// Rebuilds before emitting, so listeners see rows that match the criteria.
void FilterControl::changed()
{
    rebuild();
    emit criteriaChanged();
}

// The row's own editors are rebuilt after the signal that changed them has returned.
void FilterControl::changedLater()
{
    // Queued through the event loop with this as context, so the rebuild runs only after the
    // emitting combo's slot has returned.
    QMetaObject::invokeMethod(this, [this] { changed(); }, Qt::QueuedConnection);
}

// Clearing the tree also deletes every item widget, which is why each row's own edits must rebuild
// later. FCurrent is reset after use, so only the latest structural change picks the selection.
void FilterControl::rebuild()
{
    if (FUpdateCount > 0)
        return;
    FTree->clear();
    auto* rootItem = new QTreeWidgetItem(FTree);
    buildNode(&FCriteria.root, rootItem);
    FTree->expandAll();
    // The node worked on last stays current when it still exists.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (nodeOf(*it) == FCurrent) {
            FTree->setCurrentItem(*it);
            break;
        }
    FCurrent = nullptr;
}

// Each group row gets a combo whose index is the negation times 2 plus 1 for Or: a negated Or
// shows index 3. Choosing an entry edits the node in place and emits criteriaChanged without a
// rebuild, since the tree's shape is unchanged.
void FilterControl::buildNode(FilterNode* node, QTreeWidgetItem* item)
{
    item->setData(0, NodeRole, QVariant::fromValue<void*>(node));
    if (!node->isGroup) {
        fillCriterionRow(node, item);
        return;
    }
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("并且 (全部满足)"));
    combo->addItem(QStringLiteral("或者 (任一满足)"));
    combo->addItem(QStringLiteral("非并且 (不全部满足)"));
    combo->addItem(QStringLiteral("非或者 (全部不满足)"));
    combo->setCurrentIndex((node->negated ? 2 : 0) + (node->boolOperator == FilterBoolOperator::Or ? 1 : 0));
    combo->setEnabled(!FReadOnly);
    FTree->setItemWidget(item, 0, combo);
    connect(combo, &QComboBox::activated, this, [this, node](int index) {
        node->boolOperator = (index % 2) ? FilterBoolOperator::Or : FilterBoolOperator::And;
        node->negated = index >= 2;
        emit criteriaChanged();
    });
    for (const auto& child : node->children)
        buildNode(child.get(), new QTreeWidgetItem(item));
}

// Fills column 0 with the field combo, column 1 with the operator combo and columns 2 and 3 with
// value editors. All of them capture the raw node pointer, valid until the next rebuild.
void FilterControl::fillCriterionRow(FilterNode* node, QTreeWidgetItem* item)
{
    auto* fieldCombo = new QComboBox;
    int fieldIndex = -1;
    for (int i = 0; i < FItems.size(); ++i) {
        fieldCombo->addItem(FItems.at(i).caption, FItems.at(i).fieldName);
        if (FItems.at(i).fieldName.compare(node->fieldName, Qt::CaseInsensitive) == 0)
            fieldIndex = i;
    }
    // A field not among the items is still listed under its own name. An empty field leaves index
    // -1, so no entry is shown.
    if (fieldIndex < 0 && !node->fieldName.isEmpty()) {
        fieldCombo->addItem(node->fieldName, node->fieldName);
        fieldIndex = fieldCombo->count() - 1;
    }
    fieldCombo->setCurrentIndex(fieldIndex);
    fieldCombo->setEnabled(!FReadOnly);
    FTree->setItemWidget(item, 0, fieldCombo);
    // A new field clears the values and rebuilds later, because the editors depend on the field's
    // type and choices.
    connect(fieldCombo, &QComboBox::activated, this, [this, node, fieldCombo](int index) {
        node->fieldName = fieldCombo->itemData(index).toString();
        node->values.clear();
        changedLater();
    });

    auto* opCombo = new QComboBox;
    for (FilterOperator op : AllOperators)
        opCombo->addItem(FilterOperatorText(op), int(op));
    opCombo->setCurrentIndex(opCombo->findData(int(node->op)));
    opCombo->setEnabled(!FReadOnly);
    FTree->setItemWidget(item, 1, opCombo);
    // Values beyond the new operator's count are dropped: switching from Between to Less keeps
    // only the first. List operators keep all values, and the rebuild sizes the editor columns.
    connect(opCombo, &QComboBox::activated, this, [this, node, opCombo](int index) {
        const auto op = FilterOperator(opCombo->itemData(index).toInt());
        const int count = FilterOperatorValueCount(op);
        node->op = op;
        if (count >= 0)
            while (node->values.size() > count)
                node->values.removeLast();
        changedLater();
    });

    const FilterItem* filterItem = findItem(node->fieldName);
    const FilterValueType type = filterItem ? filterItem->valueType : FilterValueType::Text;
    const int count = FilterOperatorValueCount(node->op);
    // Picks one of three editors: the item's own editor for a single value with no choices, a
    // fixed combo when there are choices, or an editable combo otherwise. Boolean fields with no
    // choices get 是 and 否. Editors emit criteriaChanged without rebuilding, so typing keeps focus.
    auto makeEditor = [&](int column, int valueIndex) {
        const bool list = count < 0;
        QList<QPair<QVariant, QString>> choices = filterItem ? filterItem->choices : QList<QPair<QVariant, QString>>();
        if (choices.isEmpty() && type == FilterValueType::Boolean)
            choices = {{true, QStringLiteral("是")}, {false, QStringLiteral("否")}};
        if (filterItem && filterItem->editor && !list && choices.isEmpty()) {
            // Created without a parent. setItemWidget then hands the editor to the tree, which
            // deletes it on the next clear.
            QWidget* editor = filterItem->editor->createEditor(nullptr);
            filterItem->editor->setEditorValue(editor, valueAt(*node, valueIndex));
            editor->setEnabled(!FReadOnly);
            FTree->setItemWidget(item, column, editor);
            // Edits are written back through textChanged when the editor is a QLineEdit.
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                connect(line, &QLineEdit::textChanged, this, [this, node, valueIndex, type](const QString& value) {
                    // Pads values with invalid QVariants, so setting the second value of a Between
                    // with none yet works.
                    while (node->values.size() <= valueIndex)
                        node->values.append(QVariant());
                    node->values[valueIndex] = FilterValueFromText(value, type);
                    emit criteriaChanged();
                });
            return;
        }
        auto* combo = new QComboBox;
        combo->setEnabled(!FReadOnly);
        FTree->setItemWidget(item, column, combo);
        if (!choices.isEmpty() && !list) {
            // The leading blank entry carries an invalid QVariant, which the texts treat as a
            // missing value.
            combo->addItem(QString(), QVariant());
            for (const auto& choice : choices)
                combo->addItem(choice.second, choice.first);
            const QVariant current = valueAt(*node, valueIndex);
            int index = 0;
            // No break: the last matching choice wins, and no match keeps the blank entry.
            for (int i = 1; i < combo->count(); ++i)
                if (combo->itemData(i) == current || combo->itemData(i).toString() == current.toString())
                    index = i;
            combo->setCurrentIndex(index);
            connect(combo, &QComboBox::activated, this, [this, node, valueIndex, combo](int index) {
                while (node->values.size() <= valueIndex)
                    node->values.append(QVariant());
                node->values[valueIndex] = combo->itemData(index);
                emit criteriaChanged();
            });
            return;
        }
        combo->setEditable(true);
        if (filterItem)
            combo->addItems(filterItem->specialValues);
        QString text;
        if (list) {
            QStringList parts;
            for (const QVariant& v : node->values)
                parts << editText(v, FDateFormat);
            text = parts.join(ListSeparator);
        } else {
            text = editText(valueAt(*node, valueIndex), FDateFormat);
        }
        combo->setEditText(text);
        // A list edit replaces every value. Empty parts are skipped, so a;;b gives two values, and
        // blank parts become invalid QVariants.
        connect(combo, &QComboBox::editTextChanged, this, [this, node, valueIndex, list, type](const QString& value) {
            if (list) {
                node->values.clear();
                for (const QString& part : value.split(ListSeparator, Qt::SkipEmptyParts))
                    node->values.append(FilterValueFromText(part, type));
            } else {
                while (node->values.size() <= valueIndex)
                    node->values.append(QVariant());
                node->values[valueIndex] = FilterValueFromText(value, type);
            }
            emit criteriaChanged();
        });
    };
    // IsEmpty and IsNotEmpty get no editor. One value or a list uses column 2, and Between and
    // NotBetween also use column 3.
    if (count != 0)
        makeEditor(2, 0);
    if (count == 2)
        makeEditor(3, 1);
}

} // namespace kvui
