/*
 * Keeps the release quantities in an output tree consistent as the user edits them, and prepares
 * the figures passed to the release SQL. Rows are opaque node pointers, read and written only
 * through TMRPOutputTreeAccess. Each row carries a planned quantity, an already released quantity,
 * a quantity to release now (in stock unit and converted unit), the still-open remainder and a
 * unit rate. An edit or toggle sets the row, then RecalcOutputFromChildren rebuilds the parent
 * from its children and passes the change upward. Period hints, demand lists and substitute ratios
 * are read as exact 8-place decimals so sums do not drift.
 */
#include "untMRPOutputTree.h"
#include "SqlText.h"

#include "UCommon.h"
#include "untMRPOutputQty.h"
#include "untMRPOutputRecs.h"
#include "untMRPUtils.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

// Row messages set through SetMessage: the first for a zero unit rate, the second for a release
// under a child whose planned quantity is 0.
const QString OutputMsgZeroUnitRate = QStringLiteral("换算单位的换算率为0, 不能换算拟投放数!");
const QString OutputMsgZeroPlanQty = QStringLiteral("计划数量为0, 拟投放数不能折算到上级!");
const QString OutputMsgZeroSubQty = QStringLiteral("替代比例中有0, 不能计算替代料的计划数量!");

// Both an invalid and a null variant count as no value.
bool OutputIsNone(const QVariant& AValue)
{
    return !AValue.isValid() || AValue.isNull();
}

// Missing or non-numeric values read as 0.
double OutputNumber(const QVariant& AValue)
{
    if (OutputIsNone(AValue))
        return 0;
    bool ok = false;
    const double d = AValue.toDouble(&ok);
    return ok ? d : 0;
}

namespace {

double get(const TMRPOutputTreeAccess& A, const void* n, TMRPOutputQtyField f)
{
    return OutputNumber(A.Get(n, f));
}

// Sets the converted quantity of a row from its stock-unit quantity; a row
// whose unit has no rate says so instead.
void setConverted(TMRPOutputTreeAccess& A, const void* n, double AQty)
{
    QVariant u;
    const bool ok = OutputQtyInUnit(AQty, A.Get(n, oqUnitRate), u);
    A.Set(n, oqDoDestQtyU, u);
    A.SetMessage(n, ok ? QString() : OutputMsgZeroUnitRate);
}

// Quantity still open on a row: planned minus already released, e.g. 100 planned with 30 released
// leaves 70.
double openQty(const TMRPOutputTreeAccess& A, const void* n)
{
    return get(A, n, oqQty) - get(A, n, oqDestQty);
}

} // namespace

// Stored quantities are rounded to 8 decimals, the same scale used for exact parsing here.
double OutputRound8(double AValue)
{
    return untMRPUtils::RoundTo(AValue, 8);
}

// When the planned quantity has display text, the field is read exactly from its text, and a field
// with no text counts as 0. Otherwise it comes from the numeric value. Both give 8-place exact
// values, so comparisons avoid binary rounding.
TOutputQty OutputRowQty(const TMRPOutputTreeAccess& A, const void* ANode, TMRPOutputQtyField AField)
{
    if (!OutputIsNone(A.GetText(ANode, oqQty))) {
        const QVariant text = A.GetText(ANode, AField);
        return OutputIsNone(text) ? TOutputQty::FromNumber(0, 8) : TOutputQty::FromValue(text.toString(), 8);
    }
    return TOutputQty::FromValue(OutputNumber(A.Get(ANode, AField)), 8);
}

// A row is open only if it and every ancestor still have planned above released; the walk stops at
// the first row that is not.
bool IsOutputRowOpen(const TMRPOutputTreeAccess& A, const void* ANode)
{
    for (const void* n = ANode; n; n = A.Parent(n))
        if (!(OutputRowQty(A, n, oqQty) > OutputRowQty(A, n, oqDestQty)))
            return false;
    return true;
}

// Converts a stock-unit quantity into the row's unit by dividing by the rate, e.g. 120 at rate 12
// gives 10; a zero or missing rate gives a null result and false.
bool OutputQtyInUnit(double AQty, const QVariant& ARate, QVariant& AResult)
{
    const double rate = OutputNumber(ARate);
    if (rate == 0) {
        AResult = QVariant();
        return false;
    }
    AResult = OutputRound8(AQty / rate);
    return true;
}

