#include "untMRPBalance.h"
#include "untMRPDemandPlan.h"

#include <algorithm>
#include <numeric>

namespace untMRPBalance {

namespace {

std::size_t KeyHash(const TSourceRow& row)
{
    std::size_t h = 0xcbf29ce484222325ULL ^ std::size_t(row.GroupType);
    h = FoldedDBTextHash(row.GroupNo, h);
    h = FoldedDBTextHash(row.ItmID, h);
    h = FoldedDBTextHash(row.ItmProps, h);
    return h ^ (h >> 29);
}

} // namespace

kvdec::Decimal ReadFigure(QStringView text)
{
    // the database reads the text's UTF-8 bytes; a figure's text is ASCII
    // but for a text that is no number at all
    char ascii[64];
    const qsizetype n = text.size();
    if (n <= qsizetype(sizeof ascii)) {
        qsizetype i = 0;
        for (; i < n && text[i].unicode() < 0x80; ++i)
            ascii[i] = char(text[i].unicode());
        if (i == n)
            return kvdec::Decimal::parse(std::string_view(ascii, std::size_t(n)), kvdec::MaxPrecision, kFigureScale);
    }
    const QByteArray utf8 = text.toUtf8();
    return kvdec::Decimal::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())), kvdec::MaxPrecision,
                                 kFigureScale);
}

const QStringList& QtyColumns()
{
    static const QStringList columns = {
        QStringLiteral("BalForQty"),  QStringLiteral("BalSOQty"),   QStringLiteral("BalFreeQty"), QStringLiteral("BalInvQty"),
        QStringLiteral("BalPOQty"),   QStringLiteral("BalOOQty"),   QStringLiteral("BalMOQty"),   QStringLiteral("BalGInQty"),
        QStringLiteral("BalRInQty"),  QStringLiteral("BalChkQty"),  QStringLiteral("BalPRQty"),   QStringLiteral("BalORQty"),
        QStringLiteral("BalMRQty"),   QStringLiteral("BalSafeQty"), QStringLiteral("BalOODQty"),  QStringLiteral("BalMODQty"),
        QStringLiteral("BalGOutQty"), QStringLiteral("BalROutQty"), QStringLiteral("BalPOODQty"), QStringLiteral("BalPMODQty"),
        QStringLiteral("BalVirDQty"), QStringLiteral("BalNetQty"),  QStringLiteral("BalQty"),     QStringLiteral("BalPPOQty"),
        QStringLiteral("BalPOOQty"),  QStringLiteral("BalPMOQty"),  QStringLiteral("BalXQty"),    QStringLiteral("BalEndQty")};
    return columns;
}

namespace {

// The ten properties' columns, as a list.
QString PropColumns(const QString& prefix)
{
    QString props;
    for (int p = 1; p <= kProps; ++p)
        props += QStringLiteral("%1%2ItmProp%3").arg(p > 1 ? QStringLiteral(", ") : QString(), prefix).arg(p);
    return props;
}

// figures: quantity, group and replacement quantities, and for supplies the check quantity;
// joins: the table's own (the demands' to the level's figures), before the caller's
QString PartSelect(const QString& prefix, const QString& table, const QString& joins, const QString& figures,
                   const TMoreColumns& more, int afterIID, int rows)
{
    return QStringLiteral("select top %1 %2IID, %2GroupType, %2GroupNo, %2ItmID, %2ItmProps, (case when coalesce(%3) is "
                          "null then 0 else 1 end), %2BillType, %4%5 from %6 with(nolock)%7 where %2IID>%8 order by %2IID")
        .arg(QString::number(rows), prefix, PropColumns(prefix), figures,
             more.Columns.isEmpty() ? QString() : QStringLiteral(", ") + more.Columns, table, joins + more.Joins,
             QString::number(afterIID));
}

QString PropsSelect(const QString& prefix, const QString& table, const QString& filter, int afterIID, int lastIID)
{
    const QString props = PropColumns(prefix);
    return QStringLiteral("select %1IID, %2 from %3 with(nolock) where %1IID>%4 and %1IID<=%5%6 and coalesce(%2) is not "
                          "null order by %1IID")
        .arg(prefix, props, table, QString::number(afterIID), QString::number(lastIID), filter);
}

} // namespace

