-- Production requests (existing documents) whose output serves sales of two
-- weeks. P's is partly done (200 asked, 80 made, 120 still open); its bill
-- takes one C a unit and a set-up part FX fixed at 5 per order. P2's is late:
-- it starts on the 11th and is due on the 13th, yet also covers a sale of the
-- 6th; its bill takes one C2 a unit.
:r parties.inc
insert QZ_Base_Stock (StkID, StkNo, StkName, StkVirtual) values ('K1', 'K1', 'Stock', 0)
insert QZ_MRP_Calendar (CalName) values ('all days')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('P', 'P', 'made on request', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('P', 0, 0, 0, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('C', 'C', 'one per P', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('C', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('FX', 'FX', 'set-up, 5 per order', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('FX', 0, 0, 0, 0, 1, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('P2', 'P2', 'made on a late request', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('P2', 0, 0, 0, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('C2', 'C2', 'one per P2', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('C2', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-P2', 'B-P2', 'P2', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-P2', 1, 'C2', '', 1, 1, 0, null, 'PCS', 100, 'B-P2-1', 0, 0, 0)
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-P', 'B-P', 'P', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-P', 1, 'C', '', 1, 1, 0, null, 'PCS', 100, 'B-P-1', 0, 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-P', 2, 'FX', '', 5, 1, 0, null, 'PCS', 100, 'B-P-2', 0, 0, 1)
go
insert QZ_MRP_MR (MRID, MRNo, MREntry, MRDate, MRDeptID, MRItmID, MRUntID, MRBillQty, MRQty, MROkQty, MRDelivDate, MRDrawDate, MRBomType, MRBomID, Checked, Closed, CanMRP) values ('MR1', 'MR1', 1, '20261220', 'D1', 'P', 'PCS', 200, 120, 80, '20270106', '20270106', 0, 'B-P', 1, 0, 1)
insert QZ_MRP_MR (MRID, MRNo, MREntry, MRDate, MRDeptID, MRItmID, MRUntID, MRBillQty, MRQty, MROkQty, MRDelivDate, MRDrawDate, MRBomType, MRBomID, Checked, Closed, CanMRP) values ('MR2', 'MR2', 1, '20261228', 'D1', 'P2', 'PCS', 100, 100, 0, '20270113', '20270111', 0, 'B-P2', 1, 0, 1)
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270104', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270104', 'C1', 'P', 'PCS', 60, 60, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270104', 'C1', 'P', 'PCS', 60, 60, 0, '20270113', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 3, '20270104', 'C1', 'P2', 'PCS', 40, 40, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 4, '20270104', 'C1', 'P2', 'PCS', 60, 60, 0, '20270113', 1, 0, 1)
-- weekly periods from Monday 2027-01-04; loss and lot rules on
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'requests', 1, '46391|46398|46405|46412|46419|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270104 08:00:00', '20270104 08:00:00')
go
