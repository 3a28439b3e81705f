#pragma once
// Prints the moment a window's first frame is done (painted and handed to the screen) as
// nanoseconds of the steady clock, which every process on the machine shares, then quits.
#include "platform/firstframe.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace quorvel::bench {

inline void reportFirstFrame(QWidget& window)
{
    afterFirstFrame(window, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

} // namespace quorvel::bench
