#include "untMRPLowCodes.h"

#include "untMRPLevel.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace untMRPLowCodes {

bool LongestPathCodes(const QStringList& items, const std::vector<std::pair<QString, QString>>& pairs,
                      std::vector<int>& codes)
{
    codes.clear();
    const int n = int(items.size());
    QHash<QString, int> index;
    index.reserve(n);
    for (int i = 0; i < n; ++i)
        index.insert(FoldedDBText(items[i]), i);   // keys match as the database matches them

    // The components of each item as one list (offsets per parent), without repeats.
    std::vector<std::pair<int, int>> edges;
    edges.reserve(pairs.size());
    for (const auto& [parent, child] : pairs) {
        const auto p = index.constFind(FoldedDBText(parent));
        const auto c = index.constFind(FoldedDBText(child));
        if (p != index.cend() && c != index.cend())
            edges.emplace_back(p.value(), c.value());
    }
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

std::vector<bool> KeepPlanningPairs(const std::vector<std::pair<QString, QString>>& standard,
                                    const std::vector<std::pair<QString, QString>>& planning)
{
    QHash<QString, int> index;
    auto id = [&index](const QString& item) {
        const QString key = FoldedDBText(item);
        const auto it = index.constFind(key);
        return it != index.cend() ? it.value() : index.insert(key, int(index.size())).value();
    };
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
QString PairKey(const QString& parent, const QString& child)
{
    return FoldedDBText(parent) + QChar(0) + FoldedDBText(child);
}
} // namespace

void TItemGraph::AddRead(const QString& product)
{
    const QString folded = FoldedDBText(product);
    if (!read.contains(folded)) {
        read.insert(folded);
        stepProducts.append(folded);
    }
}

void TItemGraph::AddOrderLine(const QString& product, const QString& component)
{
    const QString key = PairKey(product, component);
    if (orderLineKeys.contains(key))
        return;
    orderLineKeys.insert(key);
    orderLines[FoldedDBText(product)].emplace_back(product, component);
}

void TItemGraph::SetComponent(const QString& item, bool skipped, bool made)
{
    components.insert(FoldedDBText(item), {skipped, made});
}

void TItemGraph::Offer(const QString& folded, const QString& item, const QVariant& bomType, const QVariant& bomID)
{
    if (read.contains(folded))
        return;
    const QString key = folded + QChar(0) + (bomType.isNull() ? QString() : QString::number(bomType.toInt() + 1)) +
                        QChar(0) + (bomID.isNull() ? QString() : QLatin1Char('=') + FoldedDBText(bomID.toString()));
    if (!nextKeys.contains(key)) {
        nextKeys.insert(key);
        next.push_back({item, bomType, bomID});
    }
}

void TItemGraph::AddCouple(const QString& product, const QString& component, int bomType, const QString& bomID)
{
    const QString folded = FoldedDBText(component);
    const TComponent what = components.value(folded);
    if (!what.Skipped) {
        // A bill's lines come together: its product is folded once.
        if (product != lastProduct) {
            lastProduct = product;
            lastProductKey = FoldedDBText(product) + QChar(0);
        }
        const qsizetype known = pairKeys.size();
        pairKeys.insert(lastProductKey + folded);
        if (pairKeys.size() != known)
            pairs.emplace_back(product, component);
    }
    if (what.Made)
        Offer(folded, component, bomType, bomID);
}

void TItemGraph::AddOrderPair(const QString& product, const QString& component)
{
    const QString key = PairKey(product, component);
    if (pairKeys.contains(key) || orderKeys.contains(key))
        return;
    orderKeys.insert(key);
    orderPairs.emplace_back(product, component);
    const QString folded = FoldedDBText(component);
    if (components.value(folded).Made)
        Offer(folded, component, QVariant(), QVariant());
}

std::vector<TBillHead> TItemGraph::TakeNext()
{
    for (const QString& product : std::exchange(stepProducts, {})) {
        const auto lines = orderLines.constFind(product);
        if (lines != orderLines.cend())
            for (const auto& [p, c] : lines.value())
                AddOrderPair(p, c);
    }
    for (const TBillHead& h : next)
        AddRead(h.PrdID);
    nextKeys.clear();
    return std::exchange(next, {});
}

void TItemGraph::MergeOrderPairs()
{
    std::vector<std::pair<QString, QString>> planning;
    for (const auto& p : orderPairs)
        if (!pairKeys.contains(PairKey(p.first, p.second)))
            planning.push_back(p);
    std::sort(planning.begin(), planning.end(), [](const auto& a, const auto& b) {
        const int c = CompareDBText(a.first, b.first);
        return c != 0 ? c < 0 : CompareDBText(a.second, b.second) < 0;
    });
    const std::vector<bool> kept = KeepPlanningPairs(pairs, planning);
    for (size_t i = 0; i < planning.size(); ++i)
        if (kept[i]) {
            pairKeys.insert(PairKey(planning[i].first, planning[i].second));
            pairs.push_back(planning[i]);
        }
    orderPairs.clear();
    orderKeys.clear();
}

QStringList TItemGraph::ComponentsBesides(const QStringList& items) const
{
    QSet<QString> known;
    known.reserve(items.size());
    for (const QString& i : items)
        known.insert(FoldedDBText(i));
    QStringList added;
    for (const auto& p : pairs)
        if (!known.contains(FoldedDBText(p.second))) {
            known.insert(FoldedDBText(p.second));
            added.append(p.second);
        }
    std::sort(added.begin(), added.end(), [](const QString& a, const QString& b) { return CompareDBText(a, b) < 0; });
    return added;
}

} // namespace untMRPLowCodes
