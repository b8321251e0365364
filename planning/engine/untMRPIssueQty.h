#pragma once
// The issue quantity of a component: what a released order's material list
// asks for a BOM line and what MRP plans for it are the same figure, worked
// out here (a scheme that leaves BOM loss out plans the line without its
// yield and loss; the material list charges them all the same). Net usage for the parent quantity, the parent's yield charged as
// loss, then the issue loss of the line (the item's loss control chooses the
// item's default steps, the line's steps or its plain rate, or none), rounded
// to the item's decimals and, where the item demands it, up to whole units.
//
// The loss step text ("2|100:3%|500:4%-|1.5%") is evaluated here too, under
// the account set's loss formula given by the caller (multiply or divide), so
// that the engine, the release and the screens read a text alike.
#include <QString>
#include <vector>

class TCustomADODataSet;

namespace untMRPIssueQty {

// Loss quantity of AQty at ARate percent: AQty × rate% (multiply) or
// AQty ÷ (1 − rate%) − AQty (divide), rounded to 8 decimals; 0 for a rate not
// above 0, and in the divide mode for a rate of 100 or more.
double StepLossQty(bool ADivide, double AQty, double ARate);
// The rate in percent that gives ALossQty on AQty, rounded to 8 decimals; 0
// for a loss not above 0 and for a quantity that leaves the rate undefined.
double LossRateOf(bool ADivide, double AQty, double ALossQty);
// The total loss of AQty under a step text; an empty text charges the plain
// rate ADefaultRate. Unreadable numbers read as 0; a step that would take
// something away (a negative fixed quantity or rate) adds nothing, and a
// negative quantity has no loss.
double StepsLossQty(bool ADivide, const QString& AText, double AQty, double ADefaultRate);

// A step text read once, for lines whose loss is worked out many times.
struct TLossStep {
    enum TKind { lkFixed, lkRate, lkRamp };
    double Bound = 0;            // the quantity the step reaches (the last without one: no end)
    TKind Kind = lkFixed;
    double Value = 0;            // fixed quantity or rate in percent
};
struct TLossSteps {
    bool Plain = true;           // an empty text: the plain default rate
    std::vector<TLossStep> Steps;
};
TLossSteps ParseLossSteps(const QString& AText);
double StepsLossQty(bool ADivide, const TLossSteps& ASteps, double AQty, double ADefaultRate);

// A number of a step text: read with a point (a comma is taken as the point
// of texts written under another locale); 0 when unreadable or not finite.
double LossTextToFloat(const QString& AText);

// The account set's loss formula, kept in the one row of QZ_MRP_LossRateType:
// the statement that reads it, and whether the row that statement gave divides
// (no row, a null or 0 multiplies; the planning's cached GetLossRateType and
// the stand-in ERP read it so).
QString LossFormulaSQL();
bool LossFormulaDivides(const TCustomADODataSet& ARead);

// The step text that applies to a BOM line, by the item's loss control
// (ItmPutLossType): 1 no loss (null), 2 the item's default steps
// (ItmPutLossRate), otherwise the line's own steps or, when it has none, its
// plain rate followed by "%". ALine and ASetting are the aliases of the BOM
// line (#QZ_MRP_BOM) and the item setting (QZ_MRP_ItemSetting). When
// AForFormat is true every "%" is doubled, for texts that pass a formatter.
QString BuildIssueLossTextSQL(const QString& ALine, const QString& ASetting, bool AForFormat = false);

// One BOM line as the issue sees it.
struct TIssueLine {
    double BomQty = 0, BomUQty = 0;      // per BomBaseQty of the parent, in the BOM's and the line's unit
    double BomPercent = 100;
    double BomBaseQty = 1;
    double BomPrdOkRate = 100;           // the parent's yield in percent
    bool BomFixed = false;               // the quantity does not grow with the parent's
    QString PutLossRate;                 // step text of the issue loss; empty: none
    int ItmDecimal = 8;
    bool PutInteger = false;             // issued in whole units
};

struct TIssueQty {
    int Decimals = 8;
    double UnitQty = 0;                  // per BomBaseQty of the parent, 8 decimals
    double NetX = 0, LossX = 0, LossRateX = 0;   // before the yield is charged as loss
    double Net = 0, Loss = 0, LossRate = 0;      // the yield loss included in Loss
    double Qty = 0;
    double Gross = 0;                    // net usage grossed by yield and loss, eight decimals, before rounding
};

// Why a line cannot be worked out; ibNone when it can.
enum TIssueBadKind { ibNone = 0, ibBaseQty = 1, ibYield = 2 };
TIssueBadKind CheckIssueLine(const TIssueLine& ALine);

// Works out a line for AQty of the parent (in the unit of BomUQty unless
// AUseStdQty). The line must pass CheckIssueLine. The net usage is grossed by
// the yield and the loss on eight decimals first; only the total is rounded,
// up to the item's decimals (and whole units where the item demands them), so
// the issue never falls short of what the order consumes (0.4 of a whole-unit
// part is 1, not 0). The net and loss it shows add up to the quantity: the
// net rounded up as the quantity is, the loss what the quantity charges beyond.
TIssueQty CalcIssueQty(const TIssueLine& ALine, double AQty, bool AUseStdQty, bool ADivide);
// The same with the line's loss steps already read (ParseLossSteps of its PutLossRate).
TIssueQty CalcIssueQty(const TIssueLine& ALine, const TLossSteps& ASteps, double AQty, bool AUseStdQty, bool ADivide);
// The net and loss a material list shows beside AIssue.Qty, counted as the
// quantity is charged: the net usage ANet (ANetX before the yield is charged
// as loss) rounded up to AIssue.Decimals, to whole units when APutInteger,
// never above the quantity, and as loss what the quantity charges beyond it,
// so that net and loss add up to the quantity; beside them the loss rates
// of those figures under the loss formula (ADivide), so a loss of 0 shows a
// rate of 0. Sets Net, NetX, Loss, LossX, LossRate and LossRateX. Every
// material-list line, a component's and a substitute's, shows its figures so.
void SetShownNetAndLoss(TIssueQty& AIssue, double ANet, double ANetX, bool APutInteger, bool ADivide);
// Its quantity alone (CalcIssueQty's Qty), without the figures a material list shows.
double IssueQty(const TIssueLine& ALine, const TLossSteps& ASteps, double AQty, bool AUseStdQty, bool ADivide);

} // namespace untMRPIssueQty
