#pragma once
// A filter code as the filter dialog writes it (the hex text of the criteria
// stream): the criteria joined by AND. Test programs using it reach the
// host's filter frame (famFilter).
#include "FilterControl.h"
#include "UCommon.h"
#include "famFilter.h"

#include <QBuffer>
#include <QList>

namespace kvtest {

struct FilterCriterion {
    QString field;
    kvui::FilterOperator op;
    QString value;
};

inline QString filterCode(const QList<FilterCriterion>& ACriteria)
{
    kvui::FilterCriteria c;
    for (const FilterCriterion& x : ACriteria)
        c.root.addCriterion(FilterFieldToken(x.field), x.op, {x.value});
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    b.write(c.save());
    return StreamToHexText(b, -1);
}

} // namespace kvtest
