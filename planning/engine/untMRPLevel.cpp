/*
 * Plans one level of material requirements. Load turns demand, supply, substitute and adjust rows
 * into arrays of items sorted by key, and each item owns a gapless run of its demands and
 * supplies. BuildDetails then splits each demand into dated details, each tied to a period.
 * AllotPasses sorts the details and lets each one draw on its own item's supplies and then on
 * substitutes, moving from strict origin tracking down to none. Rebalance moves allotments onto
 * stock or lower supply kinds, and CollectUncovered lists the details still short. Each step reads
 * the arrays and totals that the step before it filled.
 */
#include "untMRPLevel.h"
#include "untMRPLevelBillTypes.h"
#include "untMRPCalendar.h"
#include "Exceptions.h"
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

using namespace untMRPUtils;

namespace {

// These are bill-type bounds. A supply type below btFirstRequest counts into an item's
// ItmRestProQty and ItmAltProQty, and a type from it on counts into the request totals.
// btFirstPlanned splits parent supply types in BuildDetails.
constexpr int btFirstRequest = 34;
constexpr int btFirstPlanned = 42;

// The folded fields are joined with control character 1, so ItmID "AB" with empty Props stays
// apart from ItmID "A" with Props "B". Keys that are equal after folding give the same text, so
// Load maps them to one item and one adjust.
QString NormalKey(const TMRPItemKey& k)
{
    return FoldedDBText(k.ItmID) + QChar(1) + FoldedDBText(k.Props) + QChar(1) + QString::number(k.GroupType)
           + QChar(1) + FoldedDBText(k.GroupNo);
}

} // namespace

// ---- Keys ----------------------------------------------------------------

const QString& TMRPItemParties::Of(int supType) const
{
    // Type 58 picks ItmPOSuppID, and 52, 54 and 66 pick ItmOOSuppID. Every other type, known or
    // not, falls to ItmMODeptID. The returned reference lives as long as this object.
    switch (supType) {
    case 58: return ItmPOSuppID;
    case 52:
    case 54:
    case 66: return ItmOOSuppID;
    default: return ItmMODeptID;
    }
}

// Orders by ItmID, Props, GroupType as a number, then GroupNo, and returns negative, zero or
// positive. Load sorts Items with it, and the lower_bound in ResolveSubstitutes relies on ItmID
// and Props leading in the same way.
int CompareItemKeys(const TMRPItemKey& a, const TMRPItemKey& b)
{
    if (int c = CompareDBText(a.ItmID, b.ItmID))
        return c;
    if (int c = CompareDBText(a.Props, b.Props))
        return c;
    if (a.GroupType != b.GroupType)
        return a.GroupType < b.GroupType ? -1 : 1;
    return CompareDBText(a.GroupNo, b.GroupNo);
}

// Builds the text "ItmID|Props\rGroupType|GroupNo", which SplitItemKeyText reads back. Item "A"
// with no props in group 3 "G1" gives "A|\r3|G1".
QString BuildItemKeyText(const TMRPItemKey& key)
{
    return key.ItmID + QLatin1Char('|') + key.Props + QLatin1Char('\r') + QString::number(key.GroupType)
           + QLatin1Char('|') + key.GroupNo;
}

// Splits at the first carriage return, then each half at its first bar. Without a carriage return
// the whole text is item and props, GroupType becomes 0 and GroupNo stays empty. "A|P\r3|G" gives
// A, P, 3 and G.
TMRPItemKey SplitItemKeyText(const QString& text)
{
    TMRPItemKey k;
    const int cr = text.indexOf(QLatin1Char('\r'));
    const QString item = cr < 0 ? text : text.left(cr);
    const QString group = cr < 0 ? QString() : text.mid(cr + 1);
    const int bar = item.indexOf(QLatin1Char('|'));
    k.ItmID = bar < 0 ? item : item.left(bar);
    k.Props = bar < 0 ? QString() : item.mid(bar + 1);
    const int gbar = group.indexOf(QLatin1Char('|'));
    // The text is trimmed first so spaces around the number don't spoil it; text that is not a
    // number gives 0.
    k.GroupType = (gbar < 0 ? group : group.left(gbar)).trimmed().toInt();
    k.GroupNo = gbar < 0 ? QString() : group.mid(gbar + 1);
    return k;
}

// Each line reads "|iid:period=qty", with no ":period" part when the period is negative, and lines
// are joined with CRLF. The first line whose head matches, ignoring case, gets qty added, with the
// sum rounded to eight decimals; otherwise a new line is appended. With text "|7=2", adding 3 for
// demand 7 with period -1 gives "|7=5".
QString AddServedDemand(const QString& text, int dmdIID, int period, double qty)
{
    const QString key = QLatin1Char('|') + QString::number(dmdIID)
                        + (period >= 0 ? QLatin1Char(':') + PeriodKey(period) : QString()) + QLatin1Char('=');
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1String("\r\n"));
    for (QString& line : lines) {
        // The head ends in '=', so demand 7 never matches a line of demand 71.
        if (line.startsWith(key, Qt::CaseInsensitive)) {
            const double old = TextToFloat(line.mid(key.size()));
            line = key + FloatToText(RoundTo(old + qty, 8));
            return lines.join(QLatin1String("\r\n"));
        }
    }
    lines << key + FloatToText(RoundTo(qty, 8));
    return lines.join(QLatin1String("\r\n"));
}

// Every negative period is stored as -1, so in TakeServed all of them merge under one key with no
// period.
void TMRPLevelPlanner::TBucket::AddServed(int dmdIID, int period, double qty)
{
    // Entries of one demand and period add up, but only when the text is
    // made: until then each quantity is kept as it came.
    ServedList.push_back({dmdIID, period < 0 ? -1 : period, qty});
}

