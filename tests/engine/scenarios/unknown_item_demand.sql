-- A sale of an item the item master no longer holds: no level reads a demand,
-- so nothing is planned, and the level is not planned in parts either (the
-- stock of another item on that level stays as it is).
:r parties.inc
insert QZ_MRP_Calendar (CalName) values ('every day')
insert QZ_Base_Stock (StkID, StkNo, StkName, StkVirtual) values ('K1', 'K1', 'Stock', 0)
go
insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmUnitID, ItmDecimal) values ('A', 'A', 'bought', 1, 'PCS', 0)
insert QZ_MRP_ItemSetting (ItmID, ItmMrpType, ItmSafeQty, ItmMinQty, ItmLotQty, ItmPreLeadTime, ItmFixLeadTime, ItmPostLeadTime, ItmPutInteger, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values ('A', 0, null, null, null, 0, 1, 0, 1, null, 'S1', null)
insert QZ_MRP_Inventory (InvItmID, InvStkID, InvBatch, InvQty, InvInDate) values ('A', 'K1', 'B1', 5, '20261201')
go
insert QZ_MRP_SOHead (SOID, SONo, SODate, SOCustID, Checked, Closed) values ('SO1', 'SO1', '20270104', 'C1', 1, 0)
insert QZ_MRP_SO (SOID, SONo, SOEntry, SODate, SOCustID, SOItmID, SOUntID, SOBillQty, SOQty, SOOkQty, SODelivDate, Checked, Closed, CanMRP) values ('SO1', 'SO1', 1, '20270104', 'C1', 'GONE', 'PCS', 10, 10, 0, '20270106', 1, 0, 1)
-- daily periods for a week from Monday 2027-01-04
insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime) values (0, 'unknown item', 1, '46391|46392|46393|46394|46395|46396|46397|46398|', 0, 0, 0, 0, 0, 9, 0, 1, 1, '', 'plan01', 0, '20270104 08:00:00', '20270104 08:00:00')
go
