#include "support/windowprocess.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    // No screen and no sound card: Qt draws offscreen and SDL mixes into its silent driver.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("XDG_RUNTIME_DIR", QUORVEL_TEST_RUNTIME, 0);
    // A test's second window, in a process of its own.
    if (argc >= 2 && std::string_view(argv[1]) == quorvel::test::kWindowProcessFlag)
        return quorvel::test::windowProcessMain(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
