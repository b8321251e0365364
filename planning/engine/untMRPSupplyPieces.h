#pragma once
// A planned supply's pieces as the orders they will be released as: one piece
// per period of its hints, each with its own quantity, the lead time of that
// quantity, its due day and start, and what each BOM line's order issues for
// it (lines in effect on the piece's start, yield, fixed quantity and loss per
// order, rounding up to the item's unit). The run's BOM explosion plans a
// component from these figures and dates its need by them; the release makes
// its bills' dates and material lists by the same rules, so plan and release
// agree piece by piece.
#include "Decimal.h"
#include "untMRPCalendar.h"
#include "untMRPIssueQty.h"
#include <cstdint>
#include <utility>
#include <vector>

namespace untMRPSupplyPieces {

// The day a later period's piece is due, as its released order will be: the
// period's first working day (a period without one: the working day before
// it); the overdue bucket (period 0), the last working day before the horizon.
std::int64_t PeriodPieceDueDay(const TPlanPeriods& APeriods, const TInt64DynArray& AHolidays, int APeriod);

// The parent supply as the explosion and the release read it.
struct TPieceParent {
    QString Hints;              // "KK=qty" lines: how the supply's quantity falls in periods
    double Qty = 0;             // what the supply still makes, in the unit the BOM counts
    std::int64_t Due = 0;       // day the supply (its own period's piece) is due
    std::int64_t Start = 0;     // day it starts (0: no date)
    int LeadDays = 0;           // the lead days of its own period's piece
    bool Planned = false;       // planned by the run: later pieces take the lead time of their own quantity
    bool OneOrder = false;      // an existing request: one document, its lines issued once
    int PutInteger = 0, Decimal = 8;   // the parent item's rounding: a piece's order is of its item's unit
    int FixLeadTime = 0, VarLeadTime = 0;
    double VarLeadLot = 0;
};

// One piece: the order one period's quantity is released as.
struct TSupplyPiece {
    int Period = 0;
    int LeadDays = 0;
    double Qty = 0;             // in the unit of TPieceParent::Qty
    std::int64_t Due = 0, Start = 0;
};

// A piece as the release makes its order: with its quantity exactly, at the
// item's places (the plan explodes Piece.Qty alone).
struct TExactPiece {
    TSupplyPiece Piece;
    kvdec::Decimal Exact;
};

// The places a quantity of the parent's item is counted in
// (untMRPUtils::QtyPlaces of its rounding).
int PieceScale(const TPieceParent& AParent);

// The lead days of a piece of AQty due in a later period than the supply's
// own: for a supply the run planned the lead time of that quantity (fixed plus
// variable lead time), for any other (a main row of a planned type keeps the
// planner's dates) the supply's own lead days.
int PieceLeadDays(const TPieceParent& AParent, double AQty);

// A supply's quantity split over the periods of its hints, as the plan
// explodes it and the release makes its orders: the supply makes AReleased
// (what was released of it before) and AQty more. The hints are read at the
// item's places, in period order (a period's lines added up, lines naming no
// period of APeriods or no number passed over); the periods in turn take what
// the supply makes, so hints beyond it are cut from the last periods, and what
// they leave is made in the supply's own period (that of its due day; a trace
// their fifteen-digit texts could not carry in the last period's piece); what
// was released before is taken off the earliest periods, and the pieces are
// what each period makes beyond it. Each piece is dated as its order is: the
// piece of the supply's own period, and every piece of a supply made in fewer
// than two periods (one order), keep the supply's due day, start and lead
// days; a later period's piece is due on PeriodPieceDueDay and starts
// PieceLeadDays of its own quantity before.
std::vector<TExactPiece> SplitSupply(const TPieceParent& AParent, const kvdec::Decimal& AQty,
                                     const kvdec::Decimal& AReleased, const TPlanPeriods& APeriods,
                                     const TInt64DynArray& AHolidays);

// The pieces the plan explodes a parent into: the split of its whole
// quantity, without the exact figures; none when fewer than two periods take a quantity (the supply is
// one order).
std::vector<TSupplyPiece> SupplyPieces(const TPieceParent& AParent, const TPlanPeriods& APeriods,
                                       const TInt64DynArray& AHolidays);

// A BOM line read once for every parent it serves: its loss steps parsed.
struct TPieceLine {
    untMRPIssueQty::TIssueLine Issue;
    untMRPIssueQty::TLossSteps Steps;
    bool UseStdQty = true;      // counted in the base unit (else in the line's unit, times Factor)
    double Factor = 1;
    std::int64_t BeginDay = 0, EndDay = 0;   // in effect from, to (0: open on that side)
    bool InEffect(std::int64_t AStart) const
    {
        return AStart <= 0 || ((BeginDay <= 0 || AStart >= BeginDay) && (EndDay <= 0 || AStart <= EndDay));
    }
};

// What a line's order issues for AQty of its parent, in the base unit.
double LineIssueQty(const TPieceLine& ALine, double AQty, bool ADivide);

// A component line over a parent's pieces.
struct TLinePieces {
    double Total = 0;                   // what the plan needs in all
    std::vector<double> Qtys;           // per piece (0 for a piece the line is not in effect for)
    bool InEffect = false;              // some piece (or the one order) takes the line
};
// Each piece's order issues the line on its own quantity when the line is in
// effect on its start; the plan needs their sum, and never less than one
// order of the whole would issue when every piece takes the line (the
// release may merge the periods into one order). Without pieces, the one
// order of AParent on its start. An existing request (OneOrder) is one
// document whatever periods its output serves: its list issues the line once,
// on its whole quantity, and each piece draws its share of that in step with
// the quantity so far, rounded as the component demands, the last the rest.
TLinePieces LinePieces(const TPieceLine& ALine, const TPieceParent& AParent, const std::vector<TSupplyPiece>& APieces,
                       bool ADivide);

// Lines of one parent with equal figures (as lines of a BOM often have)
// issue alike on every piece: the lines met since the parent last changed
// are kept with their pieces' quantities, and a line like one of them takes
// those instead of working them out again.
class TParentLines {
public:
    // LinePieces of the line; valid until the next call.
    const TLinePieces& Pieces(const TPieceLine& ALine, const TPieceParent& AParent,
                              const std::vector<TSupplyPiece>& APieces, bool ADivide);

private:
    static constexpr size_t kKept = 16; // lines kept of one parent at most
    const TPieceParent* FParent = nullptr;
    const std::vector<TSupplyPiece>* FPieces = nullptr;
    bool FDivide = false;
    std::vector<std::pair<TPieceLine, TLinePieces>> FLines;
    TLinePieces FOther; // a line beyond those kept
};

// What a component demand keeps of its parent's pieces for its level: the
// piece's period, what its order issues of the line, its due day, and the
// working days its lead time runs beyond (or short of) the lead days of the
// supply's own period's piece (the component is needed when the piece starts:
// the parent's own need of the line moved to the piece's due day and by these
// days).
struct TComponentPiece {
    int Period = 0;
    int LeadBeyond = 0;
    double Qty = 0;
    std::int64_t Due = 0;
};

// An open order's line without a date of its own, drawn in step with the
// order's output: per period of the order's hints (in AOrderQty), the line's
// quantity (ALineQty for the whole order) of the output cumulated so far less
// what the earlier periods got, rounded as the item demands; each due on its
// period's piece day with the order's lead time; what the hints do not hold
// stays on the line's own date.
std::vector<TComponentPiece> OrderLinePieces(const QString& AHints, double AOrderQty, double ALineQty, int AItmPutInteger, int AItmDecimal, const TPlanPeriods& APeriods,
                                             const TInt64DynArray& AHolidays);

} // namespace untMRPSupplyPieces
