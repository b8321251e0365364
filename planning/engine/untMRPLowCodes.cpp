#include "untMRPLowCodes.h"

#include "untMRPLevel.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace untMRPLowCodes {

int TTextKeys::Add(const QString& text)
{
    THashed raw = Hashed(text);
    const auto known = byText.constFind(raw);
    if (known != byText.cend())
        return known.value();
    THashed folded = Hashed(FoldedDBText(text));
    auto key = byKey.find(folded);
    if (key == byKey.end())
        key = byKey.insert(std::move(folded), int(byKey.size()));
    byText.insert(std::move(raw), key.value());
    return key.value();
}

int TTextKeys::Find(const QString& text) const
{
    const auto known = byText.constFind(Hashed(text));
    return known != byText.cend() ? known.value() : byKey.value(Hashed(FoldedDBText(text)), -1);
}

namespace {

// The codes (TItemGraph::Codes) of items numbered 0 to n-1 from pairs of their numbers.
bool LongestPathCodes(int n, std::vector<std::pair<int, int>>& edges, std::vector<int>& codes)
{
    codes.clear();
    // The components of each item as one list (offsets per parent), without repeats.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<int> first(size_t(n) + 1, 0), parents(size_t(n), 0);
    for (const auto& e : edges) {
        ++first[size_t(e.first) + 1];
        ++parents[size_t(e.second)];
    }
    for (int i = 0; i < n; ++i)
        first[size_t(i) + 1] += first[size_t(i)];

    // Items are taken once all their parents are placed; an item a loop reaches
    // is never taken.
    std::vector<int> result(size_t(n), 0), ready;
    ready.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (parents[size_t(i)] == 0)
            ready.push_back(i);
    for (size_t k = 0; k < ready.size(); ++k) {
        const int p = ready[k];
        for (int e = first[size_t(p)]; e < first[size_t(p) + 1]; ++e) {
            const int c = edges[size_t(e)].second;
            result[size_t(c)] = std::max(result[size_t(c)], result[size_t(p)] + 1);
            if (--parents[size_t(c)] == 0)
                ready.push_back(c);
        }
    }
    if (int(ready.size()) != n)
        return false;
    codes = std::move(result);
    return true;
}

// The places of items' keys in `items` (-1 for a key not among them).
std::vector<int> Places(const TTextKeys& keys, const QStringList& items)
{
    std::vector<int> place(size_t(keys.Count()), -1);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (const int key = keys.Find(items[i]); key >= 0)
            place[size_t(key)] = int(i);
    return place;
}

} // namespace

std::vector<bool> KeepPlanningPairs(const std::vector<std::pair<QString, QString>>& standard,
                                    const std::vector<std::pair<QString, QString>>& planning)
{
    TTextKeys keys;
    auto id = [&keys](const QString& item) { return keys.Add(item); };
    std::vector<std::vector<int>> below;
    auto link = [&below](int p, int c) {
        if (size_t(std::max(p, c)) >= below.size())
            below.resize(size_t(std::max(p, c)) + 1);
        below[size_t(p)].push_back(c);
    };
    for (const auto& [parent, child] : standard)
        link(id(parent), id(child));
    std::vector<bool> kept;
    kept.reserve(planning.size());
    std::vector<int> seen, stack;
    int mark = 0;
    for (const auto& [parent, child] : planning) {
        const int p = id(parent), c = id(child);
        if (size_t(std::max(p, c)) >= below.size())
            below.resize(size_t(std::max(p, c)) + 1);
        seen.resize(below.size(), 0);
        // Does the component reach the product?
        ++mark;
        bool back = p == c;
        stack.assign(1, c);
        seen[size_t(c)] = mark;
        while (!back && !stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            for (int next : below[size_t(at)]) {
                if (next == p) {
                    back = true;
                    break;
                }
                if (seen[size_t(next)] != mark) {
                    seen[size_t(next)] = mark;
                    stack.push_back(next);
                }
            }
        }
        kept.push_back(!back);
        if (!back)
            link(p, c);
    }
    return kept;
}

namespace {
// A pair of item numbers as one number.
quint64 PairKey(int product, int component)
{
    return quint64(quint32(product)) << 32 | quint32(component);
}
} // namespace

int TItemGraph::Item(const QString& text)
{
    const int item = itemKeys.Add(text);
    if (size_t(item) >= state.size())
        state.resize(size_t(item) + 1);
    return item;
}

void TItemGraph::AddRead(const QString& product)
{
    const int item = Item(product);
    if (!state[size_t(item)].Read) {
        state[size_t(item)].Read = true;
        stepProducts.push_back(item);
    }
}

void TItemGraph::AddOrderLine(const QString& product, const QString& component)
{
    const int p = Item(product);
    const qsizetype known = orderLineKeys.size();
    orderLineKeys.insert(PairKey(p, Item(component)));
    if (orderLineKeys.size() != known)
        orderLines[p].emplace_back(product, component);
}

void TItemGraph::SetComponent(const QString& item, bool skipped, bool made)
{
    TItem& i = state[size_t(Item(item))];
    i.Skipped = skipped;
    i.Made = made;
}