// Sets the release on one row, given either in stock units (then converted for display) or in the
// row's unit (multiplied by the rate, e.g. 5 at rate 12 gives 60). It then refreshes the open
// remainder and, below the top level, rebuilds the parent. With a zero rate, a unit entry yields 0
// in stock units and the row gets the zero-rate message.
void EditOutputQty(TMRPOutputTreeAccess& A, const void* ANode, const QVariant& AValue, bool AInStockUnit)
{
    double qty = OutputNumber(AValue);
    if (AInStockUnit) {
        A.Set(ANode, oqDoDestQty, qty);
        setConverted(A, ANode, qty);
    } else {
        qty = OutputRound8(qty * get(A, ANode, oqUnitRate));
        A.Set(ANode, oqDoDestQty, qty);
        A.Set(ANode, oqDoDestQtyU, OutputNumber(AValue));
        A.SetMessage(ANode, OutputNumber(A.Get(ANode, oqUnitRate)) == 0 ? OutputMsgZeroUnitRate : QString());
    }
    A.Set(ANode, oqUnDestQty, OutputRound8(openQty(A, ANode) - qty));
    if (A.Level(ANode) > 0)
        RecalcOutputFromChildren(A, A.Parent(ANode));
}

// Rebuilds a row's release from its children, skipping children with no release value. Under a
// top-level row, children add up directly. Deeper down, each child's release is scaled by row
// quantity over child quantity, e.g. row 100, child 50 and child release 20 adds 40.
void RecalcOutputFromChildren(TMRPOutputTreeAccess& A, const void* ARow)
{
    if (!ARow)
        return;
    const int level = A.Level(ARow);
    const double rowQty = get(A, ARow, oqQty);
    double sum = 0;
    for (int i = 0; i < A.ChildCount(ARow); ++i) {
        const void* c = A.Child(ARow, i);
        const QVariant v = A.Get(c, oqDoDestQty);
        if (OutputIsNone(v))
            continue;
        if (level == 0) {
            sum += OutputNumber(v);
            continue;
        }
        const double childQty = get(A, c, oqQty);
        if (childQty == 0) {
            // Nothing planned gives no ratio back into the row's item.
            if (OutputNumber(v) != 0)
                A.SetMessage(c, OutputMsgZeroPlanQty);
            continue;
        }
        sum += OutputRound8(OutputNumber(v) * rowQty / childQty);
    }
    // Below the top level, the change against the old release is added to the parent's release and
    // taken from its open remainder, without rescanning the parent's other children.
    const double before = get(A, ARow, oqDoDestQty);
    if (level > 0) {
        const void* p = A.Parent(ARow);
        const double delta = sum - before;
        const double pQty = get(A, p, oqDoDestQty) + delta;
        A.Set(p, oqDoDestQty, pQty);
        setConverted(A, p, pQty);
        A.Set(p, oqUnDestQty, get(A, p, oqUnDestQty) - delta);
    }
    // The row then takes the sum, and its open remainder becomes planned minus released minus that
    // sum.
    A.Set(ARow, oqDoDestQty, sum);
    setConverted(A, ARow, sum);
    A.Set(ARow, oqUnDestQty, OutputRound8(openQty(A, ARow) - sum));
}

// Flips a row between releasing nothing and releasing all of its open remainder, then rebuilds the
// parent; for a top-level row the parent is null and the rebuild returns at once.
void ToggleOutputRow(TMRPOutputTreeAccess& A, const void* ANode)
{
    if (get(A, ANode, oqDoDestQty) == 0) {
        const double open = get(A, ANode, oqUnDestQty);
        A.Set(ANode, oqDoDestQty, open);
        setConverted(A, ANode, open);
        A.Set(ANode, oqUnDestQty, 0.0);
    } else {
        A.Set(ANode, oqDoDestQty, 0.0);
        A.Set(ANode, oqDoDestQtyU, 0.0);
        A.SetMessage(ANode, QString());
        A.Set(ANode, oqUnDestQty, OutputRound8(openQty(A, ANode)));
    }
    RecalcOutputFromChildren(A, A.Parent(ANode));
}

