/*
 * Hands the command line to Z3dReaderProgram::run and returns its result as the exit code.
 */
#include "Z3dReaderProgram.h"

int main(int argc, char** argv)
{
    return Z3dReaderProgram::run(argc, argv);
}
