// The texts as the database compares them (untMRPDBText.h).
#include "untMRPDBText.h"

#include <algorithm>

namespace {

// The text without its trailing blanks, as a view (no copy).
QStringView RTrimmedView(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

// The text as the database compares it, a UTF-16 unit at a time to put: its
// trailing blanks dropped and each character case folded (plain ASCII
// without Qt's tables; a surrogate pair as the one character it is). A
// character folds to one of as many units, so the folded text is as long as
// the trimmed one. Texts CompareDBText holds equal fold alike.
template <class TPut>
void FoldDBText(const QString& s, TPut&& put)
{
    const QStringView t = RTrimmedView(s);
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < 0x80) {
            put(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(t[i + 1].unicode())) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, t[++i].unicode()));
            Q_ASSERT(QChar::requiresSurrogates(f));
            put(QChar::highSurrogate(f));
            put(QChar::lowSurrogate(f));
        } else {
            put(char16_t(QChar::toCaseFolded(char32_t(c))));
        }
    }
}

} // namespace

int CompareDBText(const QString& a, const QString& b)
{
    const int c = RTrimmedView(a).compare(RTrimmedView(b), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameDBText(const QString& a, const QString& b)
{
    // equal texts (the common case: copies of one value) need no folding
    return a == b || CompareDBText(a, b) == 0;
}

QString FoldedDBText(const QString& s)
{
    QString folded(RTrimmedView(s).size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(folded.data());
    FoldDBText(s, [&d](char16_t c) { *d++ = c; });
    Q_ASSERT(d == reinterpret_cast<char16_t*>(folded.data()) + folded.size());
    return folded;
}

std::size_t FoldedDBTextHash(const QString& s, std::size_t seed)
{
    std::size_t h = seed;
    FoldDBText(s, [&h](char16_t c) { h = (h ^ c) * 0x100000001b3ULL; });
    // an end mark, so that the texts of several keys hashed in turn stay apart
    return (h ^ 0xff) * 0x100000001b3ULL;
}

bool FoldsToDBText(const QString& s, QStringView folded)
{
    qsizetype i = 0;
    bool same = true;
    FoldDBText(s, [&](char16_t c) {
        same = same && i < folded.size() && folded[i] == c;
        ++i;
    });
    return same && i == folded.size();
}

void TDBTextIndex::Add(std::size_t hash, int row)
{
    if (++FCount * 2 > FSlots.size()) {
        // twice the room (a power of two), the rows placed anew
        std::vector<TSlot> room(std::max<std::size_t>(1024, FSlots.size() * 2));
        const std::size_t mask = room.size() - 1;
        for (const TSlot& slot : FSlots) {
            if (slot.Row == 0)
                continue;
            std::size_t i = slot.Hash & mask;
            while (room[i].Row != 0)
                i = (i + 1) & mask;
            room[i] = slot;
        }
        FSlots.swap(room);
    }
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = hash & mask;
    while (FSlots[i].Row != 0)
        i = (i + 1) & mask;
    FSlots[i] = {hash, row + 1};
}