// Spreads a quantity over period columns. Without hints, the whole quantity falls in the row's own
// period. With hints, each "key=value" line gives a period and its value; the key is at most two
// digits or letters, read by BaseTextToInt in base 36. LimitedSum adds exactly the values up to
// AEndPeriod, and BeyondEnd marks any value after it or outside the columns.
TMRPPeriodSpread SpreadOutputPeriods(const QString& AHints, double AQty, int AOwnPeriod, int APeriodCount, int AEndPeriod)
{
    TMRPPeriodSpread spread;
    if (AHints.trimmed().isEmpty()) {
        if (AOwnPeriod >= 0 && AOwnPeriod < APeriodCount) {
            spread.Periods[AOwnPeriod] = AQty;
            if (AOwnPeriod <= AEndPeriod)
                spread.LimitedSum = AQty;
            else
                spread.BeyondEnd = true;
        } else {
            // A period without a column counts nothing up to the end period.
            spread.BeyondEnd = true;
        }
        return spread;
    }
    const QStringList lines = AHints.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    TOutputQty limited;
    // Lines are read last to first, so for a repeated period Periods keeps the earliest line's
    // value, while LimitedSum counts every line within the end period.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const int eq = it->indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = it->left(eq).trimmed();
        bool okKey = key.size() <= 2;
        for (const QChar ch : key)
            okKey = okKey && (ch.isDigit() || (ch.toUpper() >= u'A' && ch.toUpper() <= u'Z'));
        bool okValue = false;
        const double value = it->mid(eq + 1).trimmed().toDouble(&okValue);
        if (!okKey || !okValue)
            continue;
        const int period = int(BaseTextToInt(key, 36));
        if (period < 0)
            continue;
        if (period >= APeriodCount) {
            // A period without a column lies after the end period too.
            spread.BeyondEnd = true;
            continue;
        }
        spread.Periods[period] = value;
        TOutputQty exact;
        if (period > AEndPeriod)
            spread.BeyondEnd = true;
        else if (TOutputQty::FromText(QStringView(*it).mid(eq + 1), 8, exact))
            limited += exact;
    }
    spread.LimitedSum = limited.ToDouble();
    return spread;
}

// Quantity that may still be released: the planned quantity, minus what is already released, never
// below 0. When limiting by period and some quantity lies beyond the end, the planned quantity is
// first capped by the in-window sum. For example, planned 100, in-window 60 and released 20 gives
// 40.
double OutputQtyToRelease(const TMRPPeriodSpread& ASpread, double AQty, double ADestQty, bool ALimitByPeriod, int AScale)
{
    const TOutputQty qty = TOutputQty::FromNumber(AQty, AScale);
    const TOutputQty upTo = ALimitByPeriod && ASpread.BeyondEnd ? Min(TOutputQty::FromNumber(ASpread.LimitedSum, AScale), qty) : qty;
    const TOutputQty r = upTo - TOutputQty::FromNumber(ADestQty, AScale);
    return r.IsPositive() ? r.ToDouble() : 0;
}

// Parses the demand list text. '|' is removed, each line is "iid:hint", and lines are sorted as
// text so the lines of one demand sit together. Each demand sums the exact values after "=" in its
// hints, keeps all hint lines joined with CRLF, and takes its period from the first two characters
// of its first hint. For example, "7:01=3" and "7:02=4" give demand 7 with quantity 7 and two hint
// lines.
std::vector<TMRPOutputDemand> ParseOutputDemands(const QString& APDmdIIDs)
{
    QStringList lines = QString(APDmdIIDs).remove(u'|').split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    lines.sort();
    std::vector<TMRPOutputDemand> out;
    for (const QString& line : lines) {
        const int colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString iid = line.left(colon).trimmed();
        const QString hint = line.mid(colon + 1);
        if (out.empty() || out.back().IID != iid) {
            out.push_back({iid, TOutputQty::FromNumber(0, 8), 0, QString()});
            out.back().Period = int(BaseTextToInt(hint.left(2), 36));
        }
        TOutputQty qty;
        if (const int eq = hint.indexOf(u'='); eq >= 0 && TOutputQty::FromText(QStringView(hint).mid(eq + 1), 8, qty))
            out.back().Qty += qty;
        out.back().Hints += hint + QStringLiteral("\r\n");
    }
    return out;
}

// Writes one insert per demand into #QZ_MRP_OutputDmds. Ids that do not parse as integers are
// dropped, the quantity is written as 8-place text and the hints as a quoted literal. An empty
// list gives empty text.
QString OutputDemandInsertSQL(const std::vector<TMRPOutputDemand>& ADemands)
{
    QString sql;
    for (const TMRPOutputDemand& d : ADemands) {
        bool ok = false;
        const qlonglong iid = d.IID.toLongLong(&ok);
        if (!ok)
            continue; // only numbers go into the statement
        sql += QStringLiteral("insert #QZ_MRP_OutputDmds (DmdIID, DmdQty, Period, Hints) values (%1, %2, %3, %4)\r")
                   .arg(iid)
                   .arg(d.Qty.Rounded(8).ToText())
                   .arg(d.Period)
                   .arg(kvado::SqlQuoted(d.Hints));
    }
    return sql;
}