QString BuildDemandPartSelectSQL(int afterIID, int rows, const TMoreColumns& more)
{
    // the replacement quantity is the level's (untMRPDemandPlan)
    const untMRPNarrowTables::TNarrowTables plan = {&untMRPDemandPlan::DemandPlanTable()};
    return PartSelect(QStringLiteral("Dmd"), QStringLiteral("#QZ_MRP_Demands"), untMRPNarrowTables::JoinsSQL(plan),
                      QStringLiteral("DmdNeedQty, DmdGrpxQty, ") + untMRPNarrowTables::ColumnSQL(plan, QStringLiteral("DmdReplQty")),
                      more, afterIID, rows);
}

QString BuildSupplyPartSelectSQL(int afterIID, int rows, const TMoreColumns& more)
{
    return PartSelect(QStringLiteral("Sup"), QStringLiteral("#QZ_MRP_Supplies"), QString(),
                      QStringLiteral("SupQty, SupAGrpxQty, SupAReplQty, SupChkQty"), more, afterIID, rows);
}

QString BuildDemandPropsSelectSQL(int afterIID, int lastIID)
{
    return PropsSelect(QStringLiteral("Dmd"), QStringLiteral("#QZ_MRP_Demands"), QString(), afterIID, lastIID);
}

QString BuildSupplyPropsSelectSQL(int afterIID, int lastIID)
{
    return PropsSelect(QStringLiteral("Sup"), QStringLiteral("#QZ_MRP_Supplies"), QStringLiteral(" and SupQty<>0"), afterIID,
                       lastIID);
}

TMRPBulkStatement BalanceInsertBulk(const TBalance& balance, int from, int to)
{
    TMRPBulkStatement st;
    QStringList columns = {QStringLiteral("BalGroupType"), QStringLiteral("BalGroupNo"), QStringLiteral("BalItmID"),
                           QStringLiteral("BalItmProps")};
    st.ParamTypes = {QStringLiteral("int"), QStringLiteral("nvarchar(100)"), QStringLiteral("nvarchar(50)"),
                     QStringLiteral("nvarchar(100)")};
    for (int p = 1; p <= kProps; ++p) {
        columns << QStringLiteral("BalItmProp%1").arg(p);
        st.ParamTypes << QStringLiteral("nvarchar(80)");
    }
    columns << QtyColumns();
    for (int q = 0; q < kQtyColumns; ++q)
        st.ParamTypes << QStringLiteral("decimal(28,8)");
    for (const QString& c : columns)
        st.ParamNames << QLatin1Char('@') + c;
    st.Statement = QStringLiteral("insert #QZ_MRP_Balance (") + columns.join(QStringLiteral(", ")) +
                   QStringLiteral(") values (") + st.ParamNames.join(QStringLiteral(", ")) + u')';
    to = std::min(to, balance.GroupCount());
    st.Rows.reserve(std::max(0, to - from));
    for (int i = from; i < to; ++i) {
        const TBalanceRow r = balance.Row(i);
        QList<QVariant> values;
        values.reserve(4 + kProps + kQtyColumns);
        values << QVariant(r.GroupType) << QVariant(r.GroupNo) << QVariant(r.ItmID) << QVariant(r.ItmProps);
        for (int p = 0; p < kProps; ++p)
            values << ((r.PropNulls & (1u << p)) ? QVariant() : QVariant(r.Props[size_t(p)]));
        for (int q = 0; q < kQtyColumns; ++q) {
            if (r.QtyNulls & (1u << q)) {
                values << QVariant();
                continue;
            }
            char text[kvdec::Decimal::MaxTextLength];
            values << QVariant(QString::fromLatin1(text, qsizetype(r.Qty[size_t(q)].toChars(text))));
        }
        st.Rows.append(std::move(values));
    }
    return st;
}

