#pragma once
// Date numbers as the system stores, plans and exports them: the whole days
// since 1899-12-30 (day zero), a time of day as the fraction of its day. Every
// layer counts from this one day zero.
#include <QDate>
#include <QDateTime>

namespace kvos {

inline QDate DayZero()
{
    return QDate(1899, 12, 30);
}

// The whole day number of a date (0 for no date).
inline qint64 DayNumberOf(const QDate& date)
{
    return DayZero().daysTo(date);
}

// The date of a whole day number.
inline QDate DateOfDayNumber(qint64 day)
{
    return DayZero().addDays(day);
}

// The day number of a date-time from day zero on, its time as the fraction.
inline double DayNumberOfDateTime(const QDateTime& dateTime)
{
    return double(DayNumberOf(dateTime.date())) + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace kvos
