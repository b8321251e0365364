#pragma once
// The day a test ran on. What the code under test dates "today" is read
// against the day the test started and the day it is now, so a run that
// crosses midnight neither fails nor passes by chance.
#include <QDate>
#include <functional>

namespace kvtest {

class TestDay {
public:
    QDate first() const { return m_first; }
    // Whether the date is the day the test started or the day it is now,
    // each moved by the same rule (a month later, say).
    bool holds(const QDate& date, const std::function<QDate(QDate)>& from = {}) const
    {
        const auto moved = [&](QDate d) { return from ? from(d) : d; };
        return date == moved(m_first) || date == moved(QDate::currentDate());
    }
    // Whether a text built on the day's yyyyMMdd (a bill number) was built on
    // either day.
    bool holdsText(const QString& text, const std::function<QString(QString)>& build) const
    {
        return text == build(m_first.toString(QStringLiteral("yyyyMMdd"))) ||
               text == build(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    }
    // Whether the whole test ran on one day.
    bool unchanged() const { return QDate::currentDate() == m_first; }

private:
    QDate m_first = QDate::currentDate();
};

} // namespace kvtest
