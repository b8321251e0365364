#pragma once
// What both units of the level planner share (untMRPLevel.cpp plans the
// allotments, untMRPLevelWrite.cpp writes them out): the bill types of main
// demands, stock and open orders' component lines, and a day number as
// 'yyyymmdd' text.
// Included by those two units only.
#include "untMRPUtils.h"
#include <QString>
#include <cstdint>

namespace {

constexpr int btStock = 16;
constexpr int btOOComponent = 82; // component line of an outsourcing order
constexpr int btMOComponent = 84; // component line of a production order

inline bool IsMainDemand(int billType)
{
    return billType == 2 || billType == 4 || billType == 8 || billType == 12;
}

inline QString DateText(std::int64_t day) { return untMRPUtils::DayToDateStr(day); }

} // namespace
