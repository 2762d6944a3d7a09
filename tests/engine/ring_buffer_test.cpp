#include "engine/ring_buffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

using engine::RingBuffer;

// Against a deque through growth while wrapped round, pops to empty and clears.
TEST(RingBufferTest, BehavesAsAQueueThroughWrapsAndGrowth) {
  RingBuffer<int> ring;
  std::deque<int> ref;
  std::mt19937 rng(7);
  int next = 0;
  for (int step = 0; step < 5000; ++step) {
    const int r = static_cast<int>(rng() % 10);
    if (r < 6 || ref.empty()) {
      ring.push_back(next);
      ref.push_back(next++);
    } else if (r < 9) {
      ring.pop_front();
      ref.pop_front();
    } else if (step % 97 == 0) {
      ring.clear();
      ref.clear();
    }
    ASSERT_EQ(ring.size(), ref.size());
    if (ref.empty()) continue;
    ASSERT_EQ(ring.front(), ref.front());
    ASSERT_EQ(ring.back(), ref.back());
    std::vector<int> seen;
    for (int v : ring) seen.push_back(v);
    ASSERT_EQ(seen, std::vector<int>(ref.begin(), ref.end())) << step;
  }
  // Once grown, pushing and popping round and round keeps the block.
  const size_t capacity = ring.capacity();
  for (int i = 0; i < 10000; ++i) {
    ring.push_back(i);
    ring.pop_front();
  }
  EXPECT_EQ(ring.capacity(), capacity);
}
