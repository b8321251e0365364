/*
 * Shows months as a grid of two rows per month and 21 weekday-aligned day columns, and keeps two
 * date sets on it: holidays, which are single days, and periods, which are date ranges. CellToDate
 * and DateToCell map between cells and day numbers, with 0 meaning no date, and every selection
 * command turns the grid selection into day numbers through them. Each set is an append-only value
 * vector plus an index list kept in date order, so binary searches over Holidays(i) and Periods(i)
 * give positions, and inserts and removals only move indices. The draw hook reads the same sets to
 * paint period outlines, fills and bold red holiday numbers.
 */
#include "famCalendar.h"
#include "DayNumbers.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Three weeks wide, so any month of up to 31 days fits in two rows whatever weekday it starts on:
// with first weekday w the first row holds days 1..22-w and the second row starts at 23-w. For
// example, w=7 gives days 1..15, then 16..31 in columns 1..16.
constexpr int kDayCols = 21;
// The value vectors grow by this many slots whenever their count reaches their size.
constexpr int kGrowBy = 100;

// Fill and line colour of the periods that run over several grid rows, by the
// grid row of their first day.
const QRgb kPalette[10][2] = {
    {0xFFC06F, 0xFFAB3F}, {0xE7A1A2, 0xA71D23}, {0x78D168, 0x397D2A}, {0xB5A1E2, 0x43308D}, {0xF7DD8F, 0xB48002},
    {0xDAAEC2, 0x813D5F}, {0x9FDCC9, 0x2C7E65}, {0x9DB7E8, 0x28518E}, {0xFCFA90, 0xA0981D}, {0xF9BA89, 0xB1AF0C},
};
// Outline colour of periods that stay within one grid row, and of any period in a selected,
// focused or fixed cell.
const QColor kGreen(0, 161, 0);

} // namespace

