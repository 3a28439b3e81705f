#pragma once
#include "chart/chartcontrol.h"

#include <QObject>

#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

// What the chart is sent, in order, from the moment this is made until it goes: each variable
// as (name, value), and each backdrop file as ("Movie", its path).
class ChartLog {
public:
    using Entry = std::pair<std::string, std::string>;
    static constexpr const char* kMovie = "Movie";

    explicit ChartLog(ChartControl& chart);
    ChartLog(const ChartLog&) = delete;
    ChartLog& operator=(const ChartLog&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    QObject listening_; // the connections end with it
    std::vector<Entry> entries_;
};

} // namespace quorvel::test
