#pragma once
// Heap allocations of this process, counted by the simulator's own global operator new.
#include <cstdint>

namespace sim {

struct AllocCount {
  uint64_t count = 0;
  uint64_t bytes = 0;
};

AllocCount Allocations();

// While on, every allocation also records its call stack; the most frequent stacks are written out
// by DumpAllocationSites (symbol names need the binary's dynamic symbols, which it exports).
void TraceAllocations(bool on);
void DumpAllocationSites(int fd, int top);

}  // namespace sim
