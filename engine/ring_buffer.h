/*
 * Live items occupy slots of one vector, found through a head index and a count: logical index i
 * lives in slot (head + i) modulo the block size. Pushing writes just past the last live slot and
 * popping moves the head, so neither shifts items. Indexing and the iterators share that mapping
 * and run from oldest to newest.
 */
#pragma once
// A first-in first-out queue in one block that only grows (doubling) and is reused as it wraps:
// once it reached its peak, pushing and popping allocate nothing (a deque takes a new block every
// few hundred bytes pushed).
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace engine {

template <typename T>
class RingBuffer {
 public:
  bool empty() const { return m_size == 0; }
  size_t size() const { return m_size; }
  size_t capacity() const { return m_items.size(); }
  void clear() {
    m_head = 0;
    m_size = 0;
  }
  void reserve(size_t n) {
    if (n > m_items.size()) Regrow(n);
  }
  void push_back(const T& v) {
    if (m_size == m_items.size()) Regrow(m_items.empty() ? 8 : m_items.size() * 2);
    // With 8 slots, head 6 and 3 items, the new item lands in slot (6 + 3) % 8 = 1.
    m_items[(m_head + m_size) % m_items.size()] = v;
    ++m_size;
  }
  // The queue must not be empty, or the unsigned count wraps. The popped value stays in its slot,
  // with whatever it holds, until a later push overwrites it.
  void pop_front() {
    m_head = (m_head + 1) % m_items.size();
    --m_size;
  }
  T& front() { return m_items[m_head]; }
  T& back() { return (*this)[m_size - 1]; }
  const T& front() const { return m_items[m_head]; }
  T& operator[](size_t i) { return m_items[(m_head + i) % m_items.size()]; }
  const T& operator[](size_t i) const { return m_items[(m_head + i) % m_items.size()]; }

  template <typename Ring, typename Ref>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::remove_reference_t<Ref>*;
    using reference = Ref;
    Iter() = default;
    Iter(Ring* r, size_t i) : m_r(r), m_i(i) {}
    Ref operator*() const { return (*m_r)[m_i]; }
    auto* operator->() const { return &(*m_r)[m_i]; }
    Iter& operator++() {
      ++m_i;
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++m_i;
      return old;
    }
    // Compares positions only, so both iterators must come from the same ring.
    bool operator==(const Iter& o) const { return m_i == o.m_i; }
    bool operator!=(const Iter& o) const { return m_i != o.m_i; }

   private:
    Ring* m_r = nullptr;
    size_t m_i = 0;
  };
  using iterator = Iter<RingBuffer, T&>;
  using const_iterator = Iter<const RingBuffer, const T&>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, m_size}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, m_size}; }

 private:
  // Copies in logical order, which unwraps the queue so the head can restart at 0. The capacity
  // must be at least the current count.
  void Regrow(size_t capacity) {
    std::vector<T> next(capacity);
    for (size_t i = 0; i < m_size; ++i) next[i] = (*this)[i];
    m_items.swap(next);
    m_head = 0;
  }
  std::vector<T> m_items;
  size_t m_head = 0;
  size_t m_size = 0;
};

}  // namespace engine