// Substitute quantity is demand quantity times SubRQty divided by SubQty, rounded to 8 places,
// e.g. 100 with SubQty 2 and SubRQty 3 gives 150.
bool OutputSubstituteQty(double AQty, double ASubQty, double ASubRQty, double& AResult)
{
    // A ratio at or below 0 (or no number) gives no substitute quantity: the
    // plan refuses such a pair, and a ratio changed since must not release a
    // negative figure.
    if (!(ASubQty > 0) || !(ASubRQty > 0) || !std::isfinite(ASubQty) || !std::isfinite(ASubRQty)) {
        AResult = 0;
        return false;
    }
    AResult = OutputRound8(AQty * ASubRQty / ASubQty);
    return true;
}

// Exact counterpart for display: any missing, unparsable or non-positive input, or a decimal
// error, gives a null variant.
QVariant OutputSubstituteQtyText(const QVariant& AQty, const QVariant& ASubQty, const QVariant& ASubRQty)
{
    TOutputQty qty, subQty, subRQty;
    const auto read = [](const QVariant& v, TOutputQty& q) {
        return v.isValid() && !v.isNull() && TOutputQty::FromText(v.toString(), 8, q);
    };
    if (!read(AQty, qty) || !read(ASubQty, subQty) || !read(ASubRQty, subRQty) || !subQty.IsPositive() || !subRQty.IsPositive())
        return {};
    // SubRQty of the substitute for every SubQty of the demand's item: the
    // substitute's figure is the demand's counted as a row in its parent.
    try {
        return OutputQtyInParent(qty, subRQty, subQty).ToText();
    } catch (const kvdec::DecimalError&) {
        return {};
    }
}

// Builds SubGroupType and SubGroupNo as CASE expressions on the substitute item's ItmMrpGroup,
// each branch a literal computed from the origin. Groups 1 and 2 use the origin line and the
// origin document, but only for origin types 2 and 4 that have an id. Group 3 uses the sub-tag, or
// else the tag, and groups 4 and 5 the origin number with and without the entry. Group 6 uses the
// customer name, group 9 the origin's own group, and other groups get 0 and ''. Example: type 2,
// number A, entry 3 gives type 1 with "A/3" and type 2 with "A".
QString OutputSubstituteGroupSQL(const TMRPOutputOrigin& O)
{
    const auto q = [](const QString& s) { return kvado::SqlQuoted(s); };
    const bool docOrigin = (O.OrigType == 2 || O.OrigType == 4) && !O.OrigID.isEmpty();
    const QString entry = O.OrigEntry != 0 ? u'/' + QString::number(O.OrigEntry) : QString();
    // Rule 1: the origin line, rule 2: the origin document.
    const int t1 = !docOrigin ? 0 : (O.OrigEntry == 0 ? (O.OrigType == 2 ? 2 : 4) : (O.OrigType == 2 ? 1 : 3));
    const QString n1 = docOrigin ? O.OrigNo + entry : QString();
    const int t2 = !docOrigin ? 0 : (O.OrigType == 2 ? 2 : 4);
    const QString n2 = docOrigin ? O.OrigNo : QString();
    // Rule 3: the demand classification.
    const bool tagged = !O.OrigTag.isEmpty() || !O.OrigSubTag.isEmpty();
    const QString n3 = !O.OrigSubTag.isEmpty() ? O.OrigSubTag : O.OrigTag;
    // Rules 4 and 5: the origin number as a group of its own.
    const bool numbered = (O.OrigType == 2 || O.OrigType == 4) && !O.OrigNo.isEmpty();
    const QString n4 = numbered ? O.OrigNo + entry : QString();
    const QString n5 = numbered ? O.OrigNo : QString();
    // Rule 6: the customer.
    const bool customer = !O.CustName.isEmpty();
    return QStringLiteral("SubGroupType=(case mt.ItmMrpGroup when 1 then %1 when 2 then %2 when 3 then %3 when 4 then %4 "
                          "when 5 then %4 when 6 then %5 when 9 then %6 else 0 end),SubGroupNo=(case mt.ItmMrpGroup when 1 "
                          "then %7 when 2 then %8 when 3 then %9 when 4 then %10 when 5 then %11 when 6 then %12 when 9 then "
                          "%13 else '' end)")
        .arg(t1)
        .arg(t2)
        .arg(tagged ? 9 : 0)
        .arg(numbered ? 9 : 0)
        .arg(customer ? 9 : 0)
        .arg(O.GroupType)
        .arg(q(n1), q(n2), q(n3), q(n4), q(n5), q(O.CustName), q(O.GroupNo));
}
