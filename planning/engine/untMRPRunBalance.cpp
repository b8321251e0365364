// The MRP run's balance (TMRPRun::Balance: the demands and supplies read once
// and summed by untMRPBalance) and kit quantities (TMRPRun::KitQuantities: the
// work tables read once, every level worked out by untMRPKit, the changed
// figures written into the kit's narrow tables for the save).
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
    // The driver's float of a column (0 for a null).
    double Real(int c) const { return FFields[size_t(c)]->AsFloat(); }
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
    // The items' levels and settings, then supplies, allotments and demands
    // read once, a part at a time in the order of their IDs; every level
    // worked out in memory; the changed figures written into the kit's narrow
    // tables in one transaction (the wide rows are left as they are: the save
    // takes the figures from there).
    constexpr int kPartRows = 5000;
    untMRPKit::TKit kit(S.CareItemSuites);
    QString itmID;
    int level = 0;
    RunSQL(SupQ.get(), untMRPKit::BuildKitSizesSelectSQL(), true, true, false);
    {
        TBalanceCursor sizes(SupQ.get(), 3);
        int rows[3] = {0, 0, 0};
        for (int i = 0; i < 3 && !sizes.Eof(); ++i)
            sizes.Number(i, rows[i]);
        kit.Reserve(rows[0], rows[1], rows[2]);
    }
    RunSQL(SupQ.get(), untMRPKit::BuildKitLevelsSelectSQL(), true, true, false);
    for (TBalanceCursor items(SupQ.get(), 2); !items.Eof(); items.Next())
        if (items.Text(0, itmID) && items.Number(1, level))
            kit.AddItemLevel(itmID, level);
    RunSQL(SupQ.get(), untMRPKit::BuildKitSuitSkipSelectSQL(), true, true, false);
    for (TBalanceCursor items(SupQ.get(), 1); !items.Eof(); items.Next())
        if (items.Text(0, itmID))
            kit.AddSuitSkip(itmID);
    auto read = [this](QString (*select)(int, int), int decimalsFrom, auto&& add) {
        for (int after = 0;;) {
            RunSQL(SupQ.get(), select(after, kPartRows), true, true, false);
            TBalanceCursor part(SupQ.get(), decimalsFrom);
            const int count = part.Count();
            for (; !part.Eof(); part.Next()) {
                part.Number(0, after);
                add(part);
            }
            if (count < kPartRows)
                return;
            CheckEsc();
        }
    };
    read(untMRPKit::BuildKitSupplyPartSelectSQL, untMRPKit::ksQty, [&kit](TBalanceCursor& c) {
        kit.AddSupply([&c](int i, QString& out) { return c.Text(i, out); }, [&c](int i, int& out) { return c.Number(i, out); });
    });
    read(untMRPKit::BuildKitAllotPartSelectSQL, untMRPKit::kKitAllotColumns, [&kit](TBalanceCursor& c) {
        kit.AddAllot([&c](int i, int& out) { return c.Number(i, out); }, [&c](int i) { return c.Real(i); });
    });
    read(untMRPKit::BuildKitDemandPartSelectSQL, untMRPKit::kdNeed, [&kit](TBalanceCursor& c) {
        kit.AddDemand([&c](int i, QString& out) { return c.Text(i, out); }, [&c](int i, int& out) { return c.Number(i, out); });
    });
    CheckEsc();
    kit.Run(highest, [this](const std::vector<int>& ids) {
        // a few hundred at a time, each text where its ID stands
        constexpr std::size_t kIDs = 500;
        std::vector<QString> texts(ids.size());
        for (std::size_t from = 0; from < ids.size(); from += kIDs) {
            const std::vector<int> part(ids.begin() + std::ptrdiff_t(from),
                                        ids.begin() + std::ptrdiff_t(std::min(ids.size(), from + kIDs)));
            RunSQL(SupQ.get(), untMRPKit::BuildKitServedSelectSQL(part), true, true, false);
            TBalanceCursor rows(SupQ.get(), 2);
            std::size_t k = from;
            for (; !rows.Eof(); rows.Next()) {
                int iid = 0;
                rows.Number(0, iid);
                while (k < ids.size() && ids[k] < iid)
                    ++k;
                if (k < ids.size() && ids[k] == iid)
                    rows.Text(1, texts[k]);
            }
        }
        return texts;
    });
    kvado::ScopedTransaction tran(S.Connection());
    for (int from = 0; from < kit.DemandCount(); from += kPartRows)
        if (const TMRPBulkStatement st = kit.DemandWrites(from, from + kPartRows); !st.Rows.isEmpty())
            RunBulkStatement(S.Connection(), st);
    for (int from = 0; from < kit.SupplyCount(); from += kPartRows)
        if (const TMRPBulkStatement st = kit.SupplyWrites(from, from + kPartRows); !st.Rows.isEmpty())
            RunBulkStatement(S.Connection(), st);
    CommitCounted(tran);
}
