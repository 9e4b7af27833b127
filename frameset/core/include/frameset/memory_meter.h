#pragma once

#include <cstdint>

// Memory whose size a file decides (pixels, file contents, decoded text)
// is reported here before it is allocated, so a test can bound what a load
// asks for without measuring the process. Outside a test nothing listens.
namespace MemoryMeter {

// Reports a request of `bytes`; free when no Scope is open.
void Request(uint64_t bytes);

// Counts the requests made while it lives (on this thread). Scopes nest;
// each sees the requests made during its own life.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    uint64_t Total() const { return FTotal; }
    uint64_t Largest() const { return FLargest; }

private:
    friend void Request(uint64_t bytes);
    Scope* FOuter;
    uint64_t FTotal = 0;
    uint64_t FLargest = 0;
};

}  // namespace MemoryMeter
