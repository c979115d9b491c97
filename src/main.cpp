/*
 * Hands the command line to RunCorvantilex and returns its result.
 */
#include "ProgramEntry.h"

int main(int argc, char** argv)
{
    return RunCorvantilex(argc, argv);
}