// Builds the same line form as AddServedDemand from ServedList, then empties the list. keyTable
// and text are scratch buffers from the caller, reused across buckets; both are overwritten.
// Merged entries are marked kMerged in Period and skipped when the text is written.
QString TMRPLevelPlanner::TBucket::TakeServed(std::vector<std::uint32_t>& keyTable, std::string& text)
{
    // Each (demand, period) once, where it was first met, its quantities
    // added in the order they came and rounded to eight decimals after each.
    const size_t n = ServedList.size();
    auto same = [](const TServed& a, const TServed& b) { return a.DmdIID == b.DmdIID && a.Period == b.Period; };
    auto addUp = [&](size_t first, size_t i) {
        ServedList[first].Qty = RoundTo(ServedList[first].Qty + ServedList[i].Qty, 8);
        ServedList[i].Period = kMerged;
    };
    // Up to sixteen entries, the pairwise scan costs less than building the table.
    constexpr size_t kScanned = 16;
    if (n <= kScanned) {
        for (size_t i = 0; i < n; ++i) {
            // The scan breaks at the earliest match, which is always the kept entry, since a
            // merged entry's Period no longer matches anything.
            size_t first = i;
            for (size_t k = 0; k < i; ++k)
                if (same(ServedList[k], ServedList[i])) {
                    first = k;
                    break;
                }
            if (first == i)
                ServedList[i].Qty = RoundTo(ServedList[i].Qty, 8);
            else
                addUp(first, i);
        }
    } else {
        // an open-addressed table of each key's first entry
        constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
        // A power of two at least twice the count keeps the table at most half full, so probing
        // always ends at a free slot. For example, 20 entries give 64 slots and mask 63.
        const size_t mask = std::bit_ceil(n * 2) - 1;
        keyTable.assign(mask + 1, kEmpty);
        for (size_t i = 0; i < n; ++i) {
            const TServed& e = ServedList[i];
            // Demand and period are packed into one 64-bit word and multiplied by a fixed odd
            // constant. The upper 32 bits, masked, choose the starting slot, so both fields affect
            // it.
            std::uint64_t h = (std::uint64_t(std::uint32_t(e.DmdIID)) << 32 | std::uint32_t(e.Period))
                              * 0x9E3779B97F4A7C15ull;
            size_t at = size_t(h >> 32) & mask;
            // Uses linear probing: a slot holding another key moves the search on by one, wrapping
            // through the mask.
            while (keyTable[at] != kEmpty && !same(ServedList[keyTable[at]], e))
                at = (at + 1) & mask;
            if (keyTable[at] == kEmpty) {
                // The slot holds the entry's index into ServedList, stored as a 32-bit value.
                keyTable[at] = std::uint32_t(i);
                ServedList[i].Qty = RoundTo(e.Qty, 8);
            } else {
                addUp(keyTable[at], i);
            }
        }
    }
    // the lines are plain ASCII: made as bytes and widened once at the end
    text.clear();
    // Holds CRLF, '|', the demand number, ':' with the period key, and '='. to_chars may write no
    // further than head + 16.
    char head[48];
    for (const TServed& e : ServedList) {
        if (e.Period == kMerged)
            continue;
        char* p = head;
        if (!text.empty()) {
            *p++ = '\r';
            *p++ = '\n';
        }
        *p++ = '|';
        // to_chars returns the end of what it wrote, which becomes the next write position.
        p = std::to_chars(p, head + 16, e.DmdIID).ptr;
        if (e.Period >= 0) {
            *p++ = ':';
            p = PutPeriodKey(p, e.Period);
        }
        *p++ = '=';
        text.append(head, size_t(p - head));
        // The quantity text goes straight onto the byte string, not through head.
        AppendFloatText(text, e.Qty);
    }
    ServedList.clear();
    // Widening from Latin-1 is exact for these ASCII bytes.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// ---- Detail order ---------------------------------------------------------

namespace {

// A detail's place in the order, copied out of its demand once, so sorting
// compares flat values instead of following each detail to its demand.
struct TDetailSortKey {
    int ItmIndex;
    std::int64_t OrigDate;
    std::int64_t Date;
    int Priority;
    int BillType;
    int RecNo;
    int Index;
};

// Orders by item, origin date and date ascending, then priority descending, then bill type, row
// and detail index ascending. The detail index settles any remaining tie.
inline bool DetailBefore(const TDetailSortKey& a, const TDetailSortKey& b)
{
    if (a.ItmIndex != b.ItmIndex)
        return a.ItmIndex < b.ItmIndex;
    if (a.OrigDate != b.OrigDate)
        return a.OrigDate < b.OrigDate;
    if (a.Date != b.Date)
        return a.Date < b.Date;
    if (a.Priority != b.Priority)
        return a.Priority > b.Priority;
    if (a.BillType != b.BillType)
        return a.BillType < b.BillType;
    if (a.RecNo != b.RecNo)
        return a.RecNo < b.RecNo;
    // Details of one demand on one date keep the order they were made in.
    return a.Index < b.Index;
}

// The same order packed into three words compared in turn: item and origin
// date, date with priority (descending) and bill type, row and detail.
struct TPackedSortKey {
    // K1 holds the item index in its upper 32 bits and OrderedDay(origin date) below. K2 holds
    // OrderedDay(date) on top, 0x7FFF minus priority in bits 16 to 31, and the bill type in bits 8
    // to 15. K3 holds the row number on top and the detail index below; the index is read back as
    // the result.
    std::uint64_t K1, K2, K3;
    bool operator<(const TPackedSortKey& o) const
    {
        if (K1 != o.K1)
            return K1 < o.K1;
        if (K2 != o.K2)
            return K2 < o.K2;
        return K3 < o.K3;
    }
};

// A day beyond 32 bits can't go through OrderedDay, so one failing value sends SortDetails to its
// field-by-field sort.
bool FitsInt32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// A day number in 32 bits that keep its order as unsigned.
std::uint64_t OrderedDay(std::int64_t day)
{
    // Flipping the sign bit after truncating to 32 bits makes unsigned order match signed order:
    // -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000.
    return std::uint32_t(std::int32_t(day)) ^ 0x80000000u;
}

// Sorts distinct words of which only the lowest `bits` bits vary. A level's
// details are many: they go by digits of 11 bits from the lowest (each pass
// keeps the order of the one before), a digit all words share skipped.
void SortWords(std::vector<std::uint64_t>& words, int bits)
{
    constexpr int kDigitBits = 11;
    constexpr size_t kBuckets = size_t(1) << kDigitBits;
    const size_t n = words.size();
    // Below 512 words, the counting passes cost more than a comparison sort.
    if (n < 512) {
        std::sort(words.begin(), words.end());
        return;
    }
    // For example, 30 varying bits give three digits of 11 bits each.
    const int digits = (bits + kDigitBits - 1) / kDigitBits;
    // Every digit's histogram is counted in one read of the words, with a row of 2048 counters per
    // digit.
    std::vector<std::uint32_t> counts(size_t(digits) * kBuckets, 0);
    for (std::uint64_t w : words)
        for (int d = 0; d < digits; ++d)
            ++counts[size_t(d) * kBuckets + ((w >> (d * kDigitBits)) & (kBuckets - 1))];
    std::vector<std::uint64_t> other(n);
    for (int d = 0; d < digits; ++d) {
        std::uint32_t* c = counts.data() + size_t(d) * kBuckets;
        const std::uint64_t first = (words[0] >> (d * kDigitBits)) & (kBuckets - 1);
        // When the first word's bucket holds all n words, every word shares that digit, and the
        // pass would only copy.
        if (c[first] == n)
            continue;
        // Turns counts into each bucket's start offset: counts 3, 0, 2 become 0, 3, 3.
        std::uint32_t start = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t cnt = c[b];
            c[b] = start;
            start += cnt;
        }
        // Words go to their buckets in current order, so each pass keeps the order left by the
        // lower digits.
        for (std::uint64_t w : words)
            other[c[(w >> (d * kDigitBits)) & (kBuckets - 1)]++] = w;
        // The swap leaves the pass's result in words, for the next pass and for the caller.
        words.swap(other);
    }
}

// The sort fields of a detail in their order, each as a number that orders
// like the field (the priority negated, as it sorts descending).
std::array<std::int64_t, 7> SortFields(const TMRPDemandDetailRecs& ADtls, int i, bool FSortByItems)
{
    // Reaches the demand through the detail's stored pointer. With FSortByItems false, the item
    // field is 0 for every detail and takes no bits.
    const TMRPDemandDetailRec& d = ADtls[i];
    const TMRPDemandRec& dmd = *d.DtlDmdRec;
    // Priority is negated so larger priorities give smaller values and come first. The index i
    // goes last so ties end in creation order and the index can be read back.
    return {FSortByItems ? dmd.DmdItmIndex : 0, dmd.DmdOrigDate, d.DtlDate, -std::int64_t(dmd.DmdPriority),
            dmd.DmdBillType, dmd.DmdRecNo, i};
}

} // namespace

