/*
 * Splits a supply's quantity over the periods of its hints in exact decimals at precision 38 and
 * the parent item's scale, then dates each resulting piece. SupplyPieces runs SplitSupply on the
 * whole quantity with nothing released, and it returns pieces only when there are at least two.
 * LinePieces turns those pieces into each BOM line's issue quantities. TParentLines reuses a
 * result for lines with identical figures as long as it is given the same parent, pieces and
 * divide flag. OrderLinePieces spreads an open order's line over its hints in step with its
 * output.
 */
#include "untMRPSupplyPieces.h"
#include "untMRPUtils.h"

using untMRPUtils::DateToDay;
using untMRPUtils::PeriodKeyToIndex;

#include <algorithm>
#include <bit>
#include <cmath>

namespace untMRPSupplyPieces {

std::int64_t PeriodPieceDueDay(const TPlanPeriods& APeriods, const TInt64DynArray& AHolidays, int APeriod)
{
    if (APeriods.empty())
        return 0;
    // Period 0 is due on the last working day on or before the end of its own range.
    if (APeriod <= 0)
        return WorkDayOnOrBefore(AHolidays, DateToDay(APeriods[0].DateEnd));
    // An index past the last period is clamped to the last one.
    const TPlanPeriod& p = APeriods[std::min<size_t>(APeriod, APeriods.size() - 1)];
    const std::int64_t begin = DateToDay(p.DateBegin);
    const std::int64_t first = WorkDayOnOrAfter(AHolidays, begin);
    // If no working day falls inside the period, the working day before its begin is used. For
    // example, a period of days 100 to 102 with all three as holidays finds 103, which is past the
    // end, so the result falls back to the working day before 100.
    return first > DateToDay(p.DateEnd) ? WorkDayOnOrBefore(AHolidays, begin) : first;
}

namespace {

constexpr int kPrecision = 38;

kvdec::Decimal add(const kvdec::Decimal& a, const kvdec::Decimal& b, int scale)
{
    return kvdec::Decimal::apply(kvdec::Op::Add, a, b, {kPrecision, scale});
}

kvdec::Decimal sub(const kvdec::Decimal& a, const kvdec::Decimal& b, int scale)
{
    return kvdec::Decimal::apply(kvdec::Op::Sub, a, b, {kPrecision, scale});
}

bool positive(const kvdec::Decimal& d)
{
    // This is strictly greater than zero: zero and negatives are both false.
    return !d.isZero() && !d.isNegative();
}

struct THinted {
    int Period;
    kvdec::Decimal Qty;
};

// The hints' quantities at the item's places, in period order, a period's
// lines added up; a line naming no period of the scheme, or no number, is
// passed over.
std::vector<THinted> readHints(const QString& AHints, int AScale, size_t APeriods)
{
    std::vector<THinted> hinted;
    ForEachHintLine(AHints, [&](QStringView key, QStringView value) {
        if (key.isEmpty())
            return;
        const int period = PeriodKeyToIndex(key);
        if (period < 0 || size_t(period) >= APeriods)
            return;
        // The value is converted to Latin-1 bytes because tryParse reads a string_view of bytes.
        const QByteArray text = value.toLatin1();
        kvdec::Decimal d;
        if (text.trimmed().isEmpty() || !kvdec::Decimal::tryParse(std::string_view(text.constData(), size_t(text.size())), d))
            return;
        try {
            // A cast that overflows the precision throws, and that hint line is dropped instead of
            // failing the whole read.
            d = d.cast(kPrecision, AScale);
        } catch (const kvdec::DecimalError&) {
            return;
        }
        hinted.push_back({period, d});
    });
    PutHintsInPeriodOrder(hinted, [&](THinted& a, const THinted& b) { a.Qty = add(a.Qty, b.Qty, AScale); });
    return hinted;
}

// The unit the last digit of a quantity's shortest text with fifteen
// significant digits stands for: what a hints text can carry of it.
double textUnit(const kvdec::Decimal& AQty)
{
    const double a = std::fabs(AQty.toDouble());
    if (!(a > 0) || !std::isfinite(a))
        return 0;
    // For example, 1234.5 has floor(log10) = 3, so the unit is 10^-11. Zero, NaN and infinity give
    // 0.
    return std::pow(10.0, std::floor(std::log10(a)) - 14);
}

int ownPeriodOf(const TPieceParent& AParent, const TPlanPeriods& APeriods)
{
    // A due day outside every period gives a negative index, which is raised to period 0.
    return std::max(0, FindPlanPeriodIndex(APeriods, static_cast<TDateTime>(AParent.Due)));
}

// A piece of AQty in APeriod, dated as its order is.
TExactPiece datedPiece(const TPieceParent& AParent, int APeriod, const kvdec::Decimal& AQty, bool ASupplyDates,
                        const TPlanPeriods& APeriods, const TInt64DynArray& AHolidays)
{
    TExactPiece exact{{}, AQty};
    TSupplyPiece& p = exact.Piece;
    p.Period = APeriod;
    p.Qty = AQty.toDouble();
    if (ASupplyDates) {
        p.LeadDays = AParent.LeadDays;
        p.Due = AParent.Due;
        // A supply without a start date gets one computed by shifting its due day back by its lead
        // days over working days.
        p.Start = AParent.Start > 0 ? AParent.Start : DateToDay(ShiftWorkDays(AHolidays, p.LeadDays, p.Due));
    } else {
        p.LeadDays = PieceLeadDays(AParent, p.Qty);
        p.Due = PeriodPieceDueDay(APeriods, AHolidays, APeriod);
        p.Start = DateToDay(ShiftWorkDays(AHolidays, p.LeadDays, p.Due));
    }
    return exact;
}

} // namespace

int PieceScale(const TPieceParent& AParent)
{
    return untMRPUtils::QtyPlaces(AParent.PutInteger, AParent.Decimal);
}

int PieceLeadDays(const TPieceParent& AParent, double AQty)
{
    // Variable lead time applies only to a planned supply with both a positive variable lead time
    // and a positive lot. Otherwise the supply's own lead days are used.
    return AParent.Planned && AParent.VarLeadTime > 0 && AParent.VarLeadLot > 0
               ? CalcVarLeadTime(AParent.FixLeadTime, AParent.VarLeadTime, AParent.VarLeadLot, AQty)
               : AParent.LeadDays;
}

std::vector<TExactPiece> SplitSupply(const TPieceParent& AParent, const kvdec::Decimal& AQty,
                                     const kvdec::Decimal& AReleased, const TPlanPeriods& APeriods,
                                     const TInt64DynArray& AHolidays)
{
    const int scale = PieceScale(AParent);
    std::vector<TExactPiece> pieces;
    const kvdec::Decimal zero = kvdec::Decimal::fromInt(0, kPrecision, scale);
    const kvdec::Decimal qty = AQty.cast(kPrecision, scale);
    // A quantity that is zero or negative at the item's scale yields no pieces.
    if (!positive(qty))
        return pieces;
    const kvdec::Decimal released = positive(AReleased) ? AReleased.cast(kPrecision, scale) : zero;
    // The periods share the released quantity plus the new quantity; for example, 30 released plus
    // 70 gives 100.
    const kvdec::Decimal total = add(released, qty, scale);
    // The periods in turn take what the supply makes, hints beyond it cut
    // from the last; what they leave is made in the supply's own period.
    std::vector<THinted> periods;
    kvdec::Decimal made = zero;
    const std::vector<THinted> hints = readHints(AParent.Hints, scale, APeriods.size());
    size_t taken = 0; // the hints the periods took
    // Hints are taken in order, each capped at what is left. Non-positive hints are skipped but
    // still counted in taken. For example, hints 40, 50 and 30 against 100 become 40, 50 and 10.
    for (; taken < hints.size(); ++taken) {
        const THinted& h = hints[taken];
        const kvdec::Decimal left = sub(total, made, scale);
        if (!positive(left))
            break;
        if (!positive(h.Qty))
            continue;
        const kvdec::Decimal q = std::min(h.Qty, left);
        made = add(made, q, scale);
        periods.push_back({h.Period, q});
    }
    // What the hints' texts could not carry of the quantities they gave,
    // asked only of a rest (most hints add up to the supply).
    auto textUnits = [&] {
        double units = 0;
        for (size_t i = 0; i < taken; ++i)
            if (positive(hints[i].Qty))
                units += textUnit(hints[i].Qty);
        return units;
    };
    const int ownPeriod = ownPeriodOf(AParent, APeriods);
    const kvdec::Decimal rest = sub(total, made, scale);
    // For example, three hints of 33.3333333333333 against 100 leave a rest of 1e-13. Each hint's
    // unit is 1e-13, so the units sum to 3e-13, and the rest goes to the last piece.
    if (positive(rest) && !periods.empty() && rest.toDouble() <= textUnits()) {
        // A trace the hints' texts dropped belongs to the last period's piece.
        periods.back().Qty = add(periods.back().Qty, rest, scale);
    } else if (positive(rest)) {
        // A larger rest merges into the own period's entry, or is inserted before the first later
        // period to keep period order. For example, periods 1 and 3 with own period 2 become 1, 2,
        // 3.
        auto own = std::find_if(periods.begin(), periods.end(), [&](const THinted& p) { return p.Period >= ownPeriod; });
        if (own != periods.end() && own->Period == ownPeriod)
            own->Qty = add(own->Qty, rest, scale);
        else
            periods.insert(own, {ownPeriod, rest});
    }
    // What was released before is taken off the earliest periods; the part of
    // each beyond it goes out now.
    const bool oneOrder = periods.size() < 2;
    // Each period's running range is [cum, cum+qty), and only the part above the released amount
    // becomes a piece. With 30 released and periods of 40, 50 and 10, the pieces are 10, 50 and
    // 10, which total the new 70.
    kvdec::Decimal cum = zero;
    for (const THinted& p : periods) {
        const kvdec::Decimal from = std::max(cum, released);
        cum = add(cum, p.Qty, scale);
        if (cum > from)
            pieces.push_back(datedPiece(AParent, p.Period, sub(cum, from, scale), oneOrder || p.Period == ownPeriod,
                                        APeriods, AHolidays));
    }
    return pieces;
}

std::vector<TSupplyPiece> SupplyPieces(const TPieceParent& AParent, const TPlanPeriods& APeriods,
                                       const TInt64DynArray& AHolidays)
{
    // No hints, a non-finite quantity or a non-positive quantity means one order, signalled by an
    // empty result.
    if (AParent.Hints.isEmpty() || !std::isfinite(AParent.Qty) || !(AParent.Qty > 0))
        return {};
    const int scale = PieceScale(AParent);
    std::vector<TExactPiece> split;
    try {
        split = SplitSupply(AParent, kvdec::Decimal::fromDouble(AParent.Qty, kPrecision, scale),
                            kvdec::Decimal::fromInt(0, kPrecision, scale), APeriods, AHolidays);
    } catch (const kvdec::DecimalError&) {
        return {}; // a figure beyond any order: one order
    }
    // A single piece is also one order, so no pieces are returned.
    if (split.size() < 2)
        return {};
    std::vector<TSupplyPiece> pieces;
    pieces.reserve(split.size());
    for (const TExactPiece& p : split)
        pieces.push_back(p.Piece);
    return pieces;
}

double LineIssueQty(const TPieceLine& ALine, double AQty, bool ADivide)
{
    double qty = untMRPIssueQty::IssueQty(ALine.Issue, ALine.Steps, AQty, ALine.UseStdQty, ADivide);
    // The factor converts only lines counted in the line's own unit.
    if (!ALine.UseStdQty)
        qty *= ALine.Factor;
    return qty;
}

TLinePieces LinePieces(const TPieceLine& ALine, const TPieceParent& AParent, const std::vector<TSupplyPiece>& APieces,
                       bool ADivide)
{
    TLinePieces r;
    // Without pieces, Qtys stays empty and Total is the whole-order issue, or 0 when the line is
    // not in effect on the parent's start.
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
            // A line not in effect gives a zero for every piece, a Total of 0 and InEffect false.
            r.Qtys.assign(APieces.size(), 0.0);
            return r;
        }
        r.Total = LineIssueQty(ALine, AParent.Qty, ADivide);
        double cum = 0, given = 0;
        for (size_t i = 0; i < APieces.size(); ++i) {
            cum += APieces[i].Qty;
            double q = r.Total - given;
            // Each piece except the last gets its rounded cumulative share, less what was already
            // given, capped at what remains; the last piece takes the rest. For example, a Total
            // of 6 over a parent of 3 with pieces 1 and 2 gives 2, then 4.
            if (i + 1 < APieces.size() && AParent.Qty > 0)
                q = std::min(q, untMRPUtils::RoundItemQty(cum * r.Total / AParent.Qty - given,
                                                          ALine.Issue.PutInteger ? 1 : 0, ALine.Issue.ItmDecimal));
            // Rounding can push the running share below what was given, so a negative share is
            // held at 0.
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
    // The whole-order floor applies only when no piece was outside the line's dates.
    if (every)
        r.Total = std::max(r.Total, LineIssueQty(ALine, AParent.Qty, ADivide));
    return r;
}

namespace {

bool SameFigure(double a, double b)
{
    // Figures are compared by bit pattern, so 0.0 and -0.0 differ, while NaNs with identical bits
    // match.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every figure LinePieces works a line out from is the same in both.
bool IssueAlike(const TPieceLine& a, const TPieceLine& b)
{
    const untMRPIssueQty::TIssueLine &x = a.Issue, &y = b.Issue;
    if (!SameFigure(x.BomQty, y.BomQty) || !SameFigure(x.BomUQty, y.BomUQty) || !SameFigure(x.BomPercent, y.BomPercent)
        || !SameFigure(x.BomBaseQty, y.BomBaseQty) || !SameFigure(x.BomPrdOkRate, y.BomPrdOkRate)
        || x.BomFixed != y.BomFixed || x.ItmDecimal != y.ItmDecimal || x.PutInteger != y.PutInteger)
        return false;
    // the loss as read once (Steps): the text it was read from is not used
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
    // The parent, pieces and divide flag are recognised by address and value. Changing AParent or
    // APieces in place between calls would therefore leave stale kept lines.
    if (&AParent != FParent || &APieces != FPieces || ADivide != FDivide) {
        FParent = &AParent;
        FPieces = &APieces;
        FDivide = ADivide;
        FLines.clear();
    }
    // This is a linear search over at most kKept kept lines.
    for (const auto& [line, pieces] : FLines)
        if (IssueAlike(line, ALine))
            return pieces;
    if (FLines.size() >= kKept) {
        // Past kKept, the result goes into FOther, which the next call overwrites. This is why a
        // returned reference is valid only until that next call.
        FOther = LinePieces(ALine, AParent, APieces, ADivide);
        return FOther;
    }
    FLines.emplace_back(ALine, LinePieces(ALine, AParent, APieces, ADivide));
    return FLines.back().second;
}

std::vector<TComponentPiece> OrderLinePieces(const QString& AHints, double AOrderQty, double ALineQty, int AItmPutInteger, int AItmDecimal, const TPlanPeriods& APeriods,
                                             const TInt64DynArray& AHolidays)
{
    std::vector<TComponentPiece> pieces;
    // A non-positive order or line quantity, or no hints, gives no pieces.
    if (!(AOrderQty > 0) || !(ALineQty > 0) || AHints.isEmpty())
        return pieces;
    double cum = 0, given = 0;
    for (const THintEntry& e : ParseHints(AHints)) {
        if (!(e.Qty > 0))
            continue;
        cum += e.Qty;
        // The running share of the line is rounded and then reduced by what earlier periods got.
        // For example, an order of 10 with a line of 5 and hints of 4 and 6 gives 2, then 3.
        const double q = untMRPUtils::RoundItemQty(cum * ALineQty / AOrderQty - given, AItmPutInteger, AItmDecimal);
        // A hint whose rounded share adds nothing gives no piece, but its quantity stays in cum
        // for the later shares.
        if (!(q > 0))
            continue;
        given += q;
        pieces.push_back({.Period = e.Period, .Qty = q, .Due = PeriodPieceDueDay(APeriods, AHolidays, e.Period)});
    }
    return pieces;
}

} // namespace untMRPSupplyPieces
