// Every global operator new of the simulator binary counts here. A battle runs on one thread, so
// relaxed counters are exact for it.
#include "alloc_counter.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Both totals only grow, since frees are not counted. A caller measures a span by subtracting two
// readings.
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_bytes{0};

// The call-stack table of TraceAllocations: fixed storage, so recording allocates nothing.
constexpr int kDepth = 10;
constexpr size_t kSites = 4096;
// One distinct call stack and how often it allocated. A count of 0 marks a free slot, and slots
// are never released.
struct Site {
  uint64_t hash = 0;
  uint64_t count = 0;
  int depth = 0;
  void* frames[kDepth] = {};
};
std::array<Site, kSites> g_sites;
bool g_tracing = false;
// Stops recursion: if backtrace itself allocates, the nested operator new comes back into Record
// and must return at once.
thread_local bool t_inTrace = false;

// Hashes the call stack and counts it in an open-addressed table with linear probing. The search
// starts at h % kSites and ends at the first free slot or the slot with the same hash. Stacks are
// told apart by hash alone. Once all 4096 slots hold other stacks, a new stack is dropped without
// a count.
void Record() {
  if (!g_tracing || t_inTrace) return;
  t_inTrace = true;
  void* frames[kDepth + 2];
  const int n = backtrace(frames, kDepth + 2);
  uint64_t h = 1469598103934665603ULL;
  // Starts at 2 to leave out the innermost frames, which otherwise would be this counting code;
  // the two extra entries in frames make room for them.
  for (int i = 2; i < n; ++i) h = (h ^ reinterpret_cast<uintptr_t>(frames[i])) * 1099511628211ULL;
  for (size_t probe = 0; probe < kSites; ++probe) {
    Site& s = g_sites[(h + probe) % kSites];
    if (s.count == 0) {
      s.hash = h;
      s.depth = std::max(0, n - 2);
      std::memcpy(s.frames, frames + 2, sizeof(void*) * static_cast<size_t>(s.depth));
    }
    if (s.hash == h) {
      ++s.count;
      break;
    }
  }
  t_inTrace = false;
}

void* Allocate(std::size_t n) {
  Record();
  g_count.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(n, std::memory_order_relaxed);
  // operator new must return a usable pointer even for size 0, while malloc(0) may return null,
  // which would look like a failure.
  return std::malloc(n ? n : 1);
}
void* AllocateAligned(std::size_t n, std::align_val_t al) {
  Record();
  g_count.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(n, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(al);
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: n = 100 with a = 64 gives
  // 163 / 64 * 64 = 128. The byte total still takes the 100 requested.
  const std::size_t size = (n + a - 1) / a * a;
  return std::aligned_alloc(a, size ? size : a);
}
}  // namespace

namespace sim {
AllocCount Allocations() {
  return {g_count.load(std::memory_order_relaxed), g_bytes.load(std::memory_order_relaxed)};
}

// Switching on does not clear the table, so the counts of several traced spans add up.
void TraceAllocations(bool on) {
  if (on) {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder before the first traced allocation
  }
  g_tracing = on;
}

void DumpAllocationSites(int fd, int top) {
  const bool was = g_tracing;
  // Recording is off while the table is read, so nothing done here can change the counts being
  // sorted; the earlier state is restored at the end.
  g_tracing = false;
  std::array<const Site*, kSites> order{};
  size_t used = 0;
  for (const Site& s : g_sites)
    if (s.count) order[used++] = &s;
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(used),
            [](const Site* a, const Site* b) { return a->count > b->count; });
  for (size_t i = 0; i < used && i < static_cast<size_t>(top); ++i) {
    char line[64];
    const int len = std::snprintf(line, sizeof line, "--- %llu allocations\n", static_cast<unsigned long long>(order[i]->count));
    // Writes straight to the descriptor, as backtrace_symbols_fd does, so each heading stays in
    // front of its stack with no stdio buffer in between.
    if (len > 0 && ::write(fd, line, static_cast<size_t>(len)) < 0) break;
    backtrace_symbols_fd(const_cast<void* const*>(order[i]->frames), order[i]->depth, fd);
  }
  g_tracing = was;
}

}  // namespace sim

// The throwing forms turn a null from the allocator into bad_alloc; the nothrow forms pass the
// null on.
void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t al) {
  if (void* p = AllocateAligned(n, al)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t al) {
  if (void* p = AllocateAligned(n, al)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept { return AllocateAligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept { return AllocateAligned(n, al); }

// Every form of delete can end in free, because malloc and aligned_alloc memory are both released
// that way. A new allocation path must keep to this.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