void TMRPDemandDetailList::SortDetails(const TMRPDemandDetailRecs& ADtls, bool FSortByItems)
{
    // Fewer than two entries are already in order.
    if (FItems.size() < 2)
        return;
    // The fields of a level span little (a few hundred days, the level's
    // rows and details): each one taken from its least value and packed into
    // just the bits its span needs, the whole order fits one word mostly,
    // and words sort far quicker than field after field.
    constexpr size_t kFields = 7;
    // lo and hi start from the first entry's fields, so every bound is a real value.
    std::array<std::int64_t, kFields> lo = SortFields(ADtls, FItems[0], FSortByItems), hi = lo;
    for (int i : FItems) {
        const auto f = SortFields(ADtls, i, FSortByItems);
        for (size_t k = 0; k < kFields; ++k) {
            lo[k] = std::min(lo[k], f[k]);
            hi[k] = std::max(hi[k], f[k]);
        }
    }
    std::array<int, kFields> bits{};
    int totalBits = 0;
    for (size_t k = 0; k < kFields; ++k) {
        // Each field takes only the bits its span needs. Dates spanning 300 days need 9 bits, and
        // a field equal in every detail needs 0 and is left out. The span is taken in unsigned
        // arithmetic, so negative values need no extra bits.
        bits[k] = std::bit_width(std::uint64_t(hi[k]) - std::uint64_t(lo[k]));
        totalBits += bits[k];
    }
    // For example: 3 items (2 bits), one origin date (0), dates over 200 days (8), one priority
    // (0), bill types spanning 5 (3), 1000 rows (10) and 3000 details (12) total 35 bits, so each
    // detail fits one word.
    if (totalBits <= 64) {
        // the detail's index is the last field: it reads back from the word's
        // lowest bits
        const std::uint64_t indexMask = bits[kFields - 1] >= 64 ? ~std::uint64_t(0)
                                                                : (std::uint64_t(1) << bits[kFields - 1]) - 1;
        std::vector<std::uint64_t> words;
        words.reserve(FItems.size());
        for (int i : FItems) {
            const auto f = SortFields(ADtls, i, FSortByItems);
            std::uint64_t w = 0;
            // Fields are shifted in from first to last, so the first lands in the highest bits and
            // comparing words compares fields in order. A 64-bit field leaves room for nothing
            // else, so the shift by 64 is replaced by 0.
            for (size_t k = 0; k < kFields; ++k)
                if (bits[k] > 0)
                    w = (bits[k] >= 64 ? 0 : w << bits[k]) | (std::uint64_t(f[k]) - std::uint64_t(lo[k]));
            words.push_back(w);
        }
        SortWords(words, totalBits);
        for (size_t k = 0; k < words.size(); ++k)
            FItems[k] = int(std::int64_t(words[k] & indexMask) + lo[kFields - 1]);
        return;
    }
    // Over 64 bits in total, the order goes into three fixed-width words instead.
    std::vector<TPackedSortKey> packed;
    packed.reserve(FItems.size());
    for (int i : FItems) {
        const TMRPDemandDetailRec& d = ADtls[i];
        const TMRPDemandRec& dmd = *d.DtlDmdRec;
        const int itm = FSortByItems ? dmd.DmdItmIndex : 0;
        // A negative item, row or index, or a day beyond 32 bits, stops the packing. packed then
        // comes up short, and the field-by-field sort below is used.
        if (itm < 0 || dmd.DmdRecNo < 0 || i < 0 || !FitsInt32(dmd.DmdOrigDate) || !FitsInt32(d.DtlDate))
            break;
        // Priority is 16-bit, so 0x7FFF minus it lies between 0 and 65535 and fits its 16 bits,
        // with larger priorities giving smaller values.
        packed.push_back({(std::uint64_t(std::uint32_t(itm)) << 32) | OrderedDay(dmd.DmdOrigDate),
                          (OrderedDay(d.DtlDate) << 32) | (std::uint64_t(0x7FFF - dmd.DmdPriority) << 16)
                              | (std::uint64_t(dmd.DmdBillType) << 8),
                          (std::uint64_t(std::uint32_t(dmd.DmdRecNo)) << 32) | std::uint32_t(i)});
    }
    if (packed.size() == FItems.size()) {
        std::sort(packed.begin(), packed.end());
        for (size_t k = 0; k < packed.size(); ++k)
            FItems[k] = int(std::uint32_t(packed[k].K3));
        return;
    }
    // values beyond the packed words: the order compared field by field
    std::vector<TDetailSortKey> keys;
    keys.reserve(FItems.size());
    for (int i : FItems) {
        const TMRPDemandDetailRec& d = ADtls[i];
        const TMRPDemandRec& dmd = *d.DtlDmdRec;
        keys.push_back({FSortByItems ? dmd.DmdItmIndex : 0, dmd.DmdOrigDate, d.DtlDate, dmd.DmdPriority,
                        dmd.DmdBillType, dmd.DmdRecNo, i});
    }
    std::sort(keys.begin(), keys.end(),
              [](const TDetailSortKey& a, const TDetailSortKey& b) { return DetailBefore(a, b); });
    for (size_t k = 0; k < keys.size(); ++k)
        FItems[k] = keys[k].Index;
}

// ---- Planner ----------------------------------------------------------------



TMRPLevelPlanner::TMRPLevelPlanner(TOptions options)
    : FOptions(std::move(options))
{
    // An empty period list becomes one default period, so period lookups and periods[0] in
    // BuildDetails always have an entry.
    if (FOptions.MpsPeriods.empty())
        FOptions.MpsPeriods.assign(1, TPlanPeriod{});
    FPeriodFinder = TPlanPeriodFinder(FOptions.MpsPeriods);
}

int TMRPLevelPlanner::PeriodOf(std::int64_t day) const
{
    // A negative finder result is clamped to period 0.
    return std::max(0, FPeriodFinder(day));
}

