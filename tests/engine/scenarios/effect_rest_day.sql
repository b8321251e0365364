-- A later week's piece of a planned production is released due on the week's
-- first working day: with Monday 2027-03-15 a rest day, the second week's order
-- of X (20) starts Tuesday 03-16, when line CO has ended (03-15) and line CN
-- begun (03-16). The plan takes the line the released order will take.
:r parties.inc
insert QZ_MRP_Calendar (CalName) values ('five days')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270213')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270214')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270220')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270221')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270227')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270228')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270306')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270307')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270313')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270314')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270315')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270320')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270321')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270327')
insert QZ_MRP_Holidays (CalIID, CalHoliday) values (1, '20270328')
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('X', 'X', 'made, lead 0', 2, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('CO', 'CO', 'old part', 1, 'PCS', 0)
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('CN', 'CN', 'new part', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('X', 0, null, null, null, 0, 0, 0, 1, 'D1', null, null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('CO', 0, null, null, null, 0, 0, 0, 1, null, 'S1', null)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('CN', 0, null, null, null, 0, 0, 0, 1, null, 'S1', null)
insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, BomStandalone, BomDate, Checked) values (0, 'B-X', 'B-X', 'X', '', 100, 1, 1, '20261101', 1)
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomEndDate) values (0, 'B-X', 1, 'CO', '', 1, 1, 0, 'PCS', 100, 'B-X-1', 0, 0, '20270315')
insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomBeginDate) values (0, 'B-X', 2, 'CN', '', 1, 1, 0, 'PCS', 100, 'B-X-2', 0, 0, '20270316')
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270222', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270222', 'C1', 'X', 'PCS', 10, 10, 0, '20270312', 1, 0, 1)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 2, '20270222', 'C1', 'X', 'PCS', 20, 20, 0, '20270317', 1, 0, 1)
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'holiday monday', 1, '46447|46454|46461|46468|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270222 08:00:00', '20270222 08:00:00')
go
