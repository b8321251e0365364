#pragma once
// Day numbers of dates in an .xls workbook (the 1900 date system), shared by
// the workbook reader and the workbook writer. Day 1 is 1900-01-01 and day 60
// the 1900-02-29 that the format counts though the calendar has none, so that
// from day 61 (1900-03-01) on a day number is the days since 1899-12-30 and
// before it one day more. A day number below 0 is no date of the format; a
// program that counts on backwards from 1899-12-30 (day -1 is 1899-12-29)
// stores dates before 1900 that way, and the reader takes them as it meant.
#include "DayNumbers.h"

#include <QDate>

namespace kvui::spreadsheetdays {

// The date of a whole day number. Day 60 is read as 1900-02-28, the last day
// of that February the calendar has; day 0 is 1899-12-30, where a time alone lies.
inline QDate dateOfDay(qint64 day)
{
    if (day >= 1 && day < 60)
        return kvos::DayZero().addDays(day + 1);
    if (day == 60)
        return QDate(1900, 2, 28);
    return kvos::DayZero().addDays(day);
}

// The day number of a date from 1900-01-01 on; false for an earlier date,
// which the format cannot hold as a date.
inline bool dayOfDate(const QDate& date, qint64* day)
{
    if (!date.isValid() || date < QDate(1900, 1, 1))
        return false;
    const qint64 n = kvos::DayZero().daysTo(date);
    *day = n < 61 ? n - 1 : n;
    return true;
}

} // namespace kvui::spreadsheetdays