void TMRPLevelPlanner::Load(std::vector<TMRPLevelDemandRow> demands, std::vector<TMRPLevelSupplyRow> supplies,
                            const std::vector<TMRPLevelSubstituteRow>& substitutes,
                            const std::vector<TMRPLevelAdjustRow>& adjusts)
{
    // Every array, list and map is reset, so Load can run again on the same planner.
    Items.clear();
    Demands.clear();
    Supplies.clear();
    Details.clear();
    SubItems.clear();
    DetailList.Clear();
    FDetailListSorted = false;
    UncoveredList.Clear();
    PlannedSupplies.clear();
    FDemandExtra.clear();
    FAdjusts = adjusts;
    FAdjustByKey.clear();
    // Only the first adjust row of a key goes into the map. A later row with an equal folded key
    // is never returned by FindAdjust.
    for (size_t i = 0; i < FAdjusts.size(); ++i) {
        const QString key = NormalKey(FAdjusts[i].Item) + QChar(2) + FoldedDBText(FAdjusts[i].SupTrackKey);
        if (!FAdjustByKey.contains(key))
            FAdjustByKey.insert(key, static_cast<int>(i));
    }

    // Items by key, whatever order the rows come in: the first demand row of
    // an item gives its lot rule and lead times.
    QHash<QString, int> byKey;
    std::vector<TMRPItemKey> keys;
    // Returns the item's index, creating the item on first sight. Demand rows are handled first,
    // so an item with any demand row takes its lot and lead-time fields from the first one. An
    // item seen only on supply rows keeps those fields as a new TMRPItemSumRec has them.
    auto itemOf = [&](const TMRPItemKey& key, const TMRPLevelDemandRow* row) {
        const QString nk = NormalKey(key);
        auto found = byKey.constFind(nk);
        if (found != byKey.constEnd())
            return found.value();
        TMRPItemSumRec it;
        it.ItmID = key.ItmID;
        it.ItmProps = key.Props;
        it.ItmGroupType = static_cast<std::uint8_t>(key.GroupType);
        it.ItmGroupNo = key.GroupNo;
        if (row) {
            it.ItmProp1 = row->ItmProp[0]; it.ItmProp2 = row->ItmProp[1]; it.ItmProp3 = row->ItmProp[2];
            it.ItmProp4 = row->ItmProp[3]; it.ItmProp5 = row->ItmProp[4]; it.ItmProp6 = row->ItmProp[5];
            it.ItmProp7 = row->ItmProp[6]; it.ItmProp8 = row->ItmProp[7]; it.ItmProp9 = row->ItmProp[8];
            it.ItmProp10 = row->ItmProp[9];
            it.ItmMinQty = row->ItmMinQty;
            it.ItmLotQty = row->ItmLotQty;
            it.ItmMaxQty = row->ItmMaxQty;
            it.ItmFixLeadTime = row->ItmFixLeadTime;
            it.ItmVarLeadTime = row->ItmVarLeadTime;
            it.ItmVarLeadLot = row->ItmVarLeadLot;
            it.ItmPostLeadTime = row->ItmPostLeadTime;
            it.ItmPutInteger = row->ItmPutInteger;
            it.ItmDecimal = row->ItmDecimal;
        }
        const int index = static_cast<int>(Items.size());
        Items.push_back(std::move(it));
        keys.push_back(key);
        byKey.insert(nk, index);
        return index;
    };
    // Rows come item by item: a row whose key is the same text as the row
    // before it is of that row's item, without making its folded key.
    auto sameKey = [](const TMRPItemKey& a, const TMRPItemKey& b) {
        // Compares the exact text. Rows equal only after folding still meet in one item through
        // itemOf.
        return a.GroupType == b.GroupType && a.ItmID == b.ItmID && a.Props == b.Props && a.GroupNo == b.GroupNo;
    };
    std::vector<int> dmdItem(demands.size()), supItem(supplies.size());
    for (size_t i = 0; i < demands.size(); ++i)
        dmdItem[i] = i > 0 && sameKey(demands[i].Item, demands[i - 1].Item) ? dmdItem[i - 1]
                                                                            : itemOf(demands[i].Item, &demands[i]);
    for (size_t i = 0; i < supplies.size(); ++i)
        supItem[i] = i > 0 && sameKey(supplies[i].Item, supplies[i - 1].Item) ? supItem[i - 1]
                                                                              : itemOf(supplies[i].Item, nullptr);

    // Items in key order; rows of an item keep the order of their select.
    // The selects give their rows item by item in that order, so mostly the
    // rows' own order is the one wanted and nothing needs sorting.
    std::vector<int> order(Items.size());
    std::iota(order.begin(), order.end(), 0);
    auto keyBefore = [&](int a, int b) { return CompareItemKeys(keys[a], keys[b]) < 0; };
    // newIndex starts as the identity, so items already created in key order stay where they are.
    std::vector<int> newIndex = order;
    if (!std::is_sorted(order.begin(), order.end(), keyBefore)) {
        // The sort is stable, so items that compare equal keep their creation order.
        std::stable_sort(order.begin(), order.end(), keyBefore);
        std::vector<TMRPItemSumRec> sorted;
        sorted.reserve(Items.size());
        for (size_t i = 0; i < order.size(); ++i) {
            // newIndex maps each creation index to the item's sorted place, which all rows use
            // below.
            newIndex[order[i]] = static_cast<int>(i);
            sorted.push_back(std::move(Items[order[i]]));
        }
        Items = std::move(sorted);
    }
    // Orders row indices by their item's sorted place. The sort is stable, so an item's rows keep
    // their input order.
    auto byItem = [&](const std::vector<int>& rowItem) {
        std::vector<int> rows(rowItem.size());
        std::iota(rows.begin(), rows.end(), 0);
        auto before = [&](int a, int b) { return newIndex[rowItem[a]] < newIndex[rowItem[b]]; };
        if (!std::is_sorted(rows.begin(), rows.end(), before))
            std::stable_sort(rows.begin(), rows.end(), before);
        return rows;
    };
    const std::vector<int> dmdOrder = byItem(dmdItem);
    const std::vector<int> supOrder = byItem(supItem);

    Demands.reserve(demands.size());
    FDemandExtra.reserve(demands.size());
    for (int src : dmdOrder) {
        TMRPLevelDemandRow& r = demands[src];
        const int itm = newIndex[dmdItem[src]];
        TMRPDemandRec d;
        // DmdRecNo is the row's place in Demands after the item sort; it orders details that share
        // item, dates, priority and bill type.
        d.DmdRecNo = static_cast<int>(Demands.size());
        d.DmdIID = r.DmdIID;
        d.DmdPriority = static_cast<std::int16_t>(r.DmdPriority);
        d.DmdBillType = static_cast<std::uint8_t>(r.DmdBillType);
        d.DmdOrigType = static_cast<std::uint8_t>(r.DmdOrigType);
        d.DmdOrigID = std::move(r.DmdOrigID);
        d.DmdOrigNo = std::move(r.DmdOrigNo);
        d.DmdOrigEntry = r.DmdOrigEntry;
        // Copied, not moved, because r.DmdOrigItmID is moved into the extra record further down.
        d.DmdOrigItmID = r.DmdOrigItmID;
        d.DmdOrigCustID = std::move(r.DmdOrigCustID);
        d.DmdOrigCustPO = std::move(r.DmdOrigCustPO);
        d.DmdOrigTag = std::move(r.DmdOrigTag);
        d.DmdOrigSubTag = std::move(r.DmdOrigSubTag);
        // With DemandByOrigDate off, every origin date is 0 and drops out of the detail order.
        d.DmdOrigDate = FOptions.DemandByOrigDate ? DateToDay(r.DmdOrigDate) : 0;
        d.DmdBomLocked = r.DmdBomLocked;
        d.DmdBomType = static_cast<std::uint8_t>(r.DmdBomType);
        d.DmdBomID = std::move(r.DmdBomID);
        d.DmdQty = r.DmdQty;
        d.DmdHints = std::move(r.DmdHints);
        // Drops the time of day. The small addition lifts a value a hair below a whole day up to
        // that day, so 44999.9999999999 becomes 45000.
        d.DmdDate = std::floor(r.DmdDate + 1e-9);
        d.DmdPeriod = r.DmdPeriod;
        d.DmdNote = std::move(r.DmdNote);
        d.DmdSupType = static_cast<std::uint8_t>(r.DmdSupType);
        d.DmdSupDept = std::move(r.DmdSupDept);
        d.DmdSupBillNo = std::move(r.SupBillNo);
        d.DmdSupBillEntry = r.SupBillEntry;
        d.DmdPreLeadTime = r.PrdPreLeadTime;
        d.DmdTrackKey = std::move(r.TrackKey);
        d.DmdItmIndex = itm;
        Demands.push_back(std::move(d));
        // ItmRestDtlQty starts as the sum of the item's demand quantities; Allot and Release move
        // it afterwards.
        Items[itm].ItmRestDtlQty += r.DmdQty;

        // FDemandExtra runs parallel to Demands: entry i belongs to demand i, which BuildDetails
        // relies on.
        TDemandExtra x;
        x.DmdBillType = r.DmdBillType;
        x.DmdBillQty = r.DmdBillQty;
        x.DmdDayOffset = r.DmdDayOffset;
        x.HasParent = r.HasParent;
        x.SupBillType = r.SupBillType;
        x.SupBillQty = r.SupBillQty;
        x.SupDate = r.SupDate;
        x.SupLeadDays = r.SupLeadDays;
        x.DmdPieces = std::move(r.DmdPieces);
        x.SupHints = std::move(r.SupHints);
        x.SupPDmdIID = r.SupPDmdIID;
        x.DmdBomType = r.DmdBomType;
        x.DmdOrigItmID = std::move(r.DmdOrigItmID);
        x.Parties = std::move(r.Parties);
        FDemandExtra.push_back(std::move(x));
    }

    Supplies.reserve(supplies.size());
    // currentStock is the last stock row of the current item with positive rest. It resets
    // whenever the item changes, since rows arrive grouped by item.
    int currentStock = -1;
    int currentStockItem = -1;
    for (int src : supOrder) {
        TMRPLevelSupplyRow& r = supplies[src];
        const int itm = newIndex[supItem[src]];
        TMRPSupplyRec s;
        s.SupIID = r.SupIID;
        s.SupDate = DateToDay(r.SupDate);
        s.SupBillType = static_cast<std::uint8_t>(r.SupBillType);
        s.SupOrigType = static_cast<std::uint8_t>(r.SupOrigType);
        s.SupOrigID = std::move(r.SupOrigID);
        s.SupOrigEntry = r.SupOrigEntry;
        s.SupOrigCustID = std::move(r.SupOrigCustID);
        s.SupOrigTag = std::move(r.SupOrigTag);
        s.SupChkQty = r.SupChkQty;
        s.SupRestQty = r.SupRestQty;
        s.SupBomLocked = r.SupBomLocked;
        s.SupBomType = static_cast<std::uint8_t>(r.SupBomType);
        s.SupBomID = std::move(r.SupBomID);
        s.SupMpsHints = std::move(r.SupHints);
        s.SupRestPeriod = r.SupPeriod;
        s.SupPostLeadTime = r.ItmPostLeadTime;
        s.SupItmIndex = itm;
        TMRPItemSumRec& it = Items[itm];
        if (itm != currentStockItem) {
            currentStock = -1;
            currentStockItem = itm;
        }
        if (r.SupBillType == btStock) {
            if (r.SupRestQty > 0) {
                it.ItmRestInvQty += r.SupRestQty;
                it.ItmRestSupQty += r.SupRestQty;
                currentStock = static_cast<int>(Supplies.size());
            } else {
                // A stock row without rest of its own takes its share from the
                // stock row before it (the same stock seen under a locked BOM).
                double take = 0;
                // Example: a stock row with rest 10, then a stock row with bill qty 4 and no rest.
                // The first keeps 6 and this one gets 4, and only the first row's rest went into
                // the item totals. With no earlier stock row of the item, the row gets 0.
                if (currentStock >= 0)
                    take = std::max(0.0, std::min(r.SupBillQty, Supplies[currentStock].SupRestQty));
                if (currentStock >= 0)
                    Supplies[currentStock].SupRestQty -= take;
                s.SupRestQty = take;
            }
        } else {
            if (r.SupRestQty > 0)
                it.ItmRestSupQty += r.SupRestQty;
            // Only positive rests count, and non-stock types below btFirstRequest also count into
            // ItmRestProQty.
            if (r.SupBillType < btFirstRequest && r.SupRestQty > 0)
                it.ItmRestProQty += r.SupRestQty;
        }
        Supplies.push_back(std::move(s));
    }
    // Creates one period-to-quantity map per supply; Allot adds to it and Release takes from it.
    FSupPeriodQty.assign(Supplies.size(), {});

    // Supplies are grouped by item, so the first and last index bound each item's supplies without
    // gaps.
    for (size_t i = 0; i < Supplies.size(); ++i) {
        TMRPItemSumRec& it = Items[Supplies[i].SupItmIndex];
        if (it.ItmSupBegin < 0)
            it.ItmSupBegin = static_cast<int>(i);
        it.ItmSupEnd = static_cast<int>(i);
    }

    // Substitute groups: one per distinct (demand, substitute key) in the
    // select's order.
    for (const TMRPLevelSubstituteRow& r : substitutes) {
        // A row is dropped only when it repeats the group just kept; a repeat further back makes
        // another group.
        if (!SubItems.empty() && SubItems.back().SubDmdIID == r.DmdIID && SameDBText(SubItems.back().SubKey, r.SubKey))
            continue;
        const TMRPItemKey sk = SplitItemKeyText(r.SubKey);
        // Both ratio sides must be positive and finite, and NaN fails the comparison too.
        // Otherwise loading stops with an exception naming the demand's item, or its IID when no
        // demand has it.
        if (!(r.SubQty > 0) || !(r.SubRQty > 0) || !std::isfinite(r.SubQty) || !std::isfinite(r.SubRQty)) {
            const auto d = std::find_if(Demands.begin(), Demands.end(),
                                        [&](const TMRPDemandRec& dmd) { return dmd.DmdIID == r.DmdIID; });
            const QString demanded = d != Demands.end() ? Items[d->DmdItmIndex].ItmID : QString::number(r.DmdIID);
            throw Exception(FormatMessage(untMRPDataTypes::SBadSubstituteRatio(), {demanded, sk.ItmID}));
        }
        TMRPSubItemsRec g;
        g.SubDmdIID = r.DmdIID;
        g.SubKey = r.SubKey;
        g.SubQty = r.SubQty;
        g.SubRQty = r.SubRQty;
        g.SubReplace = r.SubReplace;
        SubItems.push_back(std::move(g));
    }
    // ResolveSubstitutes uses its binary search only when this is true.
    FSubSorted = std::is_sorted(SubItems.begin(), SubItems.end(),
                                [](const TMRPSubItemsRec& a, const TMRPSubItemsRec& b) {
                                    return a.SubDmdIID < b.SubDmdIID;
                                });
}

