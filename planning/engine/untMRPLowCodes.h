#pragma once

// Low-level codes of items from their parent-component pairs, in memory.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace untMRPLowCodes {

// Pairs known only from open orders' own bills (planning pairs) join the
// graph of the standard pairs one by one, in their order; a planning pair
// whose component leads back to its own product, through the standard pairs
// and the planning pairs kept before it, is dropped instead: an order that
// takes its product's parent apart is no loop. Items match without regard to
// case and trailing blanks, as the database's keys do. Returns one flag per
// planning pair: true when kept.
std::vector<bool> KeepPlanningPairs(const std::vector<std::pair<QString, QString>>& standard,
                                    const std::vector<std::pair<QString, QString>>& planning);

// A product whose bills a step reads: the bill named (BomType and BomID), or
// the product's default bill when both are null.
struct TBillHead {
    QString PrdID;
    QVariant BomType;
    QVariant BomID;
};

// Texts numbered by their key as the database's keys match them (case and
// trailing blanks aside), in the order the keys first come; a text met before
// is found again without being folded.
class TTextKeys {
public:
    // The number of the text's key; a new key takes the next number.
    int Add(const QString& text);
    // The number of the text's key, -1 when it never came.
    int Find(const QString& text) const;
    int Count() const { return int(byKey.size()); }

private:
    // A text with its hash: a lookup compares texts only where hashes agree.
    struct THashed {
        QString Text;
        size_t Hash;
        bool operator==(const THashed& other) const { return Hash == other.Hash && Text == other.Text; }
        friend size_t qHash(const THashed& key, size_t) { return key.Hash; }
    };
    // Hashed with the process's own seed, as Qt's tables of texts are, so that
    // codes made to share a hash cannot be chosen ahead of a run.
    static THashed Hashed(QString text)
    {
        const size_t hash = qHash(text, QHashSeed::globalSeed());
        return {std::move(text), hash};
    }
    QHash<THashed, int> byText, byKey;
};

// The item graph, gathered as the bills are read step by step: the pairs of
// product and component, the pairs only open orders' bills name, and the
// products whose bills were asked for. Keys match as the database's keys do;
// each pair and each product counts once, with the text it first came with.
class TItemGraph {
public:
    // A product whose bills a step reads (the first step's, or one the steps
    // before named); counted once.
    void AddRead(const QString& product);
    // What a step's components are: left out of the run (ItmMrpSkip), made
    // (their own bills are read). A component never described is neither.
    void SetComponent(const QString& item, bool skipped, bool made);
    // A pair an open order's own bill names (its component not left out),
    // known before the steps: it takes part once its product's bills are read.
    void AddOrderLine(const QString& product, const QString& component);
    // A line of the bills of the step: a pair unless the component is left
    // out; a made component whose bills are not read yet is read next, with
    // the bill the line gives it (bomID '' when none).
    void AddCouple(const QString& product, const QString& component, int bomType, const QString& bomID);
    // Room for `couples` more pairs, before a step's couples are added.
    void ReserveCouples(int couples);
    // After a step's couples: the order lines of the step's products are
    // listed, unless the bills read hold them (a made component not read yet
    // is read next, with its default bill). Gives the products the next step
    // reads, each with its bill once (empty when the graph is whole); from
    // then on they count as read.
    std::vector<TBillHead> TakeNext();
    // After the last step: the listed order pairs that no bill holds join the
    // pairs in the database's order of product and component, each unless it
    // leads back to its own product (KeepPlanningPairs).
    void MergeOrderPairs();
    const std::vector<std::pair<QString, QString>>& Pairs() const { return pairs; }
    // The components of the pairs that are not among `items`, each once, in
    // the database's order.
    QStringList ComponentsBesides(const QStringList& items) const;
    // Each item's code is the length of the longest path of pairs that
    // reaches it (0 for an item no pair reaches): every component sits below
    // its deepest parent. Pairs naming an item not in `items` are left out.
    // False, with `codes` left empty, when the pairs hold a loop; otherwise
    // `codes` has one code per entry of `items`, in their order.
    bool Codes(const QStringList& items, std::vector<int>& codes) const;

private:
    struct TItem {
        bool Skipped = false;
        bool Made = false;
        bool Read = false;
        int Offered = -1; // its last bill in next, -1 when none
    };
    // The item's number (state[] has room for it).
    int Item(const QString& text);
    void AddOrderPair(const QString& product, const QString& component);
    // A made component is read next with the bill given, unless read already.
    void Offer(int item, const QString& text, const QVariant& bomType, const QVariant& bomID);

    TTextKeys itemKeys;
    std::vector<TItem> state; // by item number
    // Pairs of item numbers (product, component) as one number each.
    QSet<quint64> pairKeys, orderKeys, orderLineKeys;
    QHash<int, std::vector<std::pair<QString, QString>>> orderLines; // by product
    std::vector<int> stepProducts;
    QString lastProduct; // the last couple's product and its number
    int lastProductItem = -1;
    std::vector<std::pair<QString, QString>> pairs, orderPairs;
    std::vector<std::pair<int, int>> pairItems; // the pairs' item numbers, in step with pairs
    std::vector<TBillHead> next;
    std::vector<int> offeredBefore; // by bill in next: the item's bill before it there, -1 when none
};

} // namespace untMRPLowCodes