// Column 0 is fixed for month labels and row 0 for weekday heads; the view starts at the first of
// the current month and shows 24 months.
TCalendarFrame::TCalendarFrame(QWidget* AOwner)
    : QFrame(AOwner)
{
    setObjectName(QStringLiteral("famCalendar"));
    grdCalendar = new kvui::DrawGrid(this);
    grdCalendar->setObjectName(QStringLiteral("grdCalendar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdCalendar);
    setFocusProxy(grdCalendar);

    grdCalendar->setColCount(kDayCols + 1);
    grdCalendar->setFixedCols(1);
    grdCalendar->setFixedRows(1);
    grdCalendar->setDefaultColWidth(20);
    grdCalendar->setColWidth(0, 40);
    grdCalendar->setDefaultRowHeight(20);
    grdCalendar->setDrawCellHook([this](QPainter* p, int c, int r, const QRect& rect, const kvui::GridDrawState& st) {
        grdCalendarDrawCell(p, c, r, rect, st);
    });
    // The corner text depends on the top visible row, so it must be repainted on each scroll.
    connect(grdCalendar, &kvui::DrawGrid::topLeftChanged, this, [this] { grdCalendarTopLeftChanged(); });

    const QDate today = QDate::currentDate();
    // The day is forced to 1 because all row and column arithmetic counts whole months from this
    // date.
    FDrawDateStart = QDate(today.year(), today.month(), 1);
    SetDrawMonths(24);
}

std::int64_t TCalendarFrame::DayOf(const QDate& ADate)
{
    // An invalid date maps to 0, the "no date" value everywhere in this class; AddHoliday and
    // AddPeriod reject values of 0 or below.
    return ADate.isValid() ? kvos::DayNumberOf(ADate) : 0;
}

QDate TCalendarFrame::DateOf(std::int64_t ADay)
{
    return kvos::DateOfDayNumber(ADay);
}

int TCalendarFrame::FirstWeekday(const QDate& AMonth)
{
    return QDate(AMonth.year(), AMonth.month(), 1).dayOfWeek(); // Monday 1 ... Sunday 7
}

void TCalendarFrame::SetDrawDateStart(const QDate& AValue)
{
    if (!AValue.isValid())
        return;
    // Normalised to the first of the month, since CellToDate adds whole months to it.
    FDrawDateStart = QDate(AValue.year(), AValue.month(), 1);
    Repaint();
}

void TCalendarFrame::SetDrawMonths(int AValue)
{
    if (AValue <= 0)
        return;
    // Capped at 255 months; each month takes two rows plus the header, e.g. 24 months gives 49
    // rows.
    FDrawMonths = std::min(AValue, 255);
    grdCalendar->setRowCount(2 * FDrawMonths + 1);
    Repaint();
}

void TCalendarFrame::Repaint()
{
    grdCalendar->viewport()->update();
}

// ---- cells and dates -----------------------------------------------------

std::int64_t TCalendarFrame::CellToDate(int ACol, int ARow) const
{
    // The fixed row and column, and rows past the last month, carry no date.
    if (ACol < 1 || ACol > kDayCols || ARow < 1 || ARow > 2 * FDrawMonths)
        return 0;
    // Rows 1 and 2 belong to month 0, rows 3 and 4 to month 1, and so on.
    const QDate month = FDrawDateStart.addMonths((ARow - 1) / 2);
    const int w = FirstWeekday(month);
    // For a month starting on Wednesday (w=3): row 1 column 3 is day 1, column 21 is day 19, and
    // row 2 column 1 is day 20.
    const int day = (ARow - 1) % 2 == 0 ? ACol - w + 1 : 22 - w + ACol;
    // Cells before day 1 or after the month's last day are blank and give 0.
    if (day < 1 || day > month.daysInMonth())
        return 0;
    return DayOf(QDate(month.year(), month.month(), day));
}

bool TCalendarFrame::DateToCell(std::int64_t ADate, QPoint& ACell) const
{
    const QDate d = DateOf(ADate);
    // Non-positive day numbers and dates before the first drawn month have no cell.
    if (ADate <= 0 || d < FDrawDateStart)
        return false;
    // Month offset from the start, e.g. start in March and a date in the next February gives 11,
    // i.e. rows 23 and 24.
    const int k = (d.year() - FDrawDateStart.year()) * 12 + d.month() - FDrawDateStart.month();
    if (k >= FDrawMonths)
        return false;
    const int w = FirstWeekday(d);
    // Inverse of CellToDate: for w=3, day 20 gives column 22, which is past 21, so it goes to
    // column 1 of the month's second row.
    const int col = d.day() + w - 1;
    if (col <= kDayCols)
        ACell = QPoint(col, 2 * k + 1);
    else
        ACell = QPoint(d.day() - 22 + w, 2 * k + 2);
    return true;
}

std::vector<std::int64_t> TCalendarFrame::SelectedDates() const
{
    std::vector<std::int64_t> dates;
    // Walks the selection row by row, left to right, skipping blank cells; since later rows hold
    // later dates, the result is always ascending.
    const kvui::GridRect s = grdCalendar->selection();
    for (int r = s.top; r <= s.bottom; ++r)
        for (int c = s.left; c <= s.right; ++c)
            if (const std::int64_t d = CellToDate(c, r))
                dates.push_back(d);
    return dates;
}

// ---- searching -----------------------------------------------------------

bool TCalendarFrame::FindHolidayPos(std::int64_t ADate, int& APos) const
{
    // The search relies on Holidays(i) being ascending without duplicates, which AddHoliday keeps.
    int low = 0, high = HolidayCount() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const std::int64_t v = Holidays(mid);
        if (v == ADate) {
            APos = mid;
            return true;
        }
        if (v < ADate)
            low = mid + 1;
        else
            high = mid - 1;
    }
    // On a miss APos is the insertion point that keeps the order, e.g. holidays 3, 7, 9 searched
    // for 8 give 2.
    APos = low;
    return false;
}

// Relies on periods being ascending and non-overlapping. For periods [1..5] and [10..12], date 7
// gives position 1 and false, date 11 gives 1 and true, and date 20 gives 2 and false.
bool TCalendarFrame::FindPeriodPos(std::int64_t ADate, int& APos) const
{
    // the first period that ends on or after the date
    int low = 0, high = PeriodCount() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (Periods(mid).DateEnd < ADate)
            low = mid + 1;
        else
            high = mid - 1;
    }
    APos = low;
    return low < PeriodCount() && Periods(low).DateBegin <= ADate;
}

int TCalendarFrame::FindPeriodIndex(int ACol, int ARow) const
{
    const std::int64_t d = CellToDate(ACol, ARow);
    int pos;
    return d > 0 && FindPeriodPos(d, pos) ? pos : -1;
}

// ---- holidays ------------------------------------------------------------

void TCalendarFrame::AddHoliday(std::int64_t ADate)
{
    int pos;
    // Zero dates and dates already present are ignored.
    if (ADate <= 0 || FindHolidayPos(ADate, pos))
        return;
    if (FHolidayCount >= int(FHolidayVals.size()))
        FHolidayVals.resize(FHolidayVals.size() + kGrowBy);
    FHolidayVals[FHolidayCount] = ADate;
    // The list stores the value's slot number at the date-ordered position.
    FHolidayList.insert(pos, FHolidayCount);
    ++FHolidayCount;
}

