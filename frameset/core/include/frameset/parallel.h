#pragma once

#include <cstdint>
#include <functional>

// Runs body(begin, end) over parts of [0, count) that never overlap, on the
// calling thread and Qt's global thread pool (sized to the cores this
// process may use, so nothing is oversubscribed), and returns when every
// part is done. Parts hold at least minPerPart items, so small jobs stay on
// the calling thread. The caller works through parts itself, so a busy pool
// only slows the job down. The first exception a part throws is rethrown
// here after all parts have ended.
void ParallelFor(int64_t count, int64_t minPerPart, const std::function<void(int64_t begin, int64_t end)>& body);

// Threads a ParallelFor may use, the calling one included.
int ParallelThreads();
