#pragma once
// What the bill units read from a bill and the account set while they check a
// bill before it is written: a value's text, the SQL literal of a text value,
// an item's properties as values, the first row of a statement, and the
// refusal that stops the bill.
#include <QString>
#include <QVariant>
#include <QVariantList>

class TADOConnection;
class TERPValueList;

// A value's text, trimmed; empty for null.
QString BillText(const QVariant& AValue);
// The quoted text, or null for an empty one.
QString BillTextOrNull(const QVariant& AValue);
QString BillTextOrNull(TERPValueList& AValues, const QString& AName);

// The values of an item's properties for an insert: the quoted text of
// "<APrefix>Props", then "<APrefix>Prop1" to "<APrefix>Prop10" (null when empty).
QString BillItemPropValues(TERPValueList& AValues, const QString& APrefix);

// The first row of a statement; an empty list when there is none.
QVariantList BillFirstRow(TADOConnection* AConnection, const QString& ASql);

// Stops the bill with the reason the user sees.
[[noreturn]] void RefuseBill(const QString& AReason);