TBalance::TGroup& TBalance::GroupOf(const TSourceRow& row)
{
    // rows of one item often come one after the other
    if (FLast >= 0) {
        TGroup& g = FGroups[size_t(FLast)];
        if (g.GroupType == row.GroupType && row.ItmID == FLastItmID && row.ItmProps == FLastItmProps &&
            row.GroupNo == FLastGroupNo)
            return g;
    }
    FLastItmID = row.ItmID;
    FLastItmProps = row.ItmProps;
    FLastGroupNo = row.GroupNo;
    const std::size_t hash = KeyHash(row);
    FLast = FIndex.Find(hash, [this, &row](int i) {
        const TGroup& g = FGroups[std::size_t(i)];
        return g.GroupType == row.GroupType && SameDBText(g.ItmID, row.ItmID) && SameDBText(g.ItmProps, row.ItmProps) &&
               SameDBText(g.GroupNo, row.GroupNo);
    });
    if (FLast >= 0)
        return FGroups[std::size_t(FLast)];
    FLast = int(FGroups.size());
    FIndex.Add(hash, FLast);
    TGroup& g = FGroups.emplace_back();
    g.GroupType = row.GroupType;
    return g;
}

void TBalance::AddDemand(const TSourceRow& row)
{
    TGroup& g = GroupOf(row);
    // keys from every row until a supply with a tenth property comes
    if (!(g.SupplyPropSet & (1u << (kProps - 1)))) {
        g.GroupNo = row.GroupNo;
        g.ItmID = row.ItmID;
        g.ItmProps = row.ItmProps;
    }
    for (int p = 0; p < kProps; ++p) {
        if (row.PropNulls & (1u << p))
            continue;
        if (!g.Props)
            g.Props = std::make_unique<TProps>();
        if (!(g.DemandPropSet & (1u << p)) || CompareDBText(g.Props->Demand[size_t(p)], row.Props[size_t(p)]) < 0) {
            g.Props->Demand[size_t(p)] = row.Props[size_t(p)];
            g.DemandPropSet |= std::uint16_t(1u << p);
        }
    }
    switch (row.BillType) {
    case 8: g.Add(sFor, row.Qty); break;
    case 2: case 4: g.Add(sSO, row.Qty); break;
    case 12: g.Add(sFree, row.Qty); break;
    case 72: g.Add(sNGInv, row.Qty); break;
    case 74: g.Add(sSafe, row.Qty); break;
    case 82: case 79: g.Add(sOOD, row.Qty); break;
    case 84: case 80: g.Add(sMOD, row.Qty); break;
    case 92: g.Add(sPOOD, row.Qty); break;
    case 94: g.Add(sPMOD, row.Qty); break;
    case 96: g.Add(sVirD, row.Qty); break;
    default: break;
    }
    if (!row.GrpxNull)
        g.Add(sGIn, row.Grpx);
    if (!row.ReplNull)
        g.Add(sRIn, row.Repl);
    g.Add(sOut, row.Qty);
}

void TBalance::AddSupply(const TSourceRow& row)
{
    TGroup& g = GroupOf(row);
    constexpr int last = kProps - 1;
    for (int p = 0; p < kProps; ++p) {
        const bool isNull = row.PropNulls & (1u << p);
        const bool set = g.SupplyPropSet & (1u << p);
        const bool rises = !isNull && (!set || CompareDBText(g.Props->Supply[size_t(p)], row.Props[size_t(p)]) < 0);
        if (p == last && (rises || (isNull && !set))) {
            g.GroupNo = row.GroupNo;
            g.ItmID = row.ItmID;
            g.ItmProps = row.ItmProps;
        }
        if (rises) {
            if (!g.Props)
                g.Props = std::make_unique<TProps>();
            g.Props->Supply[size_t(p)] = row.Props[size_t(p)];
            g.SupplyPropSet |= std::uint16_t(1u << p);
        }
    }
    switch (row.BillType) {
    case 16: g.Add(sInv, row.Qty); break;
    case 26: case 28: g.Add(sPO, row.Qty); break;
    case 24: g.Add(sOO, row.Qty); break;
    case 22: g.Add(sMO, row.Qty); break;
    case 38: g.Add(sPR, row.Qty); break;
    case 36: g.Add(sOR, row.Qty); break;
    case 34: g.Add(sMR, row.Qty); break;
    case 58: g.Add(sBal, row.Qty); g.Add(sPPO, row.Qty); break;
    case 52: g.Add(sBal, row.Qty); g.Add(sPOO, row.Qty); break;
    case 42: g.Add(sBal, row.Qty); g.Add(sPMO, row.Qty); break;
    case 54: case 44: case 62: case 66: case 64: g.Add(sX, row.Qty); break;
    default: break;
    }
    if (!row.ChkNull)
        g.Add(sChk, row.Chk);
    if (!row.GrpxNull)
        g.Add(sGOut, row.Grpx);
    if (!row.ReplNull)
        g.Add(sROut, row.Repl);
    g.Add(sIn, row.Qty);
}

