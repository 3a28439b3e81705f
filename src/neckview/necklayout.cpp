/*
 * Builds the TAB line's text: a chart fret becomes its TAB text, one-character texts get leading
 * blanks, and the six strings' texts are joined low E first.
 */
#include "neckview/necklayout.h"

#include "chart/chartcodes.h"

namespace quorvel::neck {

std::string tabText(int chartfret)
{
    return chartfret == chart::kNoChartFret ? std::string("x") : std::to_string(chartfret);
}

void padTabfrets(PerString<std::string>& tabfret)
{
    for (int s = 1; s <= kStrings; ++s)
        if (tabfret[s].size() == 1)
            tabfret[s].insert(0, s == 1 ? " " : "  ");
}

std::string tabLine(const PerString<std::string>& tabfret)
{
    std::string line;
    for (int s = 1; s <= kStrings; ++s) {
        if (s > 1)
            line += ' ';
        line += tabfret[s];
    }
    return line;
}

} // namespace quorvel::neck
