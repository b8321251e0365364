#include "KillPoints.h"

#include <atomic>
#include <csignal>

namespace kvtsql {

namespace {

constexpr int pointCount = 3;
std::atomic<int> killAtTime[pointCount];   // 0: the point never ends the program
std::atomic<int> timesReached[pointCount];

int indexOf(KillPoint point) { return static_cast<int>(point); }

} // namespace

void killAt(KillPoint point, int n)
{
    timesReached[indexOf(point)] = 0;
    killAtTime[indexOf(point)] = n > 0 ? n : 0;
}

void reached(KillPoint point)
{
    // counted only where a kill is set: the write-back reaches its point at every page
    const int at = killAtTime[indexOf(point)].load(std::memory_order_relaxed);
    if (at > 0 && ++timesReached[indexOf(point)] == at) ::raise(SIGKILL);
}

} // namespace kvtsql
