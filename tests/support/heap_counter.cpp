// Counts the bytes and blocks held through operator new, for tests of how much
// memory a unit keeps, and makes it fail on demand. It replaces the global
// operator new and delete in the programs that ask for either (and only there:
// the linker takes this file in for LiveHeapBytes, LiveAllocations and
// FailingAllocations alone).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "support/test_support.h"

namespace {

std::atomic<size_t> g_liveBytes{0};
std::atomic<long> g_liveBlocks{0};
// How many more allocations succeed while a FailingAllocations lives; -1 while none does.
std::atomic<long> g_allocationsLeft{-1};
std::atomic<bool> g_allocationFailed{false};

// Every block starts with its size, padded to keep the caller's alignment.
constexpr size_t kHeader = alignof(std::max_align_t);

}  // namespace

void* operator new(size_t size) {
    if (g_allocationsLeft >= 0 && g_allocationsLeft-- == 0) {
        g_allocationsLeft = 0;
        g_allocationFailed = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    g_liveBytes += size;
    ++g_liveBlocks;
    return static_cast<char*>(block) + kHeader;
}

void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - kHeader;
    g_liveBytes -= *static_cast<size_t*>(block);
    --g_liveBlocks;
    std::free(block);
}

void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }

namespace skarvel::test {

size_t LiveHeapBytes() { return g_liveBytes; }

long LiveAllocations() { return g_liveBlocks; }

FailingAllocations::FailingAllocations(long allowed) {
    g_allocationFailed = false;
    g_allocationsLeft = allowed;
}

FailingAllocations::~FailingAllocations() { g_allocationsLeft = -1; }

bool FailingAllocations::Failed() const { return g_allocationFailed; }

}  // namespace skarvel::test
