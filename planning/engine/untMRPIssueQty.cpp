#include "untMRPIssueQty.h"
#include "Ado.h"
#include "untMRPUtils.h"

#include <QLocale>
#include <algorithm>
#include <QStringList>
#include <cmath>
#include <limits>

namespace untMRPIssueQty {

namespace {

// Eight decimals, a half going to the even neighbour; a figure that is
// already on eight decimals stays as it is.
double roundLoss(double AValue)
{
    if (!std::isfinite(AValue))
        return AValue;
    // A half exactly between two neighbours goes to the even one whatever the
    // floating-point rounding mode is (halving is exact, so the rounded half of
    // a tie n + 1/2 is the even neighbour's half).
    const double scaled = AValue * 1e8;
    double whole = std::round(scaled);
    if (std::fabs(whole - scaled) == 0.5)
        whole = 2.0 * std::round(scaled / 2.0);
    const double r = whole / 1e8;
    return r == 0 ? 0.0 : r;
}

// What a loss may add: never less than nothing, never beyond a finite figure.
double keepLoss(double ALoss)
{
    return std::isfinite(ALoss) && ALoss > 0 ? ALoss : 0.0;
}

} // namespace

double StepLossQty(bool ADivide, double AQty, double ARate)
{
    if (!(ARate > 0) || !std::isfinite(ARate) || !std::isfinite(AQty))
        return 0;
    if (ADivide) {
        if (ARate >= 100)
            return 0;
        return roundLoss(AQty * 100 / (100 - ARate) - AQty);
    }
    return roundLoss(AQty * ARate / 100);
}

double LossRateOf(bool ADivide, double AQty, double ALossQty)
{
    if (!(ALossQty > 0))
        return 0;
    // The divide mode's denominator is the issued quantity, never 0 here.
    const double base = ADivide ? AQty + ALossQty : AQty;
    if (!(base > 0))
        return 0;
    const double rate = roundLoss(ALossQty * 100 / base);
    return std::isfinite(rate) ? rate : 0.0;
}

double LossTextToFloat(const QString& AText)
{
    const QString text = AText.trimmed();
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

TLossSteps ParseLossSteps(const QString& AText)
{
    TLossSteps r;
    QString text = AText.trimmed();
    if (text.isEmpty())
        return r;
    r.Plain = false;
    text.remove(u' ');
    if (!text.endsWith(u'|'))
        text += u'|';
    // Steps between bars; the text ends with a bar, so the last part is empty.
    QStringList steps = text.split(u'|');
    steps.removeLast();
    r.Steps.reserve(steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        TLossStep s;
        QString value = step;
        const qsizetype colon = step.indexOf(u':');
        if (colon >= 0) {
            s.Bound = LossTextToFloat(step.left(colon));
            value = step.mid(colon + 1);
        } else if (i == steps.size() - 1) {
            s.Bound = std::numeric_limits<double>::max();
        }
        if (!value.contains(u'%')) {
            s.Kind = TLossStep::lkFixed;
            s.Value = LossTextToFloat(value);
        } else if (!value.contains(u'+') && !value.contains(u'-')) {
            s.Kind = TLossStep::lkRate;
            s.Value = LossTextToFloat(value.left(value.size() - 1));
        } else {
            s.Kind = TLossStep::lkRamp;
            s.Value = LossTextToFloat(value.left(value.size() - 2));
        }
        r.Steps.push_back(s);
    }
    return r;
}

double StepsLossQty(bool ADivide, const TLossSteps& ASteps, double AQty, double ADefaultRate)
{
    if (AQty < 0 || !std::isfinite(AQty))
        return 0;
    if (ASteps.Plain)
        return StepLossQty(ADivide, AQty, ADefaultRate);
    double total = 0;
    double done = 0;
    double prevRate = 0;
    double remaining = AQty;
    for (const TLossStep& s : ASteps.Steps) {
        const double width = s.Bound >= done ? s.Bound - done : 0;
        const double part = std::min(width, remaining);
        double loss = 0;
        double rate = -1;
        switch (s.Kind) {
        case TLossStep::lkFixed:
            loss = keepLoss(s.Value);
            break;
        case TLossStep::lkRate:
            rate = s.Value;
            loss = StepLossQty(ADivide, part, rate);
            break;
        case TLossStep::lkRamp:
            rate = s.Value;
            if (part < width)
                rate = (rate - prevRate) * part / width + prevRate;
            loss = StepLossQty(ADivide, part, rate);
            break;
        }
        total += keepLoss(loss);
        remaining -= width;
        if (!(remaining > 0))
            break;
        done += width;
        if (rate >= 0)
            prevRate = rate;
    }
    return keepLoss(total);
}

double StepsLossQty(bool ADivide, const QString& AText, double AQty, double ADefaultRate)
{
    return StepsLossQty(ADivide, ParseLossSteps(AText), AQty, ADefaultRate);
}

QString LossFormulaSQL()
{
    return QStringLiteral("select LosType from QZ_MRP_LossRateType with(nolock)");
}

bool LossFormulaDivides(const TCustomADODataSet& ARead)
{
    if (ARead.IsEmpty())
        return false;
    const TField* field = ARead.FindField(QStringLiteral("LosType"));
    return field && field->AsBoolean();
}

QString BuildIssueLossTextSQL(const QString& ALine, const QString& ASetting, bool AForFormat)
{
    const QString percent = AForFormat ? QStringLiteral("%%") : QStringLiteral("%");
    return QStringLiteral("(case %2.ItmPutLossType when 1 then null when 2 then %2.ItmPutLossRate else (case when "
                          "%1.BomPutLossRate<>'' then %1.BomPutLossRate else cast(%1.BomLossRate as varchar(20))+'%3' "
                          "end) end)")
        .arg(ALine, ASetting, percent);
}

TIssueBadKind CheckIssueLine(const TIssueLine& ALine)
{
    // a base of nothing or below would need an endless or a negative figure
    if (!(ALine.BomBaseQty > 0) || !std::isfinite(ALine.BomBaseQty))
        return ibBaseQty;
    // a yield of nothing or below would issue nothing or a negative figure
    if (!ALine.BomFixed && (!(ALine.BomPrdOkRate > 0) || !std::isfinite(ALine.BomPrdOkRate)))
        return ibYield;
    return ibNone;
}

TIssueQty CalcIssueQty(const TIssueLine& ALine, double AQty, bool AUseStdQty, bool ADivide)
{
    return CalcIssueQty(ALine, ParseLossSteps(ALine.PutLossRate), AQty, AUseStdQty, ADivide);
}

namespace {

// The gross figures of a line for AQty of the parent, on eight decimals.
struct TGross {
    double Unit = 0, Net = 0, NetX = 0, LossX = 0;
};

TGross GrossOf(const TIssueLine& ALine, const TLossSteps& ASteps, double AQty, bool AUseStdQty, bool ADivide)
{
    TGross g;
    g.Unit = (AUseStdQty ? ALine.BomQty : ALine.BomUQty) * ALine.BomPercent / 100;
    // Gross on eight decimals: net usage, the yield charged, the loss on top.
    // (to the nearest eighth decimal without RoundTo's nudge, which on
    // millions would lift a whole quantity by a last digit and then a unit)
    g.Net = roundLoss((ALine.BomFixed ? 1 : AQty) * g.Unit / ALine.BomBaseQty);
    g.NetX = ALine.BomFixed ? g.Net : roundLoss(g.Net * 100 / ALine.BomPrdOkRate);
    g.LossX = roundLoss(StepsLossQty(ADivide, ASteps, g.NetX, 0));
    return g;
}

int IssueDecimals(const TIssueLine& ALine)
{
    return ALine.ItmDecimal < 0 || ALine.ItmDecimal > 8 ? 8 : ALine.ItmDecimal;
}

// A figure rounded up to the unit an item is issued in: its decimals, whole
// units when it demands them.
double RoundedUp(double AValue, bool APutInteger, int ADecimals)
{
    return untMRPUtils::CeilItemQty(AValue, APutInteger ? 1 : 0, ADecimals);
}

// Only the total is rounded, and up: never below what the order consumes.
double RoundedIssue(const TIssueLine& ALine, double AGross)
{
    return RoundedUp(AGross, ALine.PutInteger, IssueDecimals(ALine));
}

} // namespace

TIssueQty CalcIssueQty(const TIssueLine& ALine, const TLossSteps& ASteps, double AQty, bool AUseStdQty, bool ADivide)
{
    using untMRPUtils::RoundTo;
    TIssueQty r;
    r.Decimals = IssueDecimals(ALine);
    const TGross g = GrossOf(ALine, ASteps, AQty, AUseStdQty, ADivide);
    r.UnitQty = RoundTo(g.Unit, 8);
    r.Gross = g.NetX + g.LossX;
    r.Qty = RoundedIssue(ALine, r.Gross);
    // The figures a material list shows beside it (0.4 of a whole part is 1
    // net and 0 loss beside 1, not 0 and 0; 1.004 and a loss of 1.004 at two
    // decimals are 1.01 and 1 beside 2.01, not 1 and 1).
    SetShownNetAndLoss(r, g.Net, g.NetX, ALine.PutInteger, ADivide);
    return r;
}

void SetShownNetAndLoss(TIssueQty& AIssue, double ANet, double ANetX, bool APutInteger, bool ADivide)
{
    using untMRPUtils::RoundTo;
    const int d = AIssue.Decimals;
    AIssue.Net = std::min(RoundedUp(ANet, APutInteger, d), AIssue.Qty);
    AIssue.NetX = std::min(RoundedUp(ANetX, APutInteger, d), AIssue.Qty);
    AIssue.Loss = RoundTo(AIssue.Qty - AIssue.Net, d);
    AIssue.LossX = RoundTo(AIssue.Qty - AIssue.NetX, d);
    // the rates of the figures shown, not of the gross before rounding
    AIssue.LossRateX = LossRateOf(ADivide, AIssue.NetX, AIssue.LossX);
    AIssue.LossRate = LossRateOf(ADivide, AIssue.Net, AIssue.Loss);
}

double IssueQty(const TIssueLine& ALine, const TLossSteps& ASteps, double AQty, bool AUseStdQty, bool ADivide)
{
    const TGross g = GrossOf(ALine, ASteps, AQty, AUseStdQty, ADivide);
    return RoundedIssue(ALine, g.NetX + g.LossX);
}

} // namespace untMRPIssueQty
