#pragma once
// Whether an item may stand in the main demand: the one check that the
// main-demand editor and every import into the main demand (free needs, bill
// lines, due-date adjustments) make. An item must exist, must not be
// disabled, and must take part in planning (its item setting does not skip
// MRP), as the fetch from orders and forecasts asks. The item's decimals
// decide whether an imported quantity is anything at all.
#include <QString>

class TADOQuery;

struct TMainItem {
    bool Found = false;
    QString ItmID;
    QString ItmNo;
    QString PropMask;      // "1" at position n when the item has property n
    int Decimals = 8;      // ItmDecimal, 0..8
    bool Disabled = false;
    bool MrpSkip = false;
};

// The condition that keeps an item fit for the main demand, over the item
// master as AItem and the item setting as ASetting.
QString MainItemFitSQL(const QString& AItem, const QString& ASetting);

// Looks an item up by its number (AByID False; only among the items the user's
// own item grid shows) or identity (AByID True) on AQuery; a database error is
// shown and reads as not found.
TMainItem LookUpMainItem(TADOQuery* AQuery, const QString& AKey, bool AByID);

// Why the item cannot stand in the main demand; empty when it can. AField is
// the caption of the item-number field, AItemNo the number as imported.
QString MainItemRefusal(const TMainItem& AItem, const QString& AField, const QString& AItemNo);

// Whether an imported quantity is more than nothing at the item's decimals
// (1E-9 of an item kept in two decimals is nothing).
bool MainQtyCounts(const TMainItem& AItem, double AQty);
