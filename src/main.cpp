#include "app/program.h"

int main(int argc, char* argv[])
{
    return quorvel::startProgram(argc, argv);
}
