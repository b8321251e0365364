/*
 * Turns master values into SQL conditions and provides TCustomInfoView, the base that every view
 * builds on. Master values are stored as field=value text by SetMasterValues. BuildMasterCondition
 * parses that text with ReadMasterValues and turns each pair into a condition with
 * BuildMasterValueCondition. BuildSelectSQL then joins the scheme's fields, the required columns,
 * the action-filter columns and the filters into a query for InfoApplication. A detail view keeps
 * that query in DetailSQLPattern, with MasterPlaceholder in place of the master condition, and
 * later refreshes only swap the placeholder. Command state and execution, edit mode, saving and
 * closing share ViewScheme, FEditMode and Modified.
 */
#include "clsInfoView.h"
#include "SqlText.h"

#include "untPermittedRows.h"
#include "BandedView.h"
#include "MessageBox.h"
#include "UCommon.h"
#include "untBandedViewSupport.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QStringList>

#include <chrono>

namespace {

// A master date value: the local date-time text of the grid, or a quoted
// 'yyyymmdd' / 'yyyymmdd hh:nn:ss' literal.
QDateTime masterDate(const QString& value)
{
    // Surrounding blanks are dropped first, so a padded literal is still recognised as quoted.
    QString v = value.trimmed();
    if (kvado::IsSqlTextLiteral(v))
        v = kvado::SqlUnquoted(v).trimmed();
    // StrToDateTime is tried first, for the grid's local text; the fixed formats are only
    // fallbacks, tried in the listed order until one parses.
    QDateTime dt = StrToDateTime(v);
    if (dt.isValid())
        return dt;
    for (const char* format : {"yyyyMMdd", "yyyyMMdd hh:mm:ss", "yyyyMMdd hh:mm:ss.zzz", "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss",
                               "yyyy-MM-ddThh:mm:ss", "yyyy/MM/dd hh:mm:ss.zzz"}) {
        dt = QDateTime::fromString(v, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    // An invalid result makes the caller emit "1=0", so an unreadable date matches no row.
    return QDateTime();
}

} // namespace

QString BuildMasterValueCondition(TInfoObjectDef* AObjectDef, const QString& AFieldID, const QString& AValue)
{
    // With no definition or an unknown field the result is "1=0", so a stray master value empties
    // the detail rather than widening it.
    const PInfoFieldDef field = AObjectDef ? AObjectDef->GetFieldDef(AFieldID) : nullptr;
    if (!field)
        return QStringLiteral("1=0");
    const QString& e = field->SQLExpress;
    // The text null matches in any letter case and maps to "is null" for every field type.
    if (AValue.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return e + QStringLiteral(" is null");
    const int type = field->DataType;
    if (FieldTypes::IsStringType(type)) {
        const QString v = AValue.trimmed();
        // An empty string value matches both '' and NULL, e.g. expression t.Code gives (t.Code=''
        // or t.Code is null).
        if (v.isEmpty())
            return u'(' + e + QStringLiteral("='' or ") + e + QStringLiteral(" is null)");
        // Values come as SQL literals; anything else is quoted here, never pasted as SQL.
        return e + u'=' + (kvado::IsSqlTextLiteral(v) ? v : QuotedStr(AValue));
    }
    if (FieldTypes::IsNumericType(type)) {
        // Empty, '' and 0 all count as zero, and zero also matches NULL, so an unset number and 0
        // select the same rows.
        if (AValue.isEmpty() || AValue == QLatin1String("''") || AValue == QLatin1String("0"))
            return u'(' + e + QStringLiteral("=0 or ") + e + QStringLiteral(" is null)");
        // Numbers come in the C locale; anything else cannot match a number.
        bool ok = false;
        // The value is parsed only to check it; the trimmed original text goes into the SQL, so
        // 12.5 gives e=12.5.
        QLocale::c().toDouble(AValue.trimmed(), &ok);
        if (!ok)
            return QStringLiteral("1=0");
        return e + u'=' + AValue.trimmed();
    }
    if (type == FieldTypes::ftBoolean) {
        // Only 1 or True (any case) selects true; every other value, empty included, selects 0 or
        // NULL.
        if (AValue == QLatin1String("1") || AValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return e + QStringLiteral("=1");
        return u'(' + e + QStringLiteral("=0 or ") + e + QStringLiteral(" is null)");
    }
    if (FieldTypes::IsDateType(type)) {
        if (AValue.isEmpty() || AValue == QLatin1String("''"))
            return e + QStringLiteral(" is null");
        const QDateTime dt = masterDate(AValue);
        if (!dt.isValid())
            return QStringLiteral("1=0");
        QString text;
        // A date-only type keeps the yyyyMMdd form. A date-time type adds the time, and
        // milliseconds are written only when they are non-zero.
        if (!FieldTypes::IsDateTimeType(type))
            text = dt.date().toString(QStringLiteral("yyyyMMdd"));
        else if (dt.time().msec() != 0)
            text = dt.toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"));
        else
            text = dt.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
        return e + QStringLiteral("='") + text + u'\'';
    }
    return QStringLiteral("1=0");
}

// Parsing walks the text by index rather than splitting on line breaks, because a quoted value may
// span lines. Each line gives a (name, value) pair, both kept untrimmed. A line without '=' gives
// its name with an empty value.
TMasterValues ReadMasterValues(const QString& AText)
{
    TMasterValues values;
    const qsizetype n = AText.size();
    auto lineBreak = [&](qsizetype i) { return AText[i] == u'\r' || AText[i] == u'\n'; };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && AText[i] != u'=' && !lineBreak(i))
            ++i;
        QString name = AText.mid(start, i - start);
        QString value;
        if (i < n && AText[i] == u'=') {
            const qsizetype valueStart = ++i;
            qsizetype j = i;
            while (j < n && (AText[j] == u' ' || AText[j] == u'\t'))
                ++j;
            // An N' prefix (national string literal) is stepped over only to find the quote; the
            // value keeps the N.
            if (j + 1 < n && (AText[j] == u'N' || AText[j] == u'n') && AText[j + 1] == u'\'')
                ++j;
            if (j < n && AText[j] == u'\'') {
                const qsizetype end = kvado::SqlQuotedEnd(AText, j);   // line breaks inside the quotes are the value's own
                // An unclosed quote (negative end) makes the value run to the end of the text.
                i = end < 0 ? n : end;
            }
            // Whatever follows the closing quote up to the line break stays in the value. For
            // A='x<CR><LF>y'<CR><LF>B=2 the result is A → 'x<CR><LF>y' and B → 2.
            while (i < n && !lineBreak(i))
                ++i;
            value = AText.mid(valueStart, i - valueStart);
        }
        // A CR, an LF or a CR LF pair each end one line, so both line-break styles are read alike.
        if (i < n && AText[i] == u'\r')
            ++i;
        if (i < n && AText[i] == u'\n')
            ++i;
        // Only lines with neither a name nor a value are skipped; a name with an empty value is
        // kept.
        if (name.trimmed().isEmpty() && value.trimmed().isEmpty())
            continue;
        values.append({name, value});
    }
    return values;
}

QString BuildMasterValuesCondition(TInfoObjectDef* AObjectDef, const QString& AMasterValues, const QString& AFieldID)
{
    return BuildMasterValuesCondition(AObjectDef, ReadMasterValues(AMasterValues), AFieldID);
}

QString BuildMasterValuesCondition(TInfoObjectDef* AObjectDef, const TMasterValues& AMasterValues, const QString& AFieldID)
{
    const TMasterValues& lines = AMasterValues;
    if (!AFieldID.isEmpty()) {
        QString value;
        for (const auto& line : lines)
            if (line.first.compare(AFieldID, Qt::CaseInsensitive) == 0) {
                value = line.second;
                break;
            }
        // An absent field reaches here with an empty value, so it gets that type's empty-value
        // condition, e.g. (e='' or e is null) for a string.
        return BuildMasterValueCondition(AObjectDef, AFieldID, value);
    }
    if (lines.isEmpty())
        return QStringLiteral("1=0");
    QStringList parts;
    for (const auto& line : lines)
        parts.append(BuildMasterValueCondition(AObjectDef, line.first, line.second));
    return parts.join(QStringLiteral(" and "));
}

// ---- TCustomInfoView -------------------------------------------------------

namespace {

// Status-bar hint shown while ExecCommand runs SaveData.
const QString SavingDataHint = QStringLiteral("正在保存数据, 请稍候...");
// Warning asked before CancelEdits rereads the data.
const QString ConfirmCancelEdits = QStringLiteral("所有未保存过的编辑内容将被放弃, 确定?");
// Question asked by AskSaveEdits; FormatMessage puts ViewCaption in place of %s.
const QString ConfirmSaveOnClose = QStringLiteral("您将退出[%s]的当前编辑状态, 对未保存过的内容进行保存?");
// Background of views in edit mode.
const QColor EditModeColor(0xFF, 0x00, 0xFF);
// Row limit of view queries when the system settings have not been read.
constexpr int DefaultMaxResultRowCount = 20000;

} // namespace

quint32 CurrentTickCount()
{
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps after 2^32 ms, about 49.7 days.
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TCustomInfoView::TCustomInfoView(QWidget* AOwner, TInfoObjectDef* AObjectDef)
    : QFrame(AOwner)
    , ObjectDef(AObjectDef)
{
    // Copying the selected rows out of the view's grids is exporting them.
    FollowExportRight(this, AObjectDef);
}

TCustomInfoView::~TCustomInfoView() = default;

void TCustomInfoView::MakeNameUnique(const QString& ADesignedName)
{
    // For example, a designed name InfoGridView and a tick count of 123456 give
    // InfoGridView123456.
    setObjectName(ADesignedName + QString::number(CurrentTickCount()));
}

void TCustomInfoView::ApplyViewScheme() {}
void TCustomInfoView::StoreViewScheme() {}

// The master view, detail ID, scheme ID and caption must all be set before LoadViewScheme receives
// the scheme and ApplyViewScheme moves it into the controls.
void TCustomInfoView::InitializeView(const QString& AViewAsDetailID, const IInfoViewPtr& AMasterView)
{
    MasterView = AMasterView;
    AsDetailID = AViewAsDetailID.trimmed();
    AsDetail = !AsDetailID.isEmpty();
    if (ViewScheme.ID.isEmpty()) {
        // A detail's scheme ID is the master scheme's ID, a slash and the relation ID, e.g.
        // Orders/Lines; otherwise it is the object's ID. An ID that is already set is left alone.
        if (AsDetail && MasterView && MasterView->GetViewScheme())
            ViewScheme.ID = MasterView->GetViewScheme()->ID + u'/' + AsDetailID;
        else if (ObjectDef)
            ViewScheme.ID = ObjectDef->ID;
    }
    if (ViewCaption.isEmpty()) {
        if (AsDetail && MasterView && MasterView->GetObjectDef()) {
            // A detail takes its caption from the master's relation named by AsDetailID; an
            // unknown relation leaves the caption empty.
            if (const PInfoRelationDef rel = MasterView->GetObjectDef()->GetRelationDef(AsDetailID))
                ViewCaption = rel->Name;
        } else if (ObjectDef) {
            ViewCaption = ObjectDef->Name;
        }
    }
    if (AsDetail)
        ViewScheme.Supports &= ~TViewSupports(voSupportFilter);
    LoadViewScheme(ViewScheme);
    ApplyViewScheme();
}

void TCustomInfoView::NotifyDetailCreated(const IInfoViewPtr&) {}

void TCustomInfoView::SetViewID(const QString& AID)
{
    ViewScheme.ID = AID;
}

void TCustomInfoView::SetViewCaption(const QString& ACaption)
{
    ViewCaption = ACaption;
}

QString TCustomInfoView::GetViewCaption()
{
    return ViewCaption;
}

QString TCustomInfoView::PrintTitle() const
{
    if (!ViewCaption.trimmed().isEmpty())
        return ViewCaption.trimmed();
    return ObjectDef ? ObjectDef->Name : QString();
}

void TCustomInfoView::SetParentControl(QWidget* AParent)
{
    setParent(AParent);
    if (!AParent)
        return;
    // In a parent with a layout, the layout sizes the view. Otherwise the view is sized to the
    // parent only once, here.
    if (AParent->layout())
        AParent->layout()->addWidget(this);
    else
        resize(AParent->size());
    show();
}

void TCustomInfoView::SetOnFocusedRecordChanged(TNotifyEvent AValue)
{
    FOnFocusedRecordChanged = std::move(AValue);
}

void TCustomInfoView::SetDataFilter(const QString& AFilterSQL, bool ARefrehData)
{
    // The view is marked stale even when no refresh follows, so DataRefreshed reports false until
    // the next RefreshData.
    DataIsFresh = false;
    DataFilter = AFilterSQL;
    if (ARefrehData)
        RefreshData(true);
}

void TCustomInfoView::SetMasterValues(const QString& AValues, bool ARefrehData)
{
    DataIsFresh = false;
    // DetailSQLPattern is kept, so the next query only substitutes the new master condition into
    // the stored pattern.
    MasterValues = AValues;
    if (ARefrehData)
        RefreshData(true);
}

void TCustomInfoView::SetSelectedRecordValue(int, const QString&, const QVariant&) {}
void TCustomInfoView::SetViewPosition(const QString&) {}

void TCustomInfoView::SetFocus()
{
    QWidget::setFocus();
}

void TCustomInfoView::MakeFocus()
{
    // A view that cannot take the focus now (hidden, disabled) keeps it where it is.
    if (isVisible() && isEnabled())
        SetFocus();
}

void TCustomInfoView::RefreshData(bool)
{
    // The base only stamps and marks the data fresh; DataTimeStamp then reports when the data was
    // last read.
    FDataTimeStamp = CurrentTickCount();
    DataIsFresh = true;
}

void TCustomInfoView::CloseData()
{
    DataIsFresh = false;
}

TInfoObjectDef* TCustomInfoView::GetObjectDef()
{
    return ObjectDef;
}

PViewScheme TCustomInfoView::GetViewScheme()
{
    return &ViewScheme;
}

QString TCustomInfoView::GetViewPosition()
{
    return QString();
}

bool TCustomInfoView::GetEditMode()
{
    return FEditMode;
}

IInfoViewPtr TCustomInfoView::GetActiveView()
{
    return Self();
}

IInfoViewPtr TCustomInfoView::GetRelationView(const QString& ARelID)
{
    return ARelID.trimmed().isEmpty() ? Self() : IInfoViewPtr();
}

QString TCustomInfoView::GetFocusedRecordString(const QString&)
{
    return QString();
}

// The framework's row limit and its notice (untCommonUI, whose colour names
// this unit keeps its own way).
int ResultRowLimit();
bool CheckResultRowLimit(int ARowCount);

bool TCustomInfoView::CheckResultRowLimit(int ARowCount)
{
    // Within the limit nothing is shown and the result is false.
    if (ARowCount <= ResultRowLimit())
        return false;
    // The cut list shows the limit's rows from the first: the status bar says
    // so beside the notice (the view's own count may be drawn only later).
    ShowRecordCount(RecordCountText(1, ResultRowLimit()));
    // The :: qualifier calls the free framework function; without it the call would reach this
    // member again.
    return ::CheckResultRowLimit(ARowCount);
}

int TCustomInfoView::GetSelectedRecordCount()
{
    return 0;
}

QVariant TCustomInfoView::GetSelectedRecordValue(int, const QString&)
{
    return QVariant();
}

bool TCustomInfoView::IsFocused()
{
    QWidget* focused = QApplication::focusWidget();
    // Focus on any child control, such as a grid cell editor, counts as the view being focused.
    return focused && (focused == this || isAncestorOf(focused));
}

bool TCustomInfoView::DataRefreshed()
{
    return DataIsFresh;
}

bool TCustomInfoView::NeedSave()
{
    return GetEditMode() && Modified;
}

bool TCustomInfoView::SaveData()
{
    return false;
}

void TCustomInfoView::SetEditMode(bool AValue)
{
    // Returning on an unchanged value keeps repeated calls from rewriting the palette and margins.
    if (AValue == FEditMode)
        return;
    FEditMode = AValue;
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, AValue ? EditModeColor : QApplication::palette().color(QPalette::Button));
    setPalette(p);
    const int padding = AValue ? 3 : 0;
    // In edit mode the 3-pixel margins leave a band of the filled background colour visible around
    // the children; leaving edit mode restores the application's Button colour and zero margins.
    setContentsMargins(padding, padding, padding, padding);
}

void TCustomInfoView::DoFocusedRecordChanged()
{
    if (FOnFocusedRecordChanged)
        FOnFocusedRecordChanged(this);
}

bool TCustomInfoView::QueryCommandState(int ACommandIndex, TCommandState& AState)
{
    if (ACommandIndex >= Commands::FirstAction) {
        // Action commands map directly onto the definition's action list, e.g. FirstAction+2 is
        // Actions[2].
        const int index = ACommandIndex - Commands::FirstAction;
        if (!ObjectDef || index >= int(ObjectDef->Actions.size()))
            return false;
        const TInfoActionDef& action = ObjectDef->Actions[size_t(index)];
        if (action.Filter.isEmpty())
            AState = csEnabled;
        else if (GetFocusedRecordString(u'#' + action.ID) == QLatin1String("1"))
            AState = csEnabled;
        return true;
    }
    if (ACommandIndex == Commands::Save || ACommandIndex == Commands::CancelEdits) {
        AState = (GetEditMode() && Modified) ? TCommandState(csEnabled) : TCommandState();
        return true;
    }
    return false;
}

bool TCustomInfoView::ExecCommand(int ACommandIndex)
{
    if (ACommandIndex >= Commands::FirstAction) {
        const int index = ACommandIndex - Commands::FirstAction;
        if (!ObjectDef || !ObjectDef->HasEditor || index >= int(ObjectDef->Actions.size()))
            return false;
        const TInfoActionDef& action = ObjectDef->Actions[size_t(index)];
        // Only the new, update and copy actions open the editor; any other action type is left to
        // descendants.
        if (action.ActType != atNew && action.ActType != atUpdate && action.ActType != atCopy)
            return false;
        ShowEditor(action.ID);
        return true;
    }
    if (ACommandIndex == Commands::Save) {
        InfoApplication->ShowStatusMessage(SavingDataHint, mkHint);
        SaveData();
        InfoApplication->ShowStatusMessage(QString(), mkHint);
        return true;
    }
    if (ACommandIndex == Commands::CancelEdits) {
        // The second button (Cancel) is the default, so pressing Enter keeps the edits.
        if (ShowWarning(ConfirmCancelEdits, int(kvos::MB_OKCANCEL | kvos::MB_DEFBUTTON2)) == kvos::IDOK) {
            try {
                // The position is read before the reread and restored afterwards, so the same row
                // stays focused after the edits are dropped.
                const QString position = GetViewPosition();
                RefreshData(false);
                SetViewPosition(position);
            } catch (...) {
                // a failing refresh leaves the view as it was
            }
        }
        return true;
    }
    return false;
}

bool TCustomInfoView::QueryClose()
{
    // When the user cancels or the save fails, the view stays open and the scheme is not saved.
    if (NeedSave() && !AskSaveEdits())
        return false;
    // The controls' state is copied into the scheme only outside edit mode.
    if (!GetEditMode())
        StoreViewScheme();
    SaveViewScheme(ViewScheme, true);
    return true;
}

bool TCustomInfoView::AskSaveEdits(bool* ADiscarded)
{
    // The third button (Cancel) is the default.
    const int answer = ShowQuestion(FormatMessage(ConfirmSaveOnClose, {ViewCaption}), int(kvos::MB_YESNOCANCEL | kvos::MB_DEFBUTTON3));
    if (ADiscarded)
        *ADiscarded = answer == kvos::IDNO;
    if (answer == kvos::IDCANCEL)
        return false;
    // No returns true without saving; Yes returns SaveData's result.
    return answer != kvos::IDYES || SaveData();
}

IInfoEditPtr TCustomInfoView::ShowEditor(const QString& AActionID)
{
    if (!ObjectDef || !ObjectDef->HasEditor)
        return IInfoEditPtr();
    QString keyValues;
    const PInfoActionDef action = AActionID.isEmpty() ? nullptr : ObjectDef->GetActionDef(AActionID);
    // An empty or unknown action ID also passes the key values. Each primary field adds a line
    // such as ID=17 followed by CR LF.
    if (!action || action->ActType != atNew)
        for (const TInfoFieldDef& field : ObjectDef->Fields)
            if (field.IsPrimary)
                keyValues += field.ID + u'=' + GetFocusedRecordString(field.ID) + QStringLiteral("\r\n");
    return InfoApplication->ShowInfoObjectEditor(ObjectDef, keyValues, AActionID);
}

QString TCustomInfoView::defaultFieldList() const
{
    // The list always starts with a bar, so with fields A and B shown it is |A|B|, and with none
    // it is just |.
    QString list = QStringLiteral("|");
    if (ObjectDef)
        for (const TInfoFieldDef& field : ObjectDef->Fields)
            if (!field.HideList && field.Layout != flDefaultHide
                && !DelimitedListContains(ViewScheme.Mask, field.ID, QStringLiteral("|")))
                list += field.ID + u'|';
    return list;
}

QString TCustomInfoView::GetSchemeFieldList()
{
    // The stored list uses the same |A|B| form as defaultFieldList.
    QString stored = ReadViewSchemeParam(ViewScheme.Params, FieldsSection);
    // A field the user's access groups hide gets no column, whoever's scheme
    // names it (the view's own design columns included).
    if (ObjectDef && !ObjectDef->HiddenFields.empty()) {
        QStringList ids = stored.split(u'|', Qt::SkipEmptyParts);
        const qsizetype before = ids.size();
        ids.removeIf([this](const QString& AID) {
            for (const TInfoFieldDef& hidden : ObjectDef->HiddenFields)
                if (hidden.ID.compare(AID, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        });
        if (ids.size() != before)
            stored = ids.isEmpty() ? QString() : u'|' + ids.join(u'|') + u'|';
    }
    if (!stored.isEmpty() && ObjectDef) {
        // A stored list counts while it names at least one field that still exists.
        for (const QString& id : stored.split(u'|', Qt::SkipEmptyParts))
            if (ObjectDef->IndexOfField(id) >= 0)
                return stored;
    }
    const QString list = defaultFieldList();
    // The default is written into the scheme's Fields section, so later reads find it stored.
    ViewScheme.Params = WriteViewSchemeParam(ViewScheme.Params, FieldsSection, list);
    return list;
}

QString TCustomInfoView::BuildMasterCondition(const QString& AFieldID)
{
    return BuildMasterValuesCondition(ObjectDef, MasterValues, AFieldID);
}

QString TCustomInfoView::BuildSelectSQL(const QString& ARequiredFields, const QString& AExtSelect, const QString& AExtFilter,
                                        const QString& ADefaultOrder, bool ARowLimit)
{
    // A detail with a stored pattern reuses it whole, so the scheme, filters and row limit stay as
    // they were when the pattern was built, and only the master condition changes.
    if (AsDetail && !DetailSQLPattern.isEmpty()) {
        QString sql = DetailSQLPattern;
        const qsizetype at = sql.indexOf(MasterPlaceholder);
        if (at >= 0)
            sql.replace(at, MasterPlaceholder.size(), BuildMasterCondition(QString()));
        return sql;
    }
    const QString bar = QStringLiteral("|");
    QString fieldsSQL = ViewScheme.FieldsSQL;
    QString shown = ReadViewSchemeParam(ViewScheme.Params, FieldsSection);
    // The default columns take the form expression as [ID].
    if (fieldsSQL.trimmed().isEmpty() && ObjectDef) {
        // Nothing of the scheme's field list is left: show the default fields.
        shown = defaultFieldList();
        QStringList items;
        for (const TInfoFieldDef& field : ObjectDef->Fields)
            if (DelimitedListContains(shown, field.ID, bar))
                items.append(field.SQLExpress + QStringLiteral(" as [") + field.ID + u']');
        fieldsSQL = items.join(QStringLiteral(", "));
    }
    QString select = fieldsSQL;
    QString keyOrder;
    if (ObjectDef) {
        // Fields are visited from last to first. The added columns therefore appear in reverse
        // definition order, while prepending keeps the key order in definition order: keys K1, K2
        // give [K1], [K2].
        for (auto i = ObjectDef->Fields.size(); i-- > 0;) {
            const TInfoFieldDef& field = ObjectDef->Fields[i];
            // Key, list-hidden, specially signed and required fields are added even when not
            // shown, so that row identity, action filters and callers can read them. Fields
            // already in the shown list are not added twice.
            const bool needed = field.IsPrimary || field.HideList || field.ViewSign != vsNormal
                || DelimitedListContains(ARequiredFields, field.ID, bar);
            if (needed && !DelimitedListContains(shown, field.ID, bar))
                select += QStringLiteral(", ") + field.SQLExpress + QStringLiteral(" as [") + field.ID + u']';
            // Key order is used only when neither the scheme nor the caller gives an order.
            if (field.IsPrimary && ViewScheme.OrderBySQL.isEmpty() && ADefaultOrder.isEmpty())
                keyOrder = QStringLiteral(", [") + field.ID + u']' + keyOrder;
        }
    }
    if (!AExtSelect.isEmpty())
        select += QStringLiteral(", ") + AExtSelect;
    if (ObjectDef)
        for (auto i = ObjectDef->Actions.size(); i-- > 0;) {
            const TInfoActionDef& action = ObjectDef->Actions[i];
            if (!action.Filter.isEmpty())
                select += QStringLiteral(", [#") + action.ID + QStringLiteral("]=(case when ") + action.Filter
                    + QStringLiteral(" then 1 else 0 end)");
        }
    // The leading separator appears only when the field SQL was empty and a column was appended.
    if (select.startsWith(QStringLiteral(", ")))
        select.remove(0, 2);
    if (ARowLimit) {
        const int limit = InfoApplication->MaxResultRowCount > 0 ? InfoApplication->MaxResultRowCount
                                                                   : DefaultMaxResultRowCount;
        // The row limit falls back to 20000 when MaxResultRowCount is not positive, giving top
        // 20000 followed by the columns.
        select = QStringLiteral("top ") + QString::number(limit) + u' ' + select;
    }

    QString where;
    QString master;
    if (AsDetail) {
        master = BuildMasterCondition(QString());
        where = QStringLiteral(" and ") + MasterPlaceholder;
    }
    for (const QString& condition : {DataFilter, AExtFilter, ViewScheme.FilterSQL})
        if (!condition.isEmpty())
            where += QStringLiteral(" and (") + condition + u')';
    QString order;
    if (!keyOrder.isEmpty())
        order = keyOrder.mid(2);
    else if (!ViewScheme.OrderBySQL.isEmpty())
        order = ViewScheme.OrderBySQL;
    else
        order = ADefaultOrder;

    // mid(5) drops the first " and ", e.g. " and (x>1)" becomes "(x>1)".
    const QString sql = InfoApplication->GetInfoObjectSelectSQL(ObjectDef, select, where.mid(5), order, master, QString(),
                                                                 QString());
    if (!AsDetail)
        return sql;
    // The pattern is kept only once the master values name fields, so that
    // the sources their conditions need are joined in it.
    if (!MasterValues.trimmed().isEmpty())
        DetailSQLPattern = sql;
    QString result = sql;
    const qsizetype at = result.indexOf(MasterPlaceholder);
    // Only the first placeholder is replaced, matching the single one put into the WHERE text.
    if (at >= 0)
        result.replace(at, MasterPlaceholder.size(), master);
    return result;
}

bool TCustomInfoView::EnsureViewSchemeParsed()
{
    if (ViewScheme.SQLParsed)
        return true;
    // A detail view, and a view that found a stored scheme (the user's last
    // one or a shared default, already applied), open on it at once: the
    // dialog asks only where the account set keeps no scheme for the view.
    if (AsDetail || ViewScheme.IID != 0) {
        // Parsing always succeeds here; only the dialog path can return false.
        InfoApplication->ParseViewSchemeSQL(ObjectDef, &ViewScheme, GlobalADOQuery);
        return true;
    }
    if (!InfoApplication->ShowViewSchemeDlg(ObjectDef, &ViewScheme, GlobalADOQuery, false, ViewCaption))
        return false;
    ApplyViewScheme();
    return true;
}

bool TCustomInfoView::QueryViewCommandState(int ACommandIndex, TCommandState& AState)
{
    const auto enabledWhen = [&AState](bool condition) {
        // Every listed command is claimed with true even when disabled. Export stays available in
        // edit mode, while the print, scheme and refresh commands do not.
        AState = condition ? TCommandState(csEnabled) : TCommandState();
        return true;
    };
    const bool editing = GetEditMode();
    switch (ACommandIndex) {
    case Commands::Export:
        return enabledWhen(ObjectDef && ObjectDef->CanExport);
    case Commands::PageSetup:
    case Commands::ReportDesign:
    case Commands::Print:
    case Commands::PrintPreview:
        return enabledWhen(!editing && ObjectDef && ObjectDef->CanPrint);
    case Commands::SchemeFields:
    case Commands::SchemeSort:
        return enabledWhen(!editing && (ViewScheme.Supports & voSupportFields));
    case Commands::SchemeFilter:
        return enabledWhen(!editing && (ViewScheme.Supports & voSupportFilter));
    case Commands::SchemeCustomView:
    case Commands::Refresh:
        return enabledWhen(!editing);
    default:
        return false;
    }
}

bool TCustomInfoView::ExecViewSchemeCommand(int ACommandIndex)
{
    switch (ACommandIndex) {
    case Commands::SchemeFields:
    case Commands::SchemeSort:
        ShowSchemeDialog(true);
        return true;
    case Commands::SchemeFilter:
    case Commands::SchemeCustomView:
        ShowSchemeDialog(false);
        return true;
    case Commands::Refresh:
        RefreshData(true);
        return true;
    default:
        return false;
    }
}

bool TCustomInfoView::ShowSchemeDialog(bool AFieldsPageFirst)
{
    // The controls are stored first, so the dialog edits the scheme as currently shown.
    StoreViewScheme();
    if (!InfoApplication->ShowViewSchemeDlg(ObjectDef, &ViewScheme, GlobalADOQuery, AFieldsPageFirst, ViewCaption))
        return false;
    ApplyViewScheme();
    // The pattern is dropped because a new scheme can change the columns and joins; the refresh
    // below builds a fresh one.
    DetailSQLPattern.clear();
    RefreshData(true);
    return true;
}
