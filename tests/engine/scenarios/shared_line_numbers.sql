-- A bill whose lines share a line number, as the ERP gives a phantom's lines:
-- under the phantom's line 2 come B, C and B again at another usage, and a
-- line in effect for no piece. Each line is planned at what the pieces it
-- serves issue of it, whatever line number it shares.
:r parties.inc
insert QZ_MRP_Calendar (CalName) values ('all days')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('P', 'P', 'product', 2, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('A', 'A', 'part of line 1', 1, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('B', 'B', 'part twice under line 2', 1, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('C', 'C', 'part under line 2 from 03-06', 1, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('D', 'D', 'part under line 2, ended', 1, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('E', 'E', 'part of line 3', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('P', 0, null, null, null, 0, 2, 0, 1, 'D1', null, null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('A', 0, null, null, null, 0, 1, 0, 1, null, 'S1', null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('B', 0, null, null, null, 0, 1, 0, 1, null, 'S1', null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('C', 0, null, null, null, 0, 1, 0, 1, null, 'S1', null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('D', 0, null, null, null, 0, 1, 0, 1, null, 'S1', null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('E', 0, null, null, null, 0, 1, 0, 1, null, 'S1', null)
-- the bill's lines as the ERP gives them: a line number may repeat
drop index QZ_MRP_ItemBOMLinesKey on QZ_MRP_ItemBOMLines
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-P', 'B-P', 'P', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole) values (0, 'B-P', 1, 'A', '', 1, 1, 0, 'PCS', 100, 'B-P-1', 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole) values (0, 'B-P', 2, 'B', '', 0.45, 1, 0, 'PCS', 100, 'B-P-2a', 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomBeginDate) values (0, 'B-P', 2, 'C', '', 3, 1, 0, 'PCS', 100, 'B-P-2b', 0, 0, '20270306')
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole) values (0, 'B-P', 2, 'B', '', 2.5, 1, 0, 'PCS', 100, 'B-P-2c', 0, 0)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomEndDate) values (0, 'B-P', 2, 'D', '', 1, 1, 0, 'PCS', 100, 'B-P-2d', 0, 0, '20270201')
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole) values (0, 'B-P', 3, 'E', '', 2, 1, 0, 'PCS', 100, 'B-P-3', 0, 0)
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270222', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270222', 'C1', 'P', 'PCS', 10, 10, 0, '20270305', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270222', 'C1', 'P', 'PCS', 20, 20, 0, '20270310', 1, 0, 1)
-- daily periods from Monday 2027-03-01 to Sunday 03-14
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'shared line numbers', 1, '46447|46448|46449|46450|46451|46452|46453|46454|46455|46456|46457|46458|46459|46460|46461|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270222 08:00:00', '20270222 08:00:00')
go