// Builds the same key text as Load's map and returns nullptr when no adjust row matches. The
// pointer points into FAdjusts and holds until the next Load.
const TMRPLevelAdjustRow* TMRPLevelPlanner::FindAdjust(const TMRPItemSumRec& item, const QString& trackKey) const
{
    const TMRPItemKey key{item.ItmID, item.ItmProps, item.ItmGroupType, item.ItmGroupNo};
    const auto found = FAdjustByKey.constFind(NormalKey(key) + QChar(2) + FoldedDBText(trackKey));
    return found == FAdjustByKey.constEnd() ? nullptr : &FAdjusts[found.value()];
}

// The detail keeps a pointer into Demands, so Demands must not reallocate once details exist.
// Details are made demand by demand in item order, so an item's first and last detail bound only
// its own details. Each add marks DetailList as unsorted.
void TMRPLevelPlanner::AddDetail(int dmdIndex, int period, std::int64_t date, double qty)
{
    TMRPDemandDetailRec d;
    d.DtlDmdRec = &Demands[dmdIndex];
    d.DtlPeriod = period;
    d.DtlDate = date;
    d.DtlQty = qty;
    const int index = static_cast<int>(Details.size());
    Details.push_back(std::move(d));
    DetailList.Add(index);
    FDetailListSorted = false;
    TMRPItemSumRec& it = Items[Demands[dmdIndex].DmdItmIndex];
    if (it.ItmDtlBegin < 0)
        it.ItmDtlBegin = index;
    it.ItmDtlEnd = index;
}

void TMRPLevelPlanner::BuildDetails()
{
    const TPlanPeriods& periods = FOptions.MpsPeriods;
    const TInt64DynArray& h = FOptions.Holidays;
    auto periodOf = [&](std::int64_t day) { return PeriodOf(day); };
    // The day that stands for a whole period: the last day of the overdue
    // bucket, otherwise the first day of the period.
    auto periodDay = [&](int p) -> std::int64_t {
        // Period 0 and below use the overdue bucket's end; periods past the last use the last
        // period's begin.
        if (p <= 0)
            return DateToDay(periods[0].DateEnd);
        return DateToDay(periods[std::min<size_t>(p, periods.size() - 1)].DateBegin);
    };
    // At most one detail per hint line or piece of a demand, and one for its
    // rest: room for them all at once, so the details are never moved.
    auto lines = [](const QString& text) {
        // A CRLF counts twice, so the count can only err high, which is enough for a reservation.
        return text.isEmpty() ? 0 : text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1;
    };
    size_t most = 0;
    for (size_t di = 0; di < Demands.size(); ++di) {
        const TDemandExtra& x = FDemandExtra[di];
        // Counts one detail for the rest, one per hint line, one per piece, and, for lines with a
        // parent, one per parent hint line.
        most += 1 + size_t(lines(Demands[di].DmdHints)) + x.DmdPieces.size()
                + (x.HasParent ? size_t(lines(x.SupHints)) : 0);
    }
    Details.reserve(most);
    for (size_t di = 0; di < Demands.size(); ++di) {
        TMRPDemandRec& d = Demands[di];
        const TDemandExtra& x = FDemandExtra[di];
        const TMRPItemSumRec& it = Items[d.DmdItmIndex];
        // The item's quantity unit, against which IsResidue drops negligible leftovers.
        const double unit = QtyUnit(it.ItmPutInteger, it.ItmDecimal);
        std::int64_t day = DateToDay(d.DmdDate);
        const int idx = static_cast<int>(di);

        if (IsMainDemand(x.DmdBillType)) {
            const auto entries = ParseHints(d.DmdHints);
            if (entries.empty()) {
                if (d.DmdQty > 0)
                    AddDetail(idx, d.DmdPeriod, day, d.DmdQty);
                continue;
            }
            // Entries of the demand's own period gather at its own date; the
            // others fall on their period's day.
            std::map<int, double> byPeriod;
            double remaining = d.DmdQty;
            for (const THintEntry& e : entries) {
                // Hints past the demand's quantity are cut: with 10 demanded and hints of 6 and 7,
                // the second gives only 4.
                if (e.Qty <= 0 || remaining <= 0)
                    continue;
                const double q = std::min(e.Qty, remaining);
                // A hint period beyond the last period is taken as the demand's own period.
                const int p = (e.Period >= static_cast<int>(periods.size())) ? d.DmdPeriod : e.Period;
                byPeriod[p] += q;
                remaining -= q;
            }
            // Example: 10 in period 3, with hints of 4 for period 1 and 3 for period 5, gives 4 on
            // period 1's day, 3 on period 5's day, and the rest of 3 on the demand's own date.
            // std::map yields the periods in ascending order.
            if (remaining > 0 && !IsResidue(remaining, unit))
                byPeriod[d.DmdPeriod] += remaining;
            for (const auto& [p, q] : byPeriod) {
                if (q <= 0 || IsResidue(q, unit))
                    continue;
                AddDetail(idx, p, p == d.DmdPeriod ? day : periodDay(p), q);
            }
            // The demand's hints are rewritten per period from the quantities actually gathered.
            d.DmdHints = BuildHints(byPeriod);
            continue;
        }

        // A component line with a day offset moves with its parent.
        if (x.HasParent && x.DmdDayOffset != 0) {
            const std::int64_t parentDay = DateToDay(x.SupDate);
            std::int64_t nd;
            // For a planned parent tied to a parent demand, the shift is its lead days less the
            // offset. Otherwise it is the working days between parent and line, less the offset.
            // Both are counted from the parent's day with the holidays.
            if (x.SupBillType >= btFirstPlanned && x.SupPDmdIID != -1)
                nd = DateToDay(ShiftWorkDays(h, x.SupLeadDays - x.DmdDayOffset, parentDay));
            else
                nd = DateToDay(ShiftWorkDays(h, WorkDaysBetween(h, parentDay, day) - x.DmdDayOffset, parentDay));
            day = nd;
            d.DmdDate = static_cast<TDateTime>(nd);
            d.DmdPeriod = periodOf(nd);
        }

        // A component line of an open order is needed when the order draws it,
        // on the line's own date, wherever the order's output is consumed.
        const bool orderLine = x.DmdBillType == btOOComponent || x.DmdBillType == btMOComponent;
        // Such a line with its own date becomes one detail and nothing more.
        if (orderLine && day > 0) {
            if (d.DmdQty > 0)
                AddDetail(idx, d.DmdPeriod, day, d.DmdQty);
            continue;
        }
        // A line without a date of its own goes with its parent's date.
        if (x.HasParent && day <= 0) {
            day = DateToDay(x.SupDate);
            d.DmdDate = static_cast<TDateTime>(day);
            d.DmdPeriod = periodOf(day);
        }

        // An open order's line without a date follows the order's output: it is
        // drawn in step with what each period takes of the order.
        std::vector<untMRPSupplyPieces::TComponentPiece> orderPieces;
        // Pieces are derived only when the line brought none of its own.
        if (orderLine && x.HasParent && x.DmdPieces.empty())
            orderPieces = untMRPSupplyPieces::OrderLinePieces(x.SupHints, x.SupBillQty, x.DmdBillQty, it.ItmPutInteger,
                                                              it.ItmDecimal, FOptions.MpsPeriods, h);
        const auto& pieces = orderPieces.empty() ? x.DmdPieces : orderPieces;
        // One order: the need on its own date. A parent of several pieces: each
        // piece's order draws what it issues of the line when it starts
        // (untMRPSupplyPieces worked both out when the line was exploded).
        if (pieces.empty()) {
            if (d.DmdQty > 0)
                AddDetail(idx, d.DmdPeriod, day, d.DmdQty);
            continue;
        }
        const std::int64_t parentDay = DateToDay(x.SupDate);
        const int parentPeriod = periodOf(parentDay);
        // A piece moved to another period keeps this distance between line and parent.
        const int leadBack = WorkDaysBetween(h, parentDay, day); // working days from component to parent
        double given = 0;
        for (const untMRPSupplyPieces::TComponentPiece& piece : pieces) {
            // Pieces are capped by what is still unplaced: with 10 demanded and two pieces of 6,
            // the second gives 4.
            const double q = std::min(piece.Qty, d.DmdQty - given);
            if (q <= 0 || IsResidue(q, unit))
                continue;
            given += q;
            std::int64_t dd = day;
            int dp = d.DmdPeriod;
            // A piece in the parent's own period keeps the line's date and period.
            if (piece.Period != parentPeriod) {
                dd = DateToDay(ShiftWorkDays(h, leadBack + piece.LeadBeyond, piece.Due));
                // An existing order or request draws nothing before it starts,
                // whatever earlier period its output is late for.
                if (x.SupBillType < btFirstPlanned && dd < day)
                    dd = day;
                dp = periodOf(dd);
            }
            AddDetail(idx, dp, dd, q);
        }
        // What one order of the whole issues beyond the pieces goes with the
        // piece of the supply's own period.
        const double rest = d.DmdQty - given;
        // Example: 10 demanded with pieces giving 7 leaves 3 on the line's own date, unless that
        // is a residue of the unit.
        if (rest > 0 && !IsResidue(rest, unit))
            AddDetail(idx, d.DmdPeriod, day, rest);
    }
}

