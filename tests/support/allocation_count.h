// The number of blocks that operator new has handed out and that were not
// deleted yet, in a test program built with allocation_count.cpp. Unlike the
// malloc heap's own figures it does not move with what the allocator keeps
// cached or for its bookkeeping, so equal counts mean nothing was kept.
#pragma once

namespace skarvel::test {

long LiveAllocations();

}  // namespace skarvel::test
