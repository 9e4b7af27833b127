/*
 * Adds requested bytes to every scope open on the calling thread; scopes link inner to outer, so
 * they must end in reverse order.
 */
#include "frameset/memory_meter.h"

#include <algorithm>

namespace MemoryMeter {

namespace {
thread_local Scope* Innermost = nullptr;
}

Scope::Scope() : FOuter(Innermost) { Innermost = this; }

Scope::~Scope() { Innermost = FOuter; }

void Request(uint64_t bytes)
{
    for (Scope* s = Innermost; s; s = s->FOuter) {
        s->FTotal += bytes;
        s->FLargest = std::max(s->FLargest, bytes);
    }
}

}  // namespace MemoryMeter