void TMRPLevelPlanner::ResolveSubstitutes(TMRPDemandRec& dmd)
{
    // A nonzero DmdRplEnd makes this return at once. Below, it is set to -1 when the demand has no
    // groups, else to its last group.
    if (dmd.DmdRplEnd != 0)
        return;
    // Leftmost group of the demand, then the groups that follow it.
    int first = -1;
    int lo = 0, hi = static_cast<int>(SubItems.size()) - 1;
    // Finds the leftmost group of the IID; the result means something only when groups are in IID
    // order.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (SubItems[mid].SubDmdIID < dmd.DmdIID) {
            lo = mid + 1;
        } else {
            if (SubItems[mid].SubDmdIID == dmd.DmdIID)
                first = mid;
            hi = mid - 1;
        }
    }
    if (!FSubSorted) {
        // Rows not in demand order: look the groups up one by one.
        first = -1;
        for (size_t i = 0; i < SubItems.size(); ++i)
            if (SubItems[i].SubDmdIID == dmd.DmdIID) {
                first = static_cast<int>(i);
                break;
            }
    }
    if (first < 0) {
        dmd.DmdRplBegin = -1;
        dmd.DmdRplEnd = -1;
        return;
    }
    int last = first;
    while (last + 1 < static_cast<int>(SubItems.size()) && SubItems[last + 1].SubDmdIID == dmd.DmdIID)
        ++last;
    dmd.DmdRplBegin = first;
    dmd.DmdRplEnd = last;
    const TMRPItemSumRec& own = Items[dmd.DmdItmIndex];
    for (int g = first; g <= last; ++g) {
        TMRPSubItemsRec& sub = SubItems[g];
        const TMRPItemKey sk = SplitItemKeyText(sub.SubKey);
        // Items are in key order, so every group of the substitute lies together.
        auto begin = std::lower_bound(Items.begin(), Items.end(), sk, [](const TMRPItemSumRec& it, const TMRPItemKey& k) {
            if (int c = CompareDBText(it.ItmID, k.ItmID))
                return c < 0;
            return CompareDBText(it.ItmProps, k.Props) < 0;
        });
        // -1 marks that no item falls in either range.
        sub.SubRBegin = sub.SubREnd = sub.SubGBegin = sub.SubGEnd = -1;
        for (auto p = begin; p != Items.end(); ++p) {
            if (!SameDBText(p->ItmID, sk.ItmID) || !SameDBText(p->ItmProps, sk.Props))
                break;
            const int i = static_cast<int>(p - Items.begin());
            if (sub.SubRBegin < 0)
                sub.SubRBegin = i;
            sub.SubREnd = i;
            // The group range keeps substitute items in the demand item's own group. Within one ID
            // and props, items are ordered by group, so matching ones lie adjacent.
            if (p->ItmGroupType == own.ItmGroupType && SameDBText(p->ItmGroupNo, own.ItmGroupNo)) {
                if (sub.SubGBegin < 0)
                    sub.SubGBegin = i;
                sub.SubGEnd = i;
            }
        }
    }
}

bool TMRPLevelPlanner::SupplyQualifies(const TMRPDemandRec& dmd, const TMRPSupplyRec& sup, int trackLevel) const
{
    // A NaN rest fails this test too.
    if (!(sup.SupRestQty > 0))
        return false;
    if (dmd.DmdBomLocked) {
        // A BOM-locked demand takes supply only of its own BOM type and ID. The exception is an
        // unlocked supply of stock or of types 26, 28 or 38.
        const bool exempt = !sup.SupBomLocked && (sup.SupBillType == btStock || sup.SupBillType == 26
                                                  || sup.SupBillType == 28 || sup.SupBillType == 38);
        if (!exempt && (sup.SupBomType != dmd.DmdBomType || !SameDBText(sup.SupBomID, dmd.DmdBomID)))
            return false;
    }
    if (trackLevel > 0) {
        // Tracking needs origin type 2, 4 or 8 and the same type and ID on the supply; level 2
        // also needs the same entry.
        if (dmd.DmdOrigType != 2 && dmd.DmdOrigType != 4 && dmd.DmdOrigType != 8)
            return false;
        if (sup.SupOrigType != dmd.DmdOrigType || !SameDBText(sup.SupOrigID, dmd.DmdOrigID))
            return false;
        if (trackLevel == 2 && sup.SupOrigEntry != dmd.DmdOrigEntry)
            return false;
    }
    return true;
}

void TMRPLevelPlanner::AllotFromItem(int dtlIndex, int itmIndex, int trackLevel, const TMRPSubItemsRec* sub)
{
    const TMRPItemSumRec& it = Items[itmIndex];
    // An item without supplies has a negative begin and gives nothing.
    if (it.ItmSupBegin < 0)
        return;
    TMRPDemandDetailRec& dtl = Details[dtlIndex];
    // Supplies are tried in their loaded order until the detail is covered.
    for (int s = it.ItmSupBegin; s <= it.ItmSupEnd && dtl.DtlQty > 0; ++s) {
        const TMRPSupplyRec& sup = Supplies[s];
        if (sub) {
            const int bt = sup.SupBillType;
            // For a substitute, stock is always open. Types below btFirstRequest need
            // CareItemReplace of 2 or more, and request types need exactly 3.
            if (bt != btStock) {
                if (bt < btFirstRequest && FOptions.CareItemReplace < 2)
                    continue;
                if (bt >= btFirstRequest && FOptions.CareItemReplace != 3)
                    continue;
            }
        }
        if (SupplyQualifies(*dtl.DtlDmdRec, sup, trackLevel))
            Allot(dtlIndex, s, trackLevel, sub);
    }
}

