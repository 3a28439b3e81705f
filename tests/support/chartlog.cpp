/*
 * Appends each variableSet and movieSet signal to entries_ in order; tying the connections to
 * listening_ ends them when the log is destroyed.
 */
#include "support/chartlog.h"

namespace quorvel::test {

ChartLog::ChartLog(ChartControl& chart)
{
    QObject::connect(&chart, &ChartControl::variableSet, &listening_,
                     [this](const std::string& name, const std::string& value) { entries_.emplace_back(name, value); });
    QObject::connect(&chart, &ChartControl::movieSet, &listening_,
                     [this](const std::filesystem::path& file) { entries_.emplace_back(kMovie, file.native()); });
}

} // namespace quorvel::test
