#pragma once

#include <functional>

// The one test-only hook for time: code that would sleep or wait for one of
// its fixed time limits asks here, so tests can step time instead of sleeping.
// Not for production configuration; default behaviour is real time.
class ZTestHooks
{
public:
    // Blocks the calling thread for ms milliseconds, or hands the request to
    // the installed sleeper (tests record it and return at once).
    static void sleepMs(int ms);
    static void setSleeper(std::function<void(int)> sleeper);

    // Multiplies time limits (1.0 in production).
    static double timeScale();
    static void setTimeScale(double scale);
    static int scaledMs(int ms);
};
