#pragma once
// What the parts of the output view share and nothing else uses: cell values
// read as numbers and text, the colours of rows and cells, and the brackets
// that hold the tree's updates or a flag over a block. Its parts:
//   famMRPOutput.cpp           the frame's widgets, the list of released schemes, the reload
//   famMRPOutputOptionsBar.cpp the options bar, the period columns, the options kept in the view scheme
//   famMRPOutputLoad.cpp       loading the supply tree and the substitutes of a supply
//   famMRPOutputEdit.cpp       the row edits, check marks and keys
//   famMRPOutputCommands.cpp   the commands, a row's values and the result pane of the Output command
//   famMRPOutputDraw.cpp       the colours of rows and cells
//   famMRPOutputRun.cpp        the Output command up to writing bills
//   famMRPOutputBills.cpp      the Output command's bill walk
#include "famMRPOutput.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace famMRPOutputShared {

inline const QColor clYellow(255, 255, 194), clOlive(192, 192, 0), clCyan(194, 255, 255), clTeal(0, 192, 192),
    clOrange(255, 128, 0), clRed(255, 0, 0), clBlue(0, 0, 255);

// The 拟投放数 cell of a checked row with nothing to release, and the status
// line's word on it (the cell's caption, the quantity not yet released).
inline const QString NothingToRelease = QStringLiteral("无投放数量");
inline const QString NothingToReleaseHint =
    QStringLiteral("此行没有要投放的数量: 请在[%s]中输入本次投放的数量 (尚未投放%s)。");

inline int whole(const QVariant& v)
{
    return OutputIsNone(v) ? 0 : v.toInt();
}

inline QString text(const QVariant& v)
{
    return OutputIsNone(v) ? QString() : v.toString();
}

// The date of a cell; empty for an empty cell.
inline QDate dateOf(const QVariant& v)
{
    if (OutputIsNone(v))
        return QDate();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? d : v.toDateTime().date();
}

// A cell's date moved to another day, kept as the kind of value it was.
inline QVariant withDate(const QVariant& v, const QDate& ADate)
{
    if (!ADate.isValid() || dateOf(v) == ADate)
        return v;
    if (v.typeId() == QMetaType::QDate)
        return ADate;
    QDateTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime(ADate, QTime(0, 0));
    t.setDate(ADate);
    return t;
}

struct UpdateBracket {
    explicit UpdateBracket(kvui::TreeList* ATree) : tree(ATree) { tree->beginUpdate(); }
    ~UpdateBracket() { tree->endUpdate(); }
    kvui::TreeList* tree;
};

struct FlagHold {
    FlagHold(bool& AFlag, bool AValue) : flag(AFlag), old(AFlag) { flag = AValue; }
    ~FlagHold() { flag = old; }
    bool& flag;
    bool old;
};

} // namespace famMRPOutputShared
