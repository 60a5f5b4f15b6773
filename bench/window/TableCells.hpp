#pragma once
// What the window benchmark's tables print: a figure's median over the starts, its largest,
// and a cell.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace BenchWindow {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double largest(const std::vector<double> &values)
{
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

// The value in the format, or "-" for none.
inline std::string cell(double value, const char *format)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace BenchWindow
