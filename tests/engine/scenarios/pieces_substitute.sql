-- Substitutes under a parent made in pieces: each of A's two weekly orders
-- draws 0.4 of it of a whole-unit part, which may be replaced one for one by
-- a second source with 3 in stock, and 5 of a set-up part per order.
:r parties.inc
insert QZ_Base_Stock (StkID, StkNo, StkName, StkVirtual) values ('K1', 'K1', 'Stock', 0)
insert QZ_MRP_Calendar (CalName) values ('all days')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('A', 'A', 'two weekly orders', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('A', 0, 0, 0, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('W', 'W', '0.4 per piece, whole', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('W', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('W2', 'W2', 'second source of W', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('W2', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('FX', 'FX', 'set-up, 5 per order', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('FX', 0, 0, 0, 0, 1, null, 1, null, 'S1')
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-A', 'B-A', 'A', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-A', 1, 'W', '', 0.4, 1, 0, null, 'PCS', 100, 'B-A-1', 0, 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-A', 2, 'FX', '', 5, 1, 0, null, 'PCS', 100, 'B-A-2', 0, 0, 1)
insert QZ_MRP_ItemSubstitutes (SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, SubRProps, SubQty, SubRQty, SubPriority, SubGlobal, SubReplace) values (null, null, null, 'W', '', 'W2', '', 1, 1, 1, 1, 0)
insert QZ_MRP_Inventory (InvItmID, InvStkID, InvBatch, InvQty, InvInDate) values ('W2', 'K1', 'B9', 3, '20261201')
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270104', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270104', 'C1', 'A', 'PCS', 7, 7, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270104', 'C1', 'A', 'PCS', 8, 8, 0, '20270113', 1, 0, 1)
-- weekly periods from Monday 2027-01-04; substitutes, loss and lot rules on
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'pieces with a substitute', 1, '46391|46398|46405|46412|46419|', 0, 0, 0, 1, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270104 08:00:00', '20270104 08:00:00')
go