void TBalance::Sort()
{
    FOrder.resize(FGroups.size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
    std::sort(FOrder.begin(), FOrder.end(), [this](int x, int y) {
        const TGroup& a = FGroups[size_t(x)];
        const TGroup& b = FGroups[size_t(y)];
        if (a.GroupType != b.GroupType)
            return a.GroupType < b.GroupType;
        if (int c = CompareDBText(a.GroupNo, b.GroupNo))
            return c < 0;
        if (int c = CompareDBText(a.ItmID, b.ItmID))
            return c < 0;
        return CompareDBText(a.ItmProps, b.ItmProps) < 0;
    });
}

TBalanceRow TBalance::Row(int i) const
{
    const TGroup& g = FGroups[size_t(FOrder[size_t(i)])];
    TBalanceRow r;
    r.GroupType = g.GroupType;
    r.GroupNo = g.GroupNo;
    r.ItmID = g.ItmID;
    r.ItmProps = g.ItmProps;
    for (int p = 0; p < kProps; ++p) {
        if (g.DemandPropSet & (1u << p))
            r.Props[size_t(p)] = g.Props->Demand[size_t(p)];
        else if (g.SupplyPropSet & (1u << p))
            r.Props[size_t(p)] = g.Props->Supply[size_t(p)];
        else
            r.PropNulls |= std::uint16_t(1u << p);
    }
    // as the statement reckons: sums of decimal(38,8), isnull(sum(x),0) in
    // its expressions, each column's value cast to decimal(28,8) on insert
    auto has = [&](TSum s) { return (g.SumSet & (1u << s)) != 0; };
    auto z = [&](TSum s) { return g.Sum[s].sum(kFigureScale); };
    int col = 0;
    auto put = [&](bool isSet, const kvdec::Decimal& v) {
        if (isSet)
            r.Qty[size_t(col)] = v.cast(kFigurePrecision, kFigureScale);
        else
            r.QtyNulls |= 1u << col;
        ++col;
    };
    auto sum = [&](TSum s) { put(has(s), z(s)); };
    sum(sFor);
    sum(sSO);
    sum(sFree);
    put(has(sInv) || has(sNGInv), z(sInv) - z(sNGInv));
    sum(sPO);
    sum(sOO);
    sum(sMO);
    sum(sGIn);
    sum(sRIn);
    sum(sChk);
    sum(sPR);
    sum(sOR);
    sum(sMR);
    sum(sSafe);
    sum(sOOD);
    sum(sMOD);
    sum(sGOut);
    sum(sROut);
    sum(sPOOD);
    sum(sPMOD);
    sum(sVirD);
    // net: what goes out less what comes in
    put(true, z(sOut) - z(sIn) + z(sBal) + z(sX) + z(sGOut) - z(sGIn) + z(sROut) - z(sRIn));
    sum(sBal);
    sum(sPPO);
    sum(sPOO);
    sum(sPMO);
    sum(sX);
    // end: what comes in less what goes out
    put(true, z(sIn) - z(sOut) + z(sGIn) - z(sGOut) + z(sRIn) - z(sROut));
    Q_ASSERT(col == kQtyColumns);
    return r;
}

} // namespace untMRPBalance