void TCalendarFrame::AddSelectionToHoliday()
{
    for (std::int64_t d : SelectedDates())
        AddHoliday(d);
    Repaint();
    emit Changed();
}

void TCalendarFrame::ClearHolidaysSelected()
{
    int pos;
    for (std::int64_t d : SelectedDates())
        if (FindHolidayPos(d, pos))
            FHolidayList.removeAt(pos);
    Repaint();
    emit Changed();
}

// Unlike the selection commands, this does not emit Changed.
void TCalendarFrame::ClearHolidaysAll()
{
    FHolidayList.clear();
    FHolidayVals.clear();
    FHolidayCount = 0;
    Repaint();
}

// ---- periods -------------------------------------------------------------

void TCalendarFrame::InsertPeriod(int APos, const TPeriod& APeriod)
{
    // The caller must give a position that keeps the list ordered and free of overlaps.
    if (FPeriodCount >= int(FPeriodVals.size()))
        FPeriodVals.resize(FPeriodVals.size() + kGrowBy);
    FPeriodVals[FPeriodCount] = APeriod;
    FPeriodList.insert(APos, FPeriodCount);
    ++FPeriodCount;
}

void TCalendarFrame::RemovePeriodAt(int APos)
{
    // Only the index goes; the slot in FPeriodVals stays allocated.
    FPeriodList.removeAt(APos);
}

// Removes, trims or splits every period overlapping [BDate..EDate], starting from the first period
// that ends on or after BDate. For example, [1..10] cleared of [4..6] becomes [1..3] and [7..10].
void TCalendarFrame::RemovePeriodsInRange(std::int64_t BDate, std::int64_t EDate)
{
    int i;
    FindPeriodPos(BDate, i);
    while (i < PeriodCount()) {
        TPeriod& p = FPeriodVals[FPeriodList[i]];
        if (BDate <= p.DateBegin && p.DateEnd <= EDate) {
            // The following period moves into index i, so i is not advanced.
            RemovePeriodAt(i); // the walk stays at the same index
        } else if (p.DateBegin < BDate && EDate < p.DateEnd) {
            // The remainder is copied and p trimmed before InsertPeriod, whose resize of
            // FPeriodVals can move the storage p refers to.
            const TPeriod rest{EDate + 1, p.DateEnd};
            p.DateEnd = BDate - 1;
            InsertPeriod(i + 1, rest);
            return;
        } else if (EDate < p.DateBegin) {
            return;
        } else if (p.DateBegin < BDate) {
            // A period that begins before the range and ends inside it is cut short; later periods
            // may still overlap, so the walk goes on.
            p.DateEnd = BDate - 1;
            ++i;
        } else {
            // The only case left is a period that begins inside the range and ends after it; it
            // now starts after the range, and no later period can overlap.
            p.DateBegin = EDate + 1;
            return;
        }
    }
}

void TCalendarFrame::AddPeriod(std::int64_t BDate, std::int64_t EDate)
{
    // Rejects non-positive starts and reversed ranges.
    if (BDate <= 0 || EDate < BDate)
        return;
    // Clearing the range first keeps periods non-overlapping; the insert position is looked up
    // only after the removal.
    RemovePeriodsInRange(BDate, EDate);
    int pos;
    FindPeriodPos(BDate, pos);
    InsertPeriod(pos, {BDate, EDate});
}

void TCalendarFrame::AddSelectionToPeriodDay()
{
    if (SelectionIsEmpty())
        return;
    std::int64_t last = 0;
    for (std::int64_t d : SelectedDates()) {
        int pos;
        // A day in no period becomes a one-day period at its insertion point; a day inside a
        // longer period is split out of it; a day that is already a one-day period is left as it
        // is.
        if (!FindPeriodPos(d, pos))
            InsertPeriod(pos, {d, d});
        else if (Periods(pos).DateBegin != Periods(pos).DateEnd)
            AddPeriod(d, d);
        last = d;
    }
    // Focus moves to the day after the last one handled, ready for the next command.
    if (last > 0)
        FocusDate(last + 1);
    Repaint();
    emit Changed();
}

