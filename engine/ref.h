#pragma once
// Handles to engine objects. A handle reads as empty once its target has been destroyed, so game
// code can keep one across frames and test it the way it tests for "none".
#include <cstddef>
#include <memory>

namespace engine {

struct LifeToken {
  bool alive = true;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : m_ptr(p) {
    if (p) m_life = p->lifeToken();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : m_ptr(o.get()) {
    if (m_ptr) m_life = m_ptr->lifeToken();
  }

  T* get() const { return m_life && m_life->alive ? m_ptr : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    m_ptr = nullptr;
    m_life.reset();
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  T* m_ptr = nullptr;
  std::shared_ptr<LifeToken> m_life;
};

}  // namespace engine