void TMRPLevelPlanner::Allot(int dtlIndex, int supIndex, int trackLevel, const TMRPSubItemsRec* sub, double maxQty)
{
    TMRPDemandDetailRec& dtl = Details[dtlIndex];
    TMRPDemandRec& dmd = *dtl.DtlDmdRec;
    TMRPSupplyRec& sup = Supplies[supIndex];
    TMRPItemSumRec& dItem = Items[dmd.DmdItmIndex];
    TMRPItemSumRec& sItem = Items[sup.SupItmIndex];
    // A negative maxQty means no cap beyond the detail's own need.
    const double need = maxQty >= 0 ? std::min(maxQty, dtl.DtlQty) : dtl.DtlQty;
    if (!(need > 0) || !(sup.SupRestQty > 0))
        return;

    double dq, sq;
    const bool converted = sub && sub->SubQty != sub->SubRQty;
    // With a ratio, dq is in the demand item's units and sq in the supply's. SubQty 2, SubRQty 1,
    // rest 5 and need 6 give dq 10, cut to 6, and sq = min(5, 3) = 3.
    if (converted) {
        dq = RoundTo(sup.SupRestQty * sub->SubQty / sub->SubRQty, 8);
        sq = sup.SupRestQty;
        if (dq > need) {
            dq = need;
            sq = std::min(sup.SupRestQty, RoundTo(need * sub->SubRQty / sub->SubQty, 8));
        }
    } else {
        dq = sq = std::min(sup.SupRestQty, need);
    }
    if (!(dq > 0) || !(sq > 0))
        return;

    const int bt = sup.SupBillType;
    // The quantity goes to the demand's total for the supply's bill type; other types add to no
    // total.
    switch (bt) {
    case 16: dmd.DmdInvQty += dq; break;
    case 22: dmd.DmdMOQty += dq; break;
    case 24: dmd.DmdOOQty += dq; break;
    case 26: case 28: dmd.DmdPOQty += dq; break;
    case 34: dmd.DmdMRQty += dq; break;
    case 36: dmd.DmdORQty += dq; break;
    case 38: dmd.DmdPRQty += dq; break;
    default: break;
    }
    double chk = 0;
    // The supply's checked part not yet allotted passes to the demand first, converted by the
    // ratio and capped at dq.
    if (sup.SupChkQty > sup.SupAllotQty) {
        chk = sup.SupChkQty - sup.SupAllotQty;
        if (converted)
            chk = RoundTo(chk * sub->SubQty / sub->SubRQty, 8);
        chk = std::min(chk, dq);
        dmd.DmdChkQty += chk;
        if (bt == 26 || bt == 28)
            dmd.DmdPChkQty += chk;
    }
    sup.SupAllotQty += sq;
    sup.SupRestQty -= sq;
    if (sub) {
        sup.SupAReplQty += sq;
        dmd.DmdReplQty += dq;
    }
    dtl.DtlQty -= dq;
    dmd.DmdQty -= dq;
    dItem.ItmRestDtlQty -= dq;
    sItem.ItmRestSupQty -= sq;
    if (bt == btStock)
        sItem.ItmRestInvQty -= sq;
    else if (bt < btFirstRequest)
        sItem.ItmRestProQty -= sq;
    // Only allotments without a substitute count into ItmAltProQty and ItmAltReqQty, which
    // Rebalance reads.
    if (!sub) {
        if (bt != btStock && bt < btFirstRequest)
            sItem.ItmAltProQty += sq;
        else if (bt >= btFirstRequest)
            sItem.ItmAltReqQty += sq;
    }
    // What binary arithmetic leaves below a trillionth of a unit is covered.
    const double dUnit = QtyUnit(dItem.ItmPutInteger, dItem.ItmDecimal);
    if (IsResidue(dtl.DtlQty, dUnit))
        dtl.DtlQty = 0;
    if (IsResidue(dmd.DmdQty, dUnit))
        dmd.DmdQty = 0;
    if (IsResidue(sup.SupRestQty, QtyUnit(sItem.ItmPutInteger, sItem.ItmDecimal)))
        sup.SupRestQty = 0;

    // Pre and post lead times shift the allotment's day from the detail's date by their sum in
    // working days.
    std::int64_t altDay = dtl.DtlDate;
    int altPeriod = dtl.DtlPeriod;
    if (sup.SupPostLeadTime > 0 || dmd.DmdPreLeadTime > 0) {
        altDay = DateToDay(ShiftWorkDays(FOptions.Holidays, dmd.DmdPreLeadTime + sup.SupPostLeadTime, dtl.DtlDate));
        altPeriod = PeriodOf(altDay);
    }
    // A non-stock supply keeps the latest period in which any allotment drew on it.
    if (bt != btStock && altPeriod > sup.SupRestPeriod)
        sup.SupRestPeriod = altPeriod;

    TMRPAllotRec a;
    a.AltPeriod = altPeriod;
    a.AltTrackLevel = static_cast<std::uint8_t>(trackLevel);
    a.AltReplace = sub != nullptr;
    a.AltDtlIndex = dtlIndex;
    a.AltSupIndex = supIndex;
    a.AltDay = altDay;
    a.AltAdjDays = bt == btStock ? 0 : static_cast<int>(altDay - sup.SupDate);
    a.AltQty = sq;
    a.AltChkQty = chk;
    a.AltReplQty = dq;
    // Allotments are stored on the supply's item and grow by 100 slots at a time, with ItmAltCnt
    // counting the used ones. A resize can move them, so references into ItmAllots don't survive
    // an Allot.
    if (sItem.ItmAltCnt >= static_cast<int>(sItem.ItmAllots.size()))
        sItem.ItmAllots.resize(sItem.ItmAllots.size() + 100);
    sItem.ItmAllots[sItem.ItmAltCnt++] = std::move(a);

    // operator[] creates the period's entry at 0 first, and an entry that ends at zero or below is
    // removed.
    FSupPeriodQty[supIndex][altPeriod] += sq;
    if (FSupPeriodQty[supIndex][altPeriod] <= 0)
        FSupPeriodQty[supIndex].erase(altPeriod);
    sup.SupAlloted = true;
}

void TMRPLevelPlanner::AllotPasses()
{
    if (OnCheckEscape)
        OnCheckEscape();
    if (OnLog)
        OnLog(untMRPDataTypes::SAllotting(), 1);
    // Sorts without items, so date, priority and the rest order details across all items.
    // FDetailListSorted tells CollectUncovered that this order holds.
    DetailList.SortDetails(Details, false);
    FDetailListSorted = true;
    const bool hasSubs = !SubItems.empty();
    auto pass = [&](const std::vector<int>& order, int track) {
        const int count = static_cast<int>(order.size());
        for (int k = 0; k < count; ++k) {
            PrefetchDetailAhead(Details, order, k);
            const int di = order[size_t(k)];
            TMRPDemandDetailRec& dtl = Details[di];
            // Details covered by an earlier pass are skipped.
            if (!(dtl.DtlQty > 0))
                continue;
            TMRPDemandRec& dmd = *dtl.DtlDmdRec;
            // A demand without an origin can't pass the tracked test, so it skips those passes.
            if (track > 0 && dmd.DmdOrigType == 0)
                continue;
            // The detail draws on its own item first; substitutes get only what that leaves.
            AllotFromItem(di, dmd.DmdItmIndex, track, nullptr);
            if (!hasSubs || !(dtl.DtlQty > 0))
                continue;
            ResolveSubstitutes(dmd);
            if (dmd.DmdRplEnd < 0)
                continue;
            for (int g = dmd.DmdRplBegin; g <= dmd.DmdRplEnd && dtl.DtlQty > 0; ++g) {
                const TMRPSubItemsRec& sub = SubItems[g];
                // The substitute in the demand's own group first, then in any group.
                for (int subPass = 0; subPass < 2 && dtl.DtlQty > 0; ++subPass) {
                    const int b = subPass == 0 ? sub.SubGBegin : sub.SubRBegin;
                    const int e = subPass == 0 ? sub.SubGEnd : sub.SubREnd;
                    if (b < 0)
                        continue;
                    for (int i = b; i <= e && dtl.DtlQty > 0; ++i) {
                        // Skips the demand's own item and any substitute item without rest.
                        if (i == dmd.DmdItmIndex || !(Items[i].ItmRestSupQty > 0))
                            continue;
                        AllotFromItem(di, i, track, &sub);
                    }
                }
            }
        }
    };
    if (hasSubs) {
        // Passes go strictest first: level 2 matches origin and entry, level 1 origin only, and
        // level 0 no origin.
        for (int track = 2; track >= 0; --track)
            pass(DetailList.Items(), track);
        return;
    }
    // Without substitutes a tracked pass allots a detail only from a supply of
    // its own item that carries the demand's kind of origin (the three kinds
    // a pass tracks are a bit each): the details of the others are left out
    // of those passes, the rest kept in their order.
    std::vector<std::uint8_t> originsOfItem(Items.size(), 0);
    // Sets one bit per origin kind, 2, 4 or 8, on each item whose supplies carry it.
    for (const TMRPSupplyRec& sup : Supplies)
        if (sup.SupOrigType == 2 || sup.SupOrigType == 4 || sup.SupOrigType == 8)
            originsOfItem[size_t(sup.SupItmIndex)] |= sup.SupOrigType;
    std::vector<int> tracked;
    const std::vector<int>& all = DetailList.Items();
    for (size_t k = 0; k < all.size(); ++k) {
        PrefetchDetailAhead(Details, all, int(k));
        const TMRPDemandRec& dmd = *Details[size_t(all[k])].DtlDmdRec;
        // A demand whose origin shares no bit with its item's supplies can't qualify in a tracked
        // pass.
        if (dmd.DmdOrigType & originsOfItem[size_t(dmd.DmdItmIndex)])
            tracked.push_back(all[k]);
    }
    // Both tracked passes use the smaller list, and the untracked pass visits every detail.
    pass(tracked, 2);
    pass(tracked, 1);
    pass(all, 0);
}