void TCalendarFrame::AddSelectionToPeriodWeek()
{
    if (!SelectionCanAddWeek())
        return;
    const kvui::GridRect s = grdCalendar->selection();
    std::int64_t last = 0;
    // Steps seven columns along the single selected row, e.g. columns 3..16 give weeks starting at
    // columns 3 and 10; each week d..d+6 may run past the row or the month.
    for (int c = s.left; c <= s.right; c += 7)
        if (const std::int64_t d = CellToDate(c, s.top)) {
            AddPeriod(d, d + 6);
            last = d + 6;
        }
    if (last > 0)
        FocusDate(last + 1);
    Repaint();
    emit Changed();
}

void TCalendarFrame::AddSelectionToPeriodMonth()
{
    if (!SelectionCanAddMonth())
        return;
    const kvui::GridRect s = grdCalendar->selection();
    const std::int64_t d = CellToDate(s.left, s.top);
    const QDate first = DateOf(d);
    // Runs from the start day for as many days as its month has, e.g. March 10 plus 30 days ends
    // on April 9.
    std::int64_t e = d + first.daysInMonth() - 1;
    // a month from late January would reach into March: it ends with February
    if (first.month() == 1 && DateOf(e).month() == 3)
        e = DayOf(QDate(first.year(), 3, 1)) - 1;
    AddPeriod(d, e);
    FocusDate(e + 1);
    Repaint();
    emit Changed();
}

void TCalendarFrame::AddSelectionToPeriodSpan()
{
    if (SelectionIsEmpty())
        return;
    const std::vector<std::int64_t> dates = SelectedDates();
    std::int64_t last = 0;
    // Groups consecutive day numbers of the ascending selection into one period each, e.g. 5, 6,
    // 7, 10 give [5..7] and [10..10].
    for (size_t i = 0; i < dates.size();) {
        size_t j = i;
        while (j + 1 < dates.size() && dates[j + 1] == dates[j] + 1)
            ++j;
        AddPeriod(dates[i], dates[j]);
        last = dates[j];
        i = j + 1;
    }
    if (last > 0)
        FocusDate(last + 1);
    Repaint();
    emit Changed();
}

bool TCalendarFrame::SelectionCanMerged() const
{
    const kvui::GridRect s = grdCalendar->selection();
    const bool oneRow = s.top == s.bottom;
    // A multi-row selection counts only if it covers columns 1..21 and does not start at row 1.
    const bool wholeRows = s.left == 1 && s.right == kDayCols && s.top != 1;
    if (!oneRow && !wholeRows)
        return false;
    std::int64_t d1 = 0;
    // First dated cell of the top row.
    for (int c = s.left; c <= s.right && !d1; ++c)
        d1 = CellToDate(c, s.top);
    if (!d1)
        return false;
    int prior, own;
    // The day before must lie in a period, and the first selected day must not already belong to
    // that same period.
    if (!FindPeriodPos(d1 - 1, prior))
        return false;
    return !FindPeriodPos(d1, own) || own != prior;
}

void TCalendarFrame::MergePeriodWithPrior()
{
    if (!SelectionCanMerged())
        return;
    const kvui::GridRect s = grdCalendar->selection();
    std::int64_t d1 = 0, d2 = 0;
    for (int c = s.left; c <= s.right && !d1; ++c)
        d1 = CellToDate(c, s.top);
    // Last dated cell of the bottom row.
    for (int c = s.right; c >= s.left && !d2; --c)
        d2 = CellToDate(c, s.bottom);
    int prior;
    if (!d2 || !FindPeriodPos(d1 - 1, prior))
        return;
    // One period from the prior period's start to d2 replaces everything in between, e.g. prior
    // [1..10] and selected 12..15 become [1..15], taking in day 11.
    AddPeriod(Periods(prior).DateBegin, d2);
    FocusDate(d2 + 1);
    Repaint();
    emit Changed();
}

void TCalendarFrame::ClearPeriodsSelected()
{
    const std::vector<std::int64_t> dates = SelectedDates();
    // Each date looks its period up again, so several dates of one period remove it once; the
    // later ones find nothing.
    for (auto it = dates.rbegin(); it != dates.rend(); ++it) {
        int pos;
        if (FindPeriodPos(*it, pos))
            RemovePeriodAt(pos);
    }
    Repaint();
    emit Changed();
}

void TCalendarFrame::ClearPeriodsAll()
{
    FPeriodList.clear();
    FPeriodVals.clear();
    FPeriodCount = 0;
    Repaint();
    emit Changed();
}

// ---- focus and selection -------------------------------------------------

void TCalendarFrame::FocusPeriod(int AIndex)
{
    if (AIndex >= 0 && AIndex < PeriodCount())
        FocusDate(Periods(AIndex).DateBegin);
}

