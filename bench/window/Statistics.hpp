#pragma once
// The middle and the largest of a bench's figures (NaN for none), and a figure as a table
// shows it ("-" for none).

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

inline std::string cell(double value, const char *format)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace BenchWindow
