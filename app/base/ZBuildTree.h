#pragma once

#include <QString>

// Whether the running program lies inside the build folder `tree` (a program
// run from the build, as tests and benchmarks are), so it may use what the
// build left there. False for an empty tree. Any thread, after the
// application object exists.
bool zmRunsFromBuildTree(const QString& tree);