void TItemGraph::Offer(int item, const QString& text, const QVariant& bomType, const QVariant& bomID)
{
    TItem& i = state[size_t(item)];
    if (i.Read)
        return;
    // The bills of the item the next step reads so far (mostly one).
    for (int k = i.Offered; k >= 0; k = offeredBefore[size_t(k)]) {
        const TBillHead& h = next[size_t(k)];
        if (h.BomType.isNull() == bomType.isNull() && (bomType.isNull() || h.BomType.toInt() == bomType.toInt()) &&
            h.BomID.isNull() == bomID.isNull() && (bomID.isNull() || SameDBText(h.BomID.toString(), bomID.toString())))
            return;
    }
    offeredBefore.push_back(i.Offered);
    i.Offered = int(next.size());
    next.push_back({text, bomType, bomID});
}

void TItemGraph::AddCouple(const QString& product, const QString& component, int bomType, const QString& bomID)
{
    const int c = Item(component);
    const TItem what = state[size_t(c)];
    if (!what.Skipped) {
        // A bill's lines come together: its product is looked up once.
        if (lastProductItem < 0 || product != lastProduct) {
            lastProduct = product;
            lastProductItem = Item(product);
        }
        const qsizetype known = pairKeys.size();
        pairKeys.insert(PairKey(lastProductItem, c));
        if (pairKeys.size() != known) {
            pairs.emplace_back(product, component);
            pairItems.emplace_back(lastProductItem, c);
        }
    }
    if (what.Made)
        Offer(c, component, bomType, bomID);
}

void TItemGraph::ReserveCouples(int couples)
{
    // each pair is moved at most once more as the steps add theirs
    const std::size_t room = pairs.size() + std::size_t(std::max(couples, 0));
    if (room > pairs.capacity())
        pairs.reserve(std::max(room, pairs.capacity() * 2));
    if (room > pairItems.capacity())
        pairItems.reserve(std::max(room, pairItems.capacity() * 2));
}

void TItemGraph::AddOrderPair(const QString& product, const QString& component)
{
    const int c = Item(component);
    const quint64 key = PairKey(Item(product), c);
    if (pairKeys.contains(key) || orderKeys.contains(key))
        return;
    orderKeys.insert(key);
    orderPairs.emplace_back(product, component);
    if (state[size_t(c)].Made)
        Offer(c, component, QVariant(), QVariant());
}

std::vector<TBillHead> TItemGraph::TakeNext()
{
    for (const int product : std::exchange(stepProducts, {})) {
        const auto lines = orderLines.constFind(product);
        if (lines != orderLines.cend())
            for (const auto& [p, c] : lines.value())
                AddOrderPair(p, c);
    }
    for (const TBillHead& h : next) {
        state[size_t(Item(h.PrdID))].Offered = -1;
        AddRead(h.PrdID);
    }
    offeredBefore.clear();
    return std::exchange(next, {});
}

void TItemGraph::MergeOrderPairs()
{
    std::vector<std::pair<QString, QString>> planning;
    for (const auto& p : orderPairs)
        if (!pairKeys.contains(PairKey(Item(p.first), Item(p.second))))
            planning.push_back(p);
    std::sort(planning.begin(), planning.end(), [](const auto& a, const auto& b) {
        const int c = CompareDBText(a.first, b.first);
        return c != 0 ? c < 0 : CompareDBText(a.second, b.second) < 0;
    });
    const std::vector<bool> kept = KeepPlanningPairs(pairs, planning);
    for (size_t i = 0; i < planning.size(); ++i)
        if (kept[i]) {
            const int p = Item(planning[i].first), c = Item(planning[i].second);
            pairKeys.insert(PairKey(p, c));
            pairs.push_back(planning[i]);
            pairItems.emplace_back(p, c);
        }
    orderPairs.clear();
    orderKeys.clear();
}

QStringList TItemGraph::ComponentsBesides(const QStringList& items) const
{
    std::vector<bool> known(size_t(itemKeys.Count()), false);
    for (const QString& i : items)
        if (const int key = itemKeys.Find(i); key >= 0)
            known[size_t(key)] = true;
    QStringList added;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (const int c = pairItems[i].second; !known[size_t(c)]) {
            known[size_t(c)] = true;
            added.append(pairs[i].second);
        }
    std::sort(added.begin(), added.end(), [](const QString& a, const QString& b) { return CompareDBText(a, b) < 0; });
    return added;
}

bool TItemGraph::Codes(const QStringList& items, std::vector<int>& codes) const
{
    const std::vector<int> place = Places(itemKeys, items);
    std::vector<std::pair<int, int>> edges;
    edges.reserve(pairItems.size());
    for (const auto& [p, c] : pairItems)
        if (place[size_t(p)] >= 0 && place[size_t(c)] >= 0)
            edges.emplace_back(place[size_t(p)], place[size_t(c)]);
    return LongestPathCodes(int(items.size()), edges, codes);
}

} // namespace untMRPLowCodes
