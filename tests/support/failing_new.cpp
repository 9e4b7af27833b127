/*
 * Replaces plain new and delete with malloc and free, plus a countdown that makes one chosen
 * allocation throw.
 */
#include "tests/support/failing_new.h"

#include <cstdlib>
#include <new>

std::atomic<long> gFailAfter{-1};

void* operator new(std::size_t size)
{
    // From 2, two calls pass and the third throws, leaving -1, so later calls succeed again.
    if (gFailAfter.load() >= 0 && gFailAfter.fetch_sub(1) == 0)
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for a failure.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
