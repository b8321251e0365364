/*
 * Helpers shared by the bill kinds. They turn bill values into SQL literal text: BillText trims a
 * value and maps null to empty, and BillTextOrNull quotes the text or writes the bare word null.
 * BillFirstRow reads one row from the account set, and RefuseBill ends the save by throwing.
 */
#include "ERPBillValues.h"

#include "Ado.h"
#include "ERPValueLists.h"
#include "UCommon.h"
#include "untApplication.h"

QString BillText(const QVariant& AValue)
{
    return AValue.isNull() ? QString() : AValue.toString().trimmed();
}

QString BillTextOrNull(const QVariant& AValue)
{
    const QString text = BillText(AValue);
    return text.isEmpty() ? QStringLiteral("null") : QuotedStr(text);
}

QString BillTextOrNull(TERPValueList& AValues, const QString& AName)
{
    return BillTextOrNull(AValues.GetValue(AName));
}

QString BillItemPropValues(TERPValueList& AValues, const QString& APrefix)
{
    // Props is always quoted, even when blank, while Prop1 to Prop10 become null when blank; with
    // prefix "Item" this gives eleven comma-joined values, ItemProps then ItemProp1 to ItemProp10.
    QString values = QuotedStr(BillText(AValues.GetValue(APrefix + QStringLiteral("Props"))));
    for (int n = 1; n <= 10; ++n)
        values += QStringLiteral(", ") + BillTextOrNull(AValues, APrefix + QStringLiteral("Prop%1").arg(n));
    return values;
}

QVariantList BillFirstRow(TADOConnection* AConnection, const QString& ASql)
{
    TADOQuery q;
    q.SetConnection(AConnection);
    q.SQL.Add(ASql);
    q.Open();
    QVariantList row;
    // Only the first record is copied; callers test isEmpty to tell that no row matched.
    if (!q.IsEmpty())
        for (int i = 0; i < q.Fields()->Count(); ++i)
            row << q.Fields()->Field(i)->Value();
    q.Close();
    return row;
}

void RefuseBill(const QString& AReason)
{
    throw Exception(AReason);
}
