#pragma once

#include <atomic>

// The progress of one agent run, shared by the GUI thread and the worker
// that executes it: the GUI thread sets `stop`; the worker counts `done`
// and reads `stop` before each command or item. When `done` reaches a
// `limit` of 0 or more, the worker sets `stop` itself.
struct ZAgentRunProgress
{
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    int limit = -1;
};
