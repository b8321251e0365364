#pragma once
// What the deduction frame's units share: the bill kinds, quantities read from
// values and fields, and the wait cursor (famDeduction.cpp, famDeductionSave.cpp).
#include "untDllCommon.h"

#include <QApplication>
#include <QVariant>

namespace famDeductionShared {

// Quantities closer than this are equal (what is left of a subtraction in floating point).
constexpr double QtyResidue = 5e-9;

// The names of one bill kind: its list object, line table and field prefix.
struct Kind {
    int code;
    const char* objectID;
    const char* table;
    const char* prefix;
};
inline const Kind Forcast{8, "QZ_MRP.Forcast", "QZ_MRP_Forcast", "For"};
inline const Kind SalesOrder{2, "QZ_MRP.SO", "QZ_MRP_SO", "SO"};
inline const Kind ExportOrder{4, "QZ_MRP.SI", "QZ_MRP_SI", "SI"};

inline const Kind& kindOf(int ACode)
{
    return ACode == 8 ? Forcast : ACode == 2 ? SalesOrder : ExportOrder;
}

inline int normalKind(int ACode)
{
    return ACode == 8 || ACode == 2 ? ACode : 4;
}

inline QString P(const Kind& k) { return QLatin1String(k.prefix); }

inline double num(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

inline QVariant fieldValue(TCustomADODataSet* AData, const QString& AName)
{
    return GetFieldValue(AData, AName);
}

inline double fieldNum(TCustomADODataSet* AData, const QString& AName)
{
    return num(fieldValue(AData, AName));
}

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release()
    {
        if (active)
            QApplication::restoreOverrideCursor();
        active = false;
    }
    bool active = true;
};

} // namespace famDeductionShared
