-- Pieces over several levels and the item's decimals: a whole-unit assembly
-- sold in three weeks is made in three orders; each issues a third of it of a
-- part counted in hundredths (itself made in three orders that each issue a
-- whole-unit part), a third of it of a part counted in ten-thousandths and
-- 0.35 of it of a part counted in tenths; a whole-unit product sold in
-- millions issues a third of it at 90 % yield.
:r parties.inc
insert QZ_Base_Stock (StkID, StkNo, StkName, StkVirtual) values ('K1', 'K1', 'Stock', 0)
insert QZ_MRP_Calendar (CalName) values ('all days')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('P', 'P', 'assembly in three weeks', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('P', 0, 0, 0, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('M', 'M', 'a third, in hundredths', 2, 'PCS', 2)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('M', 0, 0, 0, 0, 0, null, 0, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('R', 'R', '0.4 per M, whole', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('R', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('Q', 'Q', 'a third, in ten-thousandths', 1, 'PCS', 4)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('Q', 0, 0, 0, 0, 0, null, 0, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('T', 'T', '0.35, in tenths', 1, 'PCS', 1)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('T', 0, 0, 0, 0, 0, null, 0, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('H', 'H', 'millions in two weeks', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('H', 0, 0, 0, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('HC', 'HC', 'a third at 90 % yield, whole', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('HC', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-P', 'B-P', 'P', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-P', 1, 'M', '', 1, 3, 0, null, 'PCS', 100, 'B-P-1', 0, 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-P', 2, 'Q', '', 1, 3, 0, null, 'PCS', 100, 'B-P-2', 0, 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-P', 3, 'T', '', 0.35, 1, 0, null, 'PCS', 100, 'B-P-3', 0, 0, 0)
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-M', 'B-M', 'M', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-M', 1, 'R', '', 0.4, 1, 0, null, 'PCS', 100, 'B-M-1', 0, 0, 0)
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-H', 'B-H', 'H', '', 90, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-H', 1, 'HC', '', 1, 3, 0, null, 'PCS', 100, 'B-H-1', 0, 0, 0)
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270104', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270104', 'C1', 'P', 'PCS', 3, 3, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270104', 'C1', 'P', 'PCS', 4, 4, 0, '20270113', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 3, '20270104', 'C1', 'P', 'PCS', 5, 5, 0, '20270120', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 4, '20270104', 'C1', 'H', 'PCS', 3000001, 3000001, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 5, '20270104', 'C1', 'H', 'PCS', 2999999, 2999999, 0, '20270113', 1, 0, 1)
-- weekly periods from Monday 2027-01-04; loss and lot rules on
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'pieces by level', 1, '46391|46398|46405|46412|46419|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270104 08:00:00', '20270104 08:00:00')
go
