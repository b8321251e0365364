#pragma once
// The texts as the database compares them: case-insensitive, trailing blanks
// ignored. One fold rule (FoldDBText in untMRPDBText.cpp) gives both the key
// of a text and its hash, so texts held equal key and hash alike.
#include <QString>
#include <QStringView>
#include <cstddef>
#include <vector>

// Text comparison of the database: case-insensitive, trailing blanks ignored.
int CompareDBText(const QString& a, const QString& b);
bool SameDBText(const QString& a, const QString& b);
// A text as that comparison sees it (trailing blanks dropped, case folded):
// texts the database holds equal give the same key.
QString FoldedDBText(const QString& s);
// A hash of that key, without making it, carried on from seed (an FNV-1a
// hash; several keys hash in turn, each seeded with the hash before it).
std::size_t FoldedDBTextHash(const QString& s, std::size_t seed);
// Whether a text folds to `folded` (a key FoldedDBText made), without
// making the text's own key.
bool FoldsToDBText(const QString& s, QStringView folded);

// Rows found by a hash of their keys (FoldedDBTextHash of their texts): an
// open-addressed table whose slots keep each row's hash beside its number,
// so a lookup reads no row but those of its hash.
class TDBTextIndex {
public:
    // The row of that hash that same(row) accepts, or -1.
    template <class TSame>
    int Find(std::size_t hash, TSame&& same) const
    {
        if (FSlots.empty())
            return -1;
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = hash & mask; FSlots[i].Row != 0; i = (i + 1) & mask)
            if (FSlots[i].Hash == hash && same(FSlots[i].Row - 1))
                return FSlots[i].Row - 1;
        return -1;
    }
    // A row of that hash, one Find did not find.
    void Add(std::size_t hash, int row);

private:
    struct TSlot {
        std::size_t Hash = 0;
        int Row = 0; // the row's number + 1, 0 when free
    };
    std::vector<TSlot> FSlots;
    std::size_t FCount = 0;
};
