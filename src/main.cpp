#include "app/program.h"
#include "audio/sdlaudio.h"

int main(int argc, char* argv[])
{
    // Before any thread starts: a change of the environment races every other thread's reading it.
    quorvel::SdlAudio::askServerLatency();
    return quorvel::startProgram(argc, argv);
}