void TCalendarFrame::FocusDate(std::int64_t ADate)
{
    QPoint cell;
    if (DateToCell(ADate, cell))
        grdCalendar->focusCell(cell.x(), cell.y());
}

bool TCalendarFrame::SelectionIsEmpty() const
{
    const kvui::GridRect s = grdCalendar->selection();
    // The selection counts as empty when it is one row and both of its end cells are blank.
    return s.top == s.bottom && !CellToDate(s.left, s.top) && !CellToDate(s.right, s.top);
}

bool TCalendarFrame::SelectionCanAddWeek() const
{
    const kvui::GridRect s = grdCalendar->selection();
    // Week and month commands need a single row whose left cell holds a date.
    return s.top == s.bottom && CellToDate(s.left, s.top) != 0;
}

bool TCalendarFrame::SelectionCanAddMonth() const
{
    return SelectionCanAddWeek();
}

// ---- drawing -------------------------------------------------------------

void TCalendarFrame::grdCalendarTopLeftChanged()
{
    grdCalendar->invalidateCell(0, 0);
}

void TCalendarFrame::grdCalendarDrawCell(QPainter* p, int ACol, int ARow, const QRect& ARect,
                                         const kvui::GridDrawState& AState)
{
    static const QString headWeekDays = QStringLiteral("一二三四五六日");
    QString text;
    if (ARow == 0 && ACol == 0) {
        // Clamped to row 1, so while the header is the top row the corner shows the first month's
        // year.
        const int top = std::max(1, grdCalendar->topRow());
        text = QString::number(FDrawDateStart.addMonths((top - 1) / 2).year()) + QStringLiteral("年");
    } else if (ARow == 0) {
        text = headWeekDays.at((ACol - 1) % 7);
    } else if (ACol == 0) {
        // A month of another year than the one in the top-left cell carries
        // its year in its second row, so that no date reads as of the wrong year.
        const QDate month = FDrawDateStart.addMonths((ARow - 1) / 2);
        const int top = std::max(1, grdCalendar->topRow());
        if (ARow % 2 == 0 && month.year() != FDrawDateStart.addMonths((top - 1) / 2).year())
            text = QString::number(month.year());
        else
            text = QString::number(month.month()) + QStringLiteral("月");
    }
    // Fixed cells have no date.
    const std::int64_t d = (ARow > 0 && ACol > 0) ? CellToDate(ACol, ARow) : 0;
    if (d > 0)
        text = QString::number(DateOf(d).day());

    int pos = -1;
    if (d > 0 && FindPeriodPos(d, pos)) {
        const TPeriod period = Periods(pos);
        // the grid row of the period's first shown day and of its last day
        QPoint first, last;
        // A period that began before the drawn range counts from row 1, and one that ends after it
        // counts to the bottom-right cell, so the multi-row test below still holds.
        if (!DateToCell(period.DateBegin, first))
            DateToCell(DayOf(FDrawDateStart), first);
        if (!DateToCell(period.DateEnd, last))
            last = QPoint(kDayCols, 2 * FDrawMonths);
        const bool plain = !AState.selected && !AState.focused && !AState.fixed;
        QColor line = kGreen;
        // Fill only applies in plain cells of periods covering more than one grid row; the colour
        // comes from the first row mod 10, e.g. row 13 uses entry 3.
        if (plain && first.y() != last.y()) {
            const QRgb* entry = kPalette[first.y() % 10];
            p->fillRect(ARect, QColor(entry[0]));
            line = QColor(entry[1]);
        }
        QPen pen(line, 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p->save();
        p->setPen(pen);
        // Inset so that the 3-pixel line stays inside the cell.
        const QRect in = ARect.adjusted(1, 1, -2, -2);
        if (period.DateBegin == period.DateEnd) {
            p->drawRect(in);
        } else {
            // Top and bottom edges go on every cell, the left edge only on the first day and the
            // right edge only on the last, so consecutive cells join into one band.
            p->drawLine(in.topLeft(), in.topRight());
            p->drawLine(in.bottomLeft(), in.bottomRight());
            if (d == period.DateBegin)
                p->drawLine(in.topLeft(), in.bottomLeft());
            if (d == period.DateEnd)
                p->drawLine(in.topRight(), in.bottomRight());
        }
        p->restore();
    }

    int hpos;
    // The holiday font and pen are set after restore, so they apply to the day number drawn below.
    if (d > 0 && FindHolidayPos(d, hpos)) {
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
        p->setPen(Qt::red);
    }
    p->drawText(ARect, Qt::AlignCenter, text);
}
