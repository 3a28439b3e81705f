// The program's own start-up, timed to its first painted frame.
#include "app/mainwindow.h"
#include "app/program.h"
#include "audio/sdlaudio.h"
#include "firstframereport.h"

int main(int argc, char* argv[])
{
    quorvel::SdlAudio::askServerLatency(); // as the program's own main() does
    return quorvel::startProgram(argc, argv, QUORVEL_BENCH_PROGRAM_DIR,
                                 [](QWidget& window) { quorvel::bench::reportFirstFrame(window); });
}
