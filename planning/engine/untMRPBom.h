#pragma once
// The BOM explosion's side of SQL and master data: the check of a bill line's
// master data, the group and bill type of the component demand, and the
// statements that fetch a level's BOMs, read its exploded supplies and their
// lines, and insert the next level's demands at the needs worked out for them
// (untMRPSupplyPieces: what the released orders of each piece issue).
#include <QString>
#include <utility>

namespace untMRPBom {

// Bill types the explosion reads and writes.
enum : int {
    btMR = 34, btOR = 36, btPMO = 42, btPMOX = 44, btPOO = 52, btPOOX = 54,
    btPX = 62, btPMOS = 64, btPOOS = 66,
    btPOOD = 92, btPMOD = 94, btVirD = 96
};

// Why a BOM line cannot be exploded; bkNone when it can. A figure the line
// leaves empty is given as 0.
enum TBadBomKind { bkNone = 0, bkBaseQty = 1, bkYield = 2, bkLossRate = 3 };
TBadBomKind CheckBomLine(bool careItemLossRate, int losType, bool bomFixed, double bomBaseQty, double bomPrdOkRate,
                         double bomLossRate);
// The run-log text that stops a run on a bad line, naming item and BOM.
QString BadBomMessage(TBadBomKind kind, const QString& itemNo, const QString& bomNo);

// Demand bill type of a component of a parent supply of the given type:
// 94 under production, 92 under outsourcing, 96 under virtual items; 0 when
// the parent type is not exploded.
int BomDemandBillType(int parentBillType);

// Group of a component demand by the component's ItmMrpGroup.
std::pair<int, QString> BomDemandGroup(int itmMrpGroup, int supOrigType, const QString& supOrigID,
                                       const QString& supOrigNo, int supOrigEntry, const QString& supOrigTag,
                                       const QString& supOrigSubTag, const QString& custName, int supGroupType,
                                       const QString& supGroupNo);
// The same in SQL, over the supply's columns, the customer c and the
// component's ItmMrpGroup as the column mrpGroup.
QString BuildBomGroupTypeSQL(const QString& mrpGroup);
QString BuildBomGroupNoSQL(const QString& mrpGroup);

// Fills #QZ_MRP_BOM with the BOMs of a level's planned and requested supplies
// (each line numbered by BomIID as it comes) and empties #QZ_MRP_LineQty.
QString BuildBomFetchSQL(int level);
// The level's supplies whose bills are exploded, once each, in the order of
// their keys, from SupIID above afterSupIID on, pageRows of them (0: all):
// SupIID, the figures their pieces are worked out from (SupQty, SupBillQty,
// SupHints, SupDate, SupDrawDate, SupLeadDays, SupBillType, SupPDmdIID, the
// item's lead times and rounding) and BomLines, the lines of their bill (an
// upper bound of those exploded: the explosion reads them a part of the
// supplies at a time).
QString BuildExplodedParentsSelectSQL(int level, int planNeedScope, int afterSupIID, int pageRows);
// The exploded lines of those supplies with SupIID above afterSupIID, up to
// upToSupIID (the lines of components the item master holds and the MRP does
// not skip), in the order of supply and line (SupIID, BomIID; a supply's lines
// in the order the demand insert makes their demands): the line's figures
// (quantities, unit factor, yield, loss rate and loss text, in-effect dates)
// and the component's rounding and MRP group.
QString BuildExplodedLinesSelectSQL(int level, int planNeedScope, int afterSupIID, int upToSupIID);
// The prepared insert of one exploded line into #QZ_MRP_LineQty (@SupIID int,
// @BomIID int, @Qty decimal(28,8), @MrpGroup int: its need and its component's
// ItmMrpGroup, 0 for none).
QString BuildLineQtyInsertSQL();
// The parent item and the bill that name a bad line of the supply's bill
// (the columns ItmNo and BomNo).
QString BuildBadBomNamesSQL(int supIID);
// Inserts the demands of the level's components, one for every line
// #QZ_MRP_LineQty holds (whether a piece of the parent takes the line was
// worked out before, and a line none takes is removed after), at its need.
// The demands of one supply come in the order of its lines (BomIID); those of
// the supplies in the order the database meets them, as they always have.
// periodOfDrawDateSQL is the period expression over SupDrawDate.
QString BuildBomDemandInsertSQL(int level, int planNeedScope, const QString& periodOfDrawDateSQL);
// The demands the insert made, a page at a time (DmdIID above afterDmdIID, up
// to upToDmdIID), with their parent and need, in the order of their keys.
QString BuildComponentKeysSelectSQL(int afterDmdIID, int upToDmdIID);
// The removal of a line no piece takes (@DmdIID int).
QString BuildComponentDeleteSQL();

} // namespace untMRPBom
