// The MRP run's balance and kit quantities
// (TMRPRun::BalanceAndKitQuantities): the demands and supplies read once, a
// part at a time, each row summed by untMRPBalance and taken by untMRPKit; the
// balance's rows written by one prepared insert; every level's kit worked out
// by untMRPKit and the changed figures written into its narrow tables for the
// save.
#include "untMRPRunStages.h"

#include "untMRPBalance.h"
#include "untMRPKit.h"

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

using namespace untMRPUtils;
using namespace untMRPRunStages;

namespace {

// A select's rows as the balance and the kit read them: texts and integers
// as the record holds them, decimals (bit i of `decimals`: column i) as their
// stored text. Closes the query when it goes.
class TBalanceCursor {
public:
    TBalanceCursor(TADOQuery* query, std::uint64_t decimals) : FQuery(query), FDecimals(decimals)
    {
        for (int c = 0; c < query->FieldCount(); ++c)
            FFields.push_back(query->Fields()->Field(c));
    }
    TBalanceCursor(TBalanceCursor&& other) noexcept
        : FQuery(std::exchange(other.FQuery, nullptr)), FDecimals(other.FDecimals), FFields(std::move(other.FFields))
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
        out = (FDecimals >> c) & 1 ? f->AsDecimalText() : f->ValueRef(FHeld).toString();
        return true;
    }
    // The driver's float of a column (0 for a null).
    double Real(int c) const { return FFields[size_t(c)]->AsFloat(); }
    bool Number(int c, int& out)
    {
        const QVariant& v = FFields[size_t(c)]->ValueRef(FHeld);
        if (v.isNull())
            return false;
        // the layer's whole numbers come as 64-bit ones: read without a conversion
        out = v.typeId() == QMetaType::LongLong ? int(*static_cast<const qlonglong*>(v.constData())) : v.toInt();
        return true;
    }

private:
    TADOQuery* FQuery;
    std::uint64_t FDecimals;
    std::vector<TField*> FFields;
    QVariant FHeld;
};

// The columns from `from` on.
constexpr std::uint64_t DecimalsFrom(int from) { return ~std::uint64_t(0) << from; }

} // namespace

void TMRPRun::BalanceAndKitQuantities(int highest, int balanceSuppliesUpTo)
{
    // The items' levels and settings for the kit; then the demands and the
    // supplies, a part at a time in the order of their IDs, each row given to
    // the balance and to the kit (neither reads what the other works out);
    // the allotments. The balance's groups put in order and written; then
    // every level's kit worked out in memory and the changed figures written
    // into the kit's narrow tables in one transaction (the wide rows are
    // left as they are: the save takes the figures from there).
    using namespace untMRPBalance;
    constexpr int kPartRows = 5000;
    untMRPKit::TKit kit(S.CareItemSuites);
    {
        RunSQL(SupQ.get(), untMRPKit::BuildKitSizesSelectSQL(), true, true, false);
        TBalanceCursor sizes(SupQ.get(), DecimalsFrom(3));
        int rows[3] = {0, 0, 0};
        for (int i = 0; i < 3 && !sizes.Eof(); ++i)
            sizes.Number(i, rows[i]);
        kit.Reserve(rows[0], rows[1], rows[2]);
    }
    // the items the kit looks up: each row's code and, where the select has
    // a second column, its whole number
    QString itmID;
    int figure = 0;
    const auto eachItem = [&](const QString& sql, int columns, const auto& add) {
        RunSQL(SupQ.get(), sql, true, true, false);
        for (TBalanceCursor items(SupQ.get(), DecimalsFrom(columns)); !items.Eof(); items.Next())
            if (items.Text(0, itmID) && (columns < 2 || items.Number(1, figure)))
                add();
    };
    eachItem(untMRPKit::BuildKitLevelsSelectSQL(), 2, [&] { kit.AddItemLevel(itmID, figure); });
    eachItem(untMRPKit::BuildKitSuitSkipSelectSQL(), 1, [&] { kit.AddSuitSkip(itmID); });
    eachItem(untMRPKit::BuildKitPlacesSelectSQL(), 2, [&] { kit.AddItemPlaces(itmID, figure); });

    TBalance balance;
    for (const bool supplies : {false, true}) {
        const untMRPKit::TKitColumns columns =
            supplies ? untMRPKit::KitSupplyColumns() : untMRPKit::KitDemandColumns(S.CareItemSuites);
        const std::vector<int>& at = columns.At;
        balance.AddTable(
            supplies, kPartRows, columns.More, supplies ? balanceSuppliesUpTo : INT_MAX,
            [this, &columns](const QString& sql, bool props) {
                TADOQuery* q = props ? DmdQ.get() : SupQ.get();
                RunSQL(q, sql, true, true, false);
                return TBalanceCursor(q, props ? 0 : columns.Decimals);
            },
            [this] { CheckEsc(); },
            [&kit, &at, supplies](TBalanceCursor& c) {
                auto text = [&c, &at](int i, QString& out) { return c.Text(at[std::size_t(i)], out); };
                auto number = [&c, &at](int i, int& out) { return c.Number(at[std::size_t(i)], out); };
                supplies ? kit.AddSupply(text, number) : kit.AddDemand(text, number);
            });
        CheckEsc();
    }
    for (int after = 0;;) {
        RunSQL(SupQ.get(), untMRPKit::BuildKitAllotPartSelectSQL(after, kPartRows), true, true, false);
        TBalanceCursor part(SupQ.get(), 0);
        const int count = part.Count();
        for (; !part.Eof(); part.Next()) {
            part.Number(untMRPKit::kaIID, after);
            kit.AddAllot([&part](int i, int& out) { return part.Number(i, out); }, [&part](int i) { return part.Real(i); });
        }
        if (count < kPartRows)
            break;
        CheckEsc();
    }
    balance.Sort();
    for (int from = 0; from < balance.GroupCount(); from += kPartRows)
        ExecBulk(S.Connection(), BalanceInsertBulk(balance, from, from + kPartRows));
    balance = TBalance();

    CheckEsc();
    Info(untMRPDataTypes::SKitQuantities());
    kit.Run(highest, [this](const std::vector<int>& ids) {
        // a few hundred at a time, each text where its ID stands
        constexpr std::size_t kIDs = 500;
        std::vector<QString> texts(ids.size());
        for (std::size_t from = 0; from < ids.size(); from += kIDs) {
            const std::vector<int> part(ids.begin() + std::ptrdiff_t(from),
                                        ids.begin() + std::ptrdiff_t(std::min(ids.size(), from + kIDs)));
            RunSQL(SupQ.get(), untMRPKit::BuildKitServedSelectSQL(part), true, true, false);
            TBalanceCursor rows(SupQ.get(), DecimalsFrom(2));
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
