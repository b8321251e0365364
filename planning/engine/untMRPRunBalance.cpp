// The MRP run's balance (TMRPRun::Balance: the demands and supplies read once
// and summed by untMRPBalance) and kit quantities (TMRPRun::KitQuantities: per level from the highest code down, with
// untMRPKit's statements and distributions).
#include "untMRPRunStages.h"

#include "untMRPBalance.h"
#include "untMRPKit.h"

#include <utility>
#include <vector>

using namespace untMRPUtils;
using namespace untMRPRunStages;

namespace {

// A select's rows as the balance reads them: texts and integers as the
// record holds them, decimals (the columns from `decimalsFrom` on) as their
// stored text. Closes the query when it goes.
class TBalanceCursor {
public:
    TBalanceCursor(TADOQuery* query, int decimalsFrom) : FQuery(query), FDecimalsFrom(decimalsFrom)
    {
        for (int c = 0; c < query->FieldCount(); ++c)
            FFields.push_back(query->Fields()->Field(c));
    }
    TBalanceCursor(TBalanceCursor&& other) noexcept
        : FQuery(std::exchange(other.FQuery, nullptr)), FDecimalsFrom(other.FDecimalsFrom), FFields(std::move(other.FFields))
    {
    }
    ~TBalanceCursor()
    {
        if (FQuery)
            FQuery->Close();
    }
    int Count() const { return FQuery->RecordCount(); }
    bool Eof() const { return FQuery->Eof(); }
    void Next() { FQuery->Next(); }
    void First() { FQuery->First(); }
    void Last() { FQuery->Last(); }
    bool Text(int c, QString& out)
    {
        const TField* f = FFields[size_t(c)];
        if (f->IsNull())
            return false;
        out = c >= FDecimalsFrom ? f->AsDecimalText() : f->ValueRef(FHeld).toString();
        return true;
    }
    bool Number(int c, int& out)
    {
        const QVariant& v = FFields[size_t(c)]->ValueRef(FHeld);
        if (v.isNull())
            return false;
        out = v.toInt();
        return true;
    }

private:
    TADOQuery* FQuery;
    int FDecimalsFrom;
    std::vector<TField*> FFields;
    QVariant FHeld;
};

} // namespace

void TMRPRun::Balance()
{
    // Demands, then supplies, a part at a time in the order of their IDs,
    // summed in memory and written in the order of their groups.
    using namespace untMRPBalance;
    constexpr int kPartRows = 5000;
    TBalance balance;
    for (const bool supplies : {false, true})
        balance.AddTable(
            supplies, kPartRows,
            [this](const QString& sql, bool props) {
                TADOQuery* q = props ? DmdQ.get() : SupQ.get();
                RunSQL(q, sql, true, true, false);
                return TBalanceCursor(q, props ? 1 + kProps : int(scQty));
            },
            [this] { CheckEsc(); });
    balance.Sort();
    for (int from = 0; from < balance.GroupCount(); from += kPartRows)
        ExecBulk(S.Connection(), BalanceInsertBulk(balance, from, from + kPartRows));
}

void TMRPRun::KitQuantities(int highest)
{
    for (int level = highest; level >= 0; --level) {
        if (level < highest) {
            Exec(Q, untMRPKit::BuildSupplyKitFromComponentsSQL(level));
            Exec(Q, untMRPKit::BuildOrdersWithoutComponentsKitSQL(level));
        }
        std::vector<untMRPKit::TKitCredit> credits;
        RunSQL(SupQ.get(), untMRPKit::BuildPlannedKitSelectSQL(level), true, true, false);
        for (; !SupQ->Eof(); SupQ->Next()) {
            const auto c = untMRPKit::DistributePlannedKit(SupQ->FieldByName(QStringLiteral("SupDSetQty"))->AsFloat(),
                                                           SupQ->FieldByName(QStringLiteral("SupPDmdIIDs"))->AsString());
            credits.insert(credits.end(), c.begin(), c.end());
        }
        SupQ->Close();
        std::vector<untMRPKit::TKitAllotRow> rows;
        RunSQL(SupQ.get(), untMRPKit::BuildAllotKitSelectSQL(level), true, true, false);
        for (; !SupQ->Eof(); SupQ->Next()) {
            untMRPKit::TKitAllotRow r;
            r.SupIID = SupQ->FieldByName(QStringLiteral("SupIID"))->AsInteger();
            r.SupDSetQty = SupQ->FieldByName(QStringLiteral("SupDSetQty"))->AsFloat();
            r.AltDmdIID = SupQ->FieldByName(QStringLiteral("AltDmdIID"))->AsInteger();
            r.AltQty = SupQ->FieldByName(QStringLiteral("AltQty"))->AsFloat();
            r.AltIsRepl = SupQ->FieldByName(QStringLiteral("AltIsRepl"))->AsBoolean();
            r.AltReplQty = SupQ->FieldByName(QStringLiteral("AltReplQty"))->AsFloat();
            rows.push_back(r);
        }
        SupQ->Close();
        const auto allotCredits = untMRPKit::DistributeAllotKit(rows);
        credits.insert(credits.end(), allotCredits.begin(), allotCredits.end());
        ExecBulk(S.Connection(), untMRPKit::KitCreditsBulk(credits));
        Exec(Q, untMRPKit::BuildDemandKitSQL(level, S.CareItemSuites));
    }
}
