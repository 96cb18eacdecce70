// Replaces the global operator new and delete of the program it is built into.
#include "support/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

long g_liveAllocations = 0;  // the tests that count are single-threaded

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    ++g_liveAllocations;
    return block;
}

void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    --g_liveAllocations;
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace skarvel::test {

long LiveAllocations() { return g_liveAllocations; }

}  // namespace skarvel::test
