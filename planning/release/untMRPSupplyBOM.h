#pragma once
// The material list of a released production or subcontract row: the bill of
// materials of the output item exploded on the database server for the output
// quantity and draw date, each component's quantity with yield, loss and
// rounding, the components' substitutes, and the lists of skipped or virtual
// sub-assemblies below them, written as named detail lists of the ERP bill
// ("3", "3/2", "3/2R", "3/2/1R" ...).
#include "untERPaccess.h"
#include "untMRPDataTypes.h"
#include "untMRPIssueQty.h"
#include "untMRPOutputRecs.h"

#include <QDate>
#include <QStringList>

class TADOQuery;

// The quantities of one component row: the issue quantity that MRP plans
// with as well. The row always charges the line's yield and issue loss: the
// plan scheme's option to leave BOM loss out governs what MRP plans, not what
// a released order issues.
using TSupplyBOMLine = untMRPIssueQty::TIssueLine;
using TSupplyBOMQty = untMRPIssueQty::TIssueQty;

// Works out a component row for AQty of the parent. A base quantity or (for a
// line that is not fixed) a yield of 0 raises Exception with the reason.
TSupplyBOMQty CalcSupplyBOMQty(const TSupplyBOMLine& ALine, double AQty, bool AUseStdQty, const QString& AItemNo = QString());
// The same with the line's loss steps as the BOM-line reader read them.
TSupplyBOMQty CalcSupplyBOMQty(const TSupplyBOMLine& ALine, const untMRPIssueQty::TLossSteps& ASteps, double AQty, bool AUseStdQty,
                               const QString& AItemNo = QString());
// The same row for a substitute that replaces ARatio units per unit of the
// component, counted as the substitute's own item is kept: its figures at
// AItmDecimal decimals (beyond 0..8: 8), its quantity the component's issue
// scaled (what the plan takes of it) and rounded up to those decimals, to
// whole units when APutInteger; its net the component's scaled and rounded up
// so too (never above the quantity), its loss the rest of the quantity, and
// the loss rates of those figures, as a component line's are (a whole-unit
// substitute whose rounding leaves no loss shows a rate of 0, not the
// component's).
TSupplyBOMQty CalcSupplyBOMSubQty(const TSupplyBOMQty& AComponent, double ARatio, bool APutInteger, int AItmDecimal);

// The thirteen MRP-group values of a record for the component and substitute
// queries: six group types (by the component's grouping 1, 2, 3, 4 and 5, 6,
// 9) and seven quoted group numbers (1, 2, 3, 4, 5, 6, 9).
QStringList SupplyBOMGroupValues(const TMRPOutputRec& ARec);
// The component query of a level (placeholders filled).
QString SupplyBOMComponentSQL(int ABillType, int ASchemeIID, const QString& ASupIID, const QStringList& AGroups);

// What every level of one material list shares.
struct TSupplyBOMRun {
    TADOQuery* Query = nullptr;          // the plug-in's shared query
    IBillPtr Bill;                       // the open bill
    int SchemeIID = 0;
    int BillType = 0;                    // 22 or 24
    bool BomQtyUseStdQty = false;        // the setting "BomQtyUseStdQty"
    TInt64DynArray Holidays;             // rest days of the scheme's MRP calendar
};

// One level of the material list.
struct TSupplyBOMCall {
    QString ItemID;
    int BomType = 0;
    QString BomID;
    QString SupIID;
    QString SupIIDs;                     // comma-separated supply IDs; empty: none
    QString ListName;
    double Qty = 0;
    double UnitRate = 1;
    QDate DrawDate;
    int ItemSubs = 2;                    // 0 used substitutes, 1 all, other none
};

// Writes the material list of ACall (and of its sub-assemblies) into the
// run's bill. A database error, a refused list operation, a zero divisor or a
// bill of materials that contains itself raises; rows written before stay.
void LoadSupplyBOM(const TSupplyBOMRun& ARun, const TMRPOutputRec& ARec, const TSupplyBOMCall& ACall);
