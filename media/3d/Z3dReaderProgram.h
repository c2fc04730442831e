#pragma once

#include <QString>

// The model reader program's side: read one file in this process and write
// its model's binary form to a file descriptor. zelmor-model-reader's main()
// calls run; the fuzz target calls serve.
namespace Z3dReaderProgram {

// Exit codes besides 0 (the form was written whole).
inline constexpr int kExitUsage = 2;
inline constexpr int kExitOutOfMemory = 3;
inline constexpr int kExitWriteFailed = 4;

// Reads path and writes its form to fd. Returns the exit code.
int serve(const QString& path, int fd);

// zelmor-model-reader [--test-fault=<kind>] [--] <file>: the form goes to
// standard output, which nothing else in the program may write to, so
// what libraries print there is sent to standard error instead. An
// allocation that fails ends the program with kExitOutOfMemory.
//
// Test hook: --test-fault makes the program die or misbehave in one way so
// that the viewer's handling of each can be tested: abort, segv, spin (burns
// CPU), hang (sleeps), allocate (grows until the address space runs out),
// damaged (a form whose mesh count overstates it), cut (half a form).
int run(int argc, char** argv);

} // namespace Z3dReaderProgram
