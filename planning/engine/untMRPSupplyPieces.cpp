#include "untMRPSupplyPieces.h"
#include "untMRPUtils.h"

using untMRPUtils::DateToDay;

#include <algorithm>
#include <bit>
#include <cmath>

namespace untMRPSupplyPieces {

std::int64_t PeriodPieceDueDay(const TPlanPeriods& APeriods, const TInt64DynArray& AHolidays, int APeriod)
{
    if (APeriods.empty())
        return 0;
    if (APeriod <= 0)
        return WorkDayOnOrBefore(AHolidays, DateToDay(APeriods[0].DateEnd));
    const TPlanPeriod& p = APeriods[std::min<size_t>(APeriod, APeriods.size() - 1)];
    const std::int64_t begin = DateToDay(p.DateBegin);
    const std::int64_t first = WorkDayOnOrAfter(AHolidays, begin);
    return first > DateToDay(p.DateEnd) ? WorkDayOnOrBefore(AHolidays, begin) : first;
}

std::vector<TSupplyPiece> SupplyPieces(const TPieceParent& AParent, const TPlanPeriods& APeriods,
                                       const TInt64DynArray& AHolidays)
{
    std::vector<TSupplyPiece> pieces;
    if (AParent.Hints.isEmpty())
        return pieces;
    const int decimals = AParent.PutInteger == 1 ? 0 : untMRPUtils::EffectiveDecimals(AParent.Decimal);
    // Each period's piece is what its hint asks, as the release makes the
    // orders: the periods in turn take what the supply still makes, so hints
    // beyond it (a request partly done since its periods were spread) are cut
    // from the last periods, and what the hints leave of it is due with the
    // supply's own period.
    struct TAsked {
        int Period;
        double Qty;
    };
    std::vector<TAsked> asked;
    int count = 0;
    double left = untMRPUtils::RoundTo(AParent.Qty, decimals);
    for (const THintEntry& e : ParseHints(AParent.Hints)) {
        if (!(e.Qty > 0))
            continue;
        ++count;
        const double q = untMRPUtils::RoundTo(std::min(e.Qty, left), decimals);
        if (!(q > 0))
            continue;
        asked.push_back({e.Period, q});
        left = untMRPUtils::RoundTo(left - q, decimals);
    }
    const int ownPeriod = std::max(0, FindPlanPeriodIndex(APeriods, static_cast<TDateTime>(AParent.Due)));
    if (left > 0 && !asked.empty()) {
        // What the hints leave goes with the supply's own period.
        auto own = std::find_if(asked.begin(), asked.end(), [&](const TAsked& a) { return a.Period >= ownPeriod; });
        if (own != asked.end() && own->Period == ownPeriod)
            own->Qty = untMRPUtils::RoundTo(own->Qty + left, decimals);
        else
            asked.insert(own, {ownPeriod, left});
    }
    if (count < 2 || asked.size() < 2)
        return pieces;
    pieces.reserve(asked.size());
    for (const TAsked& a : asked) {
        TSupplyPiece p;
        p.Period = a.Period;
        // The order of a piece is of whole units of its item, or its decimals,
        // as the release makes it; what binary sums left in the hints is no part.
        p.Qty = a.Qty;
        if (a.Period == ownPeriod) {
            // The supply's own period's piece keeps the supply's dates.
            p.LeadDays = AParent.LeadDays;
            p.Due = AParent.Due;
            p.Start = AParent.Start > 0 ? AParent.Start : DateToDay(ShiftWorkDays(AHolidays, p.LeadDays, p.Due));
        } else {
            // A later piece starts the lead time of its own quantity before its due day.
            p.LeadDays = AParent.Planned && AParent.VarLeadTime > 0 && AParent.VarLeadLot > 0
                             ? CalcVarLeadTime(AParent.FixLeadTime, AParent.VarLeadTime, AParent.VarLeadLot, p.Qty)
                             : AParent.LeadDays;
            p.Due = PeriodPieceDueDay(APeriods, AHolidays, a.Period);
            p.Start = DateToDay(ShiftWorkDays(AHolidays, p.LeadDays, p.Due));
        }
        pieces.push_back(p);
    }
    return pieces;
}

double LineIssueQty(const TPieceLine& ALine, double AQty, bool ADivide)
{
    double qty = untMRPIssueQty::IssueQty(ALine.Issue, ALine.Steps, AQty, ALine.UseStdQty, ADivide);
    if (!ALine.UseStdQty)
        qty *= ALine.Factor;
    return qty;
}

TLinePieces LinePieces(const TPieceLine& ALine, const TPieceParent& AParent, const std::vector<TSupplyPiece>& APieces,
                       bool ADivide)
{
    TLinePieces r;
    if (APieces.empty()) {
        r.InEffect = ALine.InEffect(AParent.Start);
        if (r.InEffect)
            r.Total = LineIssueQty(ALine, AParent.Qty, ADivide);
        return r;
    }
    r.Qtys.reserve(APieces.size());
    if (AParent.OneOrder) {
        r.InEffect = ALine.InEffect(AParent.Start);
        if (!r.InEffect) {
            r.Qtys.assign(APieces.size(), 0.0);
            return r;
        }
        r.Total = LineIssueQty(ALine, AParent.Qty, ADivide);
        double cum = 0, given = 0;
        for (size_t i = 0; i < APieces.size(); ++i) {
            cum += APieces[i].Qty;
            double q = r.Total - given;
            if (i + 1 < APieces.size() && AParent.Qty > 0)
                q = std::min(q, untMRPUtils::RoundItemQty(cum * r.Total / AParent.Qty - given,
                                                          ALine.Issue.PutInteger ? 1 : 0, ALine.Issue.ItmDecimal));
            q = std::max(q, 0.0);
            given += q;
            r.Qtys.push_back(q);
        }
        return r;
    }
    bool every = true;
    for (const TSupplyPiece& p : APieces) {
        double q = 0;
        if (ALine.InEffect(p.Start)) {
            q = LineIssueQty(ALine, p.Qty, ADivide);
            r.InEffect = true;
        } else {
            every = false;
        }
        r.Qtys.push_back(q);
        r.Total += q;
    }
    if (every)
        r.Total = std::max(r.Total, LineIssueQty(ALine, AParent.Qty, ADivide));
    return r;
}

namespace {

bool SameFigure(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every figure LinePieces works a line out from is the same in both.
bool IssueAlike(const TPieceLine& a, const TPieceLine& b)
{
    const untMRPIssueQty::TIssueLine &x = a.Issue, &y = b.Issue;
    if (!SameFigure(x.BomQty, y.BomQty) || !SameFigure(x.BomUQty, y.BomUQty) || !SameFigure(x.BomPercent, y.BomPercent)
        || !SameFigure(x.BomBaseQty, y.BomBaseQty) || !SameFigure(x.BomPrdOkRate, y.BomPrdOkRate)
        || x.BomFixed != y.BomFixed || x.ItmDecimal != y.ItmDecimal || x.PutInteger != y.PutInteger
        || x.PutLossRate != y.PutLossRate)
        return false;
    if (a.UseStdQty != b.UseStdQty || !SameFigure(a.Factor, b.Factor) || a.BeginDay != b.BeginDay
        || a.EndDay != b.EndDay || a.Steps.Plain != b.Steps.Plain || a.Steps.Steps.size() != b.Steps.Steps.size())
        return false;
    for (size_t i = 0; i < a.Steps.Steps.size(); ++i) {
        const untMRPIssueQty::TLossStep &s = a.Steps.Steps[i], &t = b.Steps.Steps[i];
        if (s.Kind != t.Kind || !SameFigure(s.Bound, t.Bound) || !SameFigure(s.Value, t.Value))
            return false;
    }
    return true;
}

} // namespace

const TLinePieces& TParentLines::Pieces(const TPieceLine& ALine, const TPieceParent& AParent,
                                        const std::vector<TSupplyPiece>& APieces, bool ADivide)
{
    // A parent of one order works a line out in one step: nothing to keep.
    if (APieces.empty()) {
        FOther = LinePieces(ALine, AParent, APieces, ADivide);
        return FOther;
    }
    if (&AParent != FParent || &APieces != FPieces || ADivide != FDivide) {
        FParent = &AParent;
        FPieces = &APieces;
        FDivide = ADivide;
        FLines.clear();
    }
    for (const auto& [line, pieces] : FLines)
        if (IssueAlike(line, ALine))
            return pieces;
    if (FLines.size() >= kKept) {
        FOther = LinePieces(ALine, AParent, APieces, ADivide);
        return FOther;
    }
    FLines.emplace_back(ALine, LinePieces(ALine, AParent, APieces, ADivide));
    return FLines.back().second;
}

std::vector<TComponentPiece> OrderLinePieces(const QString& AHints, double AOrderQty, double ALineQty, int ALeadDays,
                                             int AItmPutInteger, int AItmDecimal, const TPlanPeriods& APeriods,
                                             const TInt64DynArray& AHolidays)
{
    std::vector<TComponentPiece> pieces;
    if (!(AOrderQty > 0) || !(ALineQty > 0) || AHints.isEmpty())
        return pieces;
    double cum = 0, given = 0;
    for (const THintEntry& e : ParseHints(AHints)) {
        if (!(e.Qty > 0))
            continue;
        cum += e.Qty;
        const double q = untMRPUtils::RoundItemQty(cum * ALineQty / AOrderQty - given, AItmPutInteger, AItmDecimal);
        if (!(q > 0))
            continue;
        given += q;
        pieces.push_back({e.Period, q, ALeadDays, PeriodPieceDueDay(APeriods, AHolidays, e.Period)});
    }
    return pieces;
}

} // namespace untMRPSupplyPieces