// Undoes qty of allotment altIndex stored on item itmIndex, which must be the supply's item.
// Demand and supply sides move by the same qty, which fits only allotments made without a
// substitute ratio; RebalanceStep releases only those.
void TMRPLevelPlanner::Release(int itmIndex, int altIndex, double qty)
{
    TMRPItemSumRec& it = Items[itmIndex];
    TMRPAllotRec& a = it.ItmAllots[altIndex];
    TMRPDemandDetailRec& dtl = Details[a.AltDtlIndex];
    TMRPDemandRec& dmd = *dtl.DtlDmdRec;
    TMRPSupplyRec& sup = Supplies[a.AltSupIndex];
    TMRPItemSumRec& dItem = Items[dmd.DmdItmIndex];
    const int bt = sup.SupBillType;
    switch (bt) {
    case 16: dmd.DmdInvQty -= qty; break;
    case 22: dmd.DmdMOQty -= qty; break;
    case 24: dmd.DmdOOQty -= qty; break;
    case 26: case 28: dmd.DmdPOQty -= qty; break;
    case 34: dmd.DmdMRQty -= qty; break;
    case 36: dmd.DmdORQty -= qty; break;
    case 38: dmd.DmdPRQty -= qty; break;
    default: break;
    }
    // The checked part leaves in proportion: AltQty 10 with AltChkQty 4, releasing 5, gives back
    // 2.
    const double chk = a.AltQty > 0 ? a.AltChkQty * qty / a.AltQty : 0;
    dmd.DmdChkQty -= chk;
    if (bt == 26 || bt == 28)
        dmd.DmdPChkQty -= chk;
    a.AltChkQty -= chk;
    sup.SupAllotQty -= qty;
    sup.SupRestQty += qty;
    dtl.DtlQty += qty;
    dmd.DmdQty += qty;
    dItem.ItmRestDtlQty += qty;
    it.ItmRestSupQty += qty;
    if (bt == btStock)
        it.ItmRestInvQty += qty;
    else if (bt < btFirstRequest)
        it.ItmRestProQty += qty;
    if (bt != btStock && bt < btFirstRequest)
        it.ItmAltProQty -= qty;
    else if (bt >= btFirstRequest)
        it.ItmAltReqQty -= qty;
    a.AltQty -= qty;
    a.AltReplQty -= qty;
    // Below 1e-8, the allotment counts as empty.
    if (IsResidue(a.AltQty, 1e-8))
        a.AltQty = a.AltReplQty = 0;
    auto& hints = FSupPeriodQty[a.AltSupIndex];
    hints[a.AltPeriod] -= qty;
    if (hints[a.AltPeriod] <= 1e-12)
        hints.erase(a.AltPeriod);
}

void TMRPLevelPlanner::RebalanceStep(int itmIndex, int fromLow, int fromHigh, int toLow, int toHigh)
{
    TMRPItemSumRec& it = Items[itmIndex];
    const int count = it.ItmAltCnt;
    // Goes newest allotment first. count is taken beforehand, so allotments that Allot adds during
    // the step are not visited.
    for (int k = count - 1; k >= 0; --k) {
        if (it.ItmSupBegin < 0)
            return;
        {
            const TMRPAllotRec& a = it.ItmAllots[k];
            const int bt = Supplies[a.AltSupIndex].SupBillType;
            // Only unreplaced allotments with quantity, from a supply type between fromLow and
            // fromHigh, are moved.
            if (a.AltReplace || !(a.AltQty > 0) || bt < fromLow || bt > fromHigh)
                continue;
        }
        for (int s = it.ItmSupBegin; s <= it.ItmSupEnd; ++s) {
            // Taken afresh each round, because Allot may resize ItmAllots and leave an earlier
            // reference dangling.
            TMRPAllotRec& a = it.ItmAllots[k];
            if (!(a.AltQty > 0))
                break;
            const TMRPSupplyRec& better = Supplies[s];
            if (better.SupBillType < toLow || better.SupBillType > toHigh || !(better.SupRestQty > 0))
                continue;
            const int dtlIndex = a.AltDtlIndex;
            // Runs at track level 0, so only rest and the BOM rule can stop a move.
            if (!SupplyQualifies(*Details[dtlIndex].DtlDmdRec, better, 0))
                continue;
            // Example: an allotment of 8 from a request, against stock with rest 5, moves 5; the
            // loop goes on to other stock for the remaining 3.
            const double q = std::min(a.AltQty, better.SupRestQty);
            Release(itmIndex, k, q);
            // Allot, capped at q, puts on the better supply at most what Release freed.
            Allot(dtlIndex, s, 0, nullptr, q);
        }
    }
}

void TMRPLevelPlanner::Rebalance()
{
    // Goes over items last to first. For each, requests move to stock, then other types below
    // btFirstRequest move to stock, then requests move to those types. Each move runs only while
    // the target kind has rest and the source kind has allotments; 255 bounds every 8-bit bill
    // type.
    for (int i = static_cast<int>(Items.size()) - 1; i >= 0; --i) {
        if (Items[i].ItmRestInvQty > 0 && Items[i].ItmAltReqQty > 0)
            RebalanceStep(i, btFirstRequest, 255, btStock, btStock);
        if (Items[i].ItmRestInvQty > 0 && Items[i].ItmAltProQty > 0)
            RebalanceStep(i, btStock + 1, btFirstRequest - 1, btStock, btStock);
        if (Items[i].ItmRestProQty > 0 && Items[i].ItmAltReqQty > 0)
            RebalanceStep(i, btFirstRequest, 255, btStock + 1, btFirstRequest - 1);
    }
}

void TMRPLevelPlanner::CollectUncovered()
{
    UncoveredList.Clear();
    if (FDetailListSorted) {
        // The details are in allotment order already: grouping them by item,
        // each item's in that order, gives the order of the items' sort. The
        // uncovered ones are read once, with their item, and then grouped.
        std::vector<int> start(Items.size() + 1, 0);
        std::vector<std::pair<int, int>> uncovered; // item, detail
        for (int k = 0; k < DetailList.Count(); ++k) {
            PrefetchDetailAhead(Details, DetailList.Items(), k);
            const TMRPDemandDetailRec& d = Details[DetailList[k]];
            if (d.DtlQty > 0) {
                const int item = d.DtlDmdRec->DmdItmIndex;
                // Counts are kept at item + 1, so after the running sum, start[item] is where the
                // item's run begins.
                ++start[size_t(item) + 1];
                uncovered.emplace_back(item, DetailList[k]);
            }
        }
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        std::vector<int> grouped(uncovered.size(), 0);
        for (const auto& [item, detail] : uncovered)
            grouped[size_t(start[size_t(item)]++)] = detail;
        UncoveredList.Assign(std::move(grouped));
    } else {
        // Without the allotment sort, uncovered details are taken in list order and then sorted
        // with items leading.
        for (int k = 0; k < DetailList.Count(); ++k)
            if (Details[DetailList[k]].DtlQty > 0)
                UncoveredList.Add(DetailList[k]);
        UncoveredList.SortDetails(Details, true);
    }
    if (OnCheckEscape)
        OnCheckEscape();
}
