#pragma once

#include <atomic>

// Linked into a test with failing_new.cpp: the plain operator new fails on
// request, so a test can fail every allocation of an operation in turn and
// look at what each failure leaves behind. Pixels (malloc) are not counted.
extern std::atomic<long> gFailAfter;  // the plain allocation that fails: 0 is the next one, -1 none

// Runs `step` with allocation `failing` (0 the first) failing, and says
// whether it came that far; `step` catches what it expects to be thrown.
template <class F> bool FailingAllocation(long failing, F&& step)
{
    gFailAfter = failing;
    step();
    const bool failed = gFailAfter.load() < 0;
    gFailAfter = -1;
    return failed;
}
