-- A lot-sized parent made in two weekly pieces on a five-day calendar whose
-- second week begins with a holiday (Monday the 11th), two days' lead time
-- and a pre-lead time of one day that takes its first piece's parts before
-- the horizon; a set-up part fixed at 5 per order and a whole part at 0.5
-- a unit, 90 % yield and 10 % loss.
:r parties.inc
insert QZ_MRP_Calendar (CalName) values ('five days')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270102')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270103')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270109')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270110')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270111')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270116')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270117')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270123')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270124')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270130')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270131')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('L', 'L', 'lots of 25, then tens', 2, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('L', 0, 25, 10, 1, 2, 0, 0, null, 1, 'D1', null)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('FX', 'FX', 'set-up, 5 per order', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('FX', 0, null, null, 0, 0, 0, 1, null, 1, null, 'S1')
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('Y', 'Y', '0.5 a unit, whole', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutLossType, ItmPutLossRate, ItmPutInteger, ItmMODeptID, ItmPOSuppID) values ('Y', 0, null, null, 0, 0, 0, 0, null, 1, null, 'S1')
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-L', 'B-L', 'L', '', 90, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-L', 1, 'FX', '', 5, 1, 0, null, 'PCS', 100, 'B-L-1', 0, 0, 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomFixed) values (0, 'B-L', 2, 'Y', '', 0.5, 1, 10, null, 'PCS', 100, 'B-L-2', 0, 0, 0)
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270104', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270104', 'C1', 'L', 'PCS', 12, 12, 0, '20270106', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270104', 'C1', 'L', 'PCS', 18, 18, 0, '20270113', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 3, '20270104', 'C1', 'L', 'PCS', 9, 9, 0, '20270122', 1, 0, 1)
-- weekly periods from Monday 2027-01-04; loss and lot rules on
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'lots before a holiday', 1, '46391|46398|46405|46412|46419|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270104 08:00:00', '20270104 08:00:00')
go
