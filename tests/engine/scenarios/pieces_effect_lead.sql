-- Lines in effect over pieces with a variable lead time: the first order
-- (10, one day) starts on the 5th, while the old line is in effect; the second
-- (40, four days, due Monday the 11th) starts on the 7th, the first day of the
-- new line. One order of the whole would have started before both.
-- W: its second order (30, three days, due Monday the 18th) starts Friday the
-- 15th, in the week before its own, on the first week of its new line.
:r parties.inc
insert QZ_Base_Stock (StkID, StkNo, StkName, StkVirtual) values ('K1', 'K1', 'Stock', 0)
insert QZ_MRP_Calendar (CalName) values ('all days')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('V', 'V', 'made, a day per 10', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmVarLeadTime, ItmVarLeadLot, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('V', 0, 0, 0, 1, 10, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('OLD', 'OLD', 'up to the 6th', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('OLD', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('NEW', 'NEW', 'from the 7th', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('NEW', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('FX', 'FX', 'set-up, 5 per order', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('FX', 0, 0, 0, 0, 1, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('W', 'W', 'made, a day per 10', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmVarLeadTime, ItmVarLeadLot, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('W', 0, 0, 0, 1, 10, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('W-OLD', 'W-OLD', 'up to the 11th', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('W-OLD', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('W-NEW', 'W-NEW', 'from the 12th', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('W-NEW', 0, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-V', 'B-V', 'V', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomEndDate) values (0, 'B-V', 1, 'OLD', '', 1, 1, 0, 'PCS', 100, 'B-V-1', 0, 0, '20270106')
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomBeginDate) values (0, 'B-V', 2, 'NEW', '', 1, 1, 0, 'PCS', 100, 'B-V-2', 0, 0, '20270107')
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-V', 3, 'FX', '', 5, 1, 0, 'PCS', 100, 'B-V-3', 0, 0, 1)
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-W', 'B-W', 'W', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomEndDate) values (0, 'B-W', 1, 'W-OLD', '', 1, 1, 0, 'PCS', 100, 'B-W-1', 0, 0, '20270111')
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomBeginDate) values (0, 'B-W', 2, 'W-NEW', '', 1, 1, 0, 'PCS', 100, 'B-W-2', 0, 0, '20270112')
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270104', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270104', 'C1', 'V', 'PCS', 10, 10, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270104', 'C1', 'V', 'PCS', 40, 40, 0, '20270113', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 3, '20270104', 'C1', 'W', 'PCS', 10, 10, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 4, '20270104', 'C1', 'W', 'PCS', 30, 30, 0, '20270120', 1, 0, 1)
-- weekly periods from Monday 2027-01-04; loss and lot rules on
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'lines over pieces', 1, '46391|46398|46405|46412|46419|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270104 08:00:00', '20270104 08:00:00')
go
