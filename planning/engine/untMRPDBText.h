#pragma once
// The texts as the database compares them: case-insensitive, trailing blanks
// ignored. One fold rule (FoldDBText in untMRPDBText.cpp) gives both the key
// of a text and its hash, so texts held equal key and hash alike.
#include <QString>
#include <cstddef>

// Text comparison of the database: case-insensitive, trailing blanks ignored.
int CompareDBText(const QString& a, const QString& b);
bool SameDBText(const QString& a, const QString& b);
// A text as that comparison sees it (trailing blanks dropped, case folded):
// texts the database holds equal give the same key.
QString FoldedDBText(const QString& s);
// A hash of that key, without making it, carried on from seed (an FNV-1a
// hash; several keys hash in turn, each seeded with the hash before it).
std::size_t FoldedDBTextHash(const QString& s, std::size_t seed);
