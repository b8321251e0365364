#pragma once
// A figure held as a whole number and a count of places, made a double
// without its text: while the whole number is at most 2^53 and the places at
// most 22, both it and the power of ten are exact doubles, and their one
// division rounds once, to the double the figure's text reads as. False
// where that does not hold (read the text then).
#include <cstdint>

namespace kvdec {

constexpr std::uint64_t kExactDoubleWhole = std::uint64_t(1) << 53;

inline bool exactScaledToDouble(std::uint64_t whole, int places, bool negative, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (whole > kExactDoubleWhole || places < 0 || places > 22)
        return false;
    const double v = double(whole) / kPowers[places];
    value = negative ? -v : v;
    return true;
}

} // namespace kvdec
