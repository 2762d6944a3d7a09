#pragma once
// Timed routines on C++20 coroutines. A routine belongs to a component, waits with co_await on
// the awaitables below, and is resumed by the main loop between Update and LateUpdate. It stops
// when its host is deactivated or destroyed, or through its handle.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

enum class WaitKind { None, Frame, GameTime, RealTime, Condition };

struct WaitState {
  WaitKind kind = WaitKind::None;
  int64_t frame = 0;    // frame count when the wait began
  float until = 0.f;    // game or real time to reach
  std::function<bool()> condition;
};

class Routine {
 public:
  struct promise_type {
    promise_type* root = this;
    std::coroutine_handle<promise_type> parent;  // awaiting routine, for nested routines
    std::coroutine_handle<promise_type> leaf;    // innermost running routine (root only)
    WaitState wait;                              // root only

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto& p = h.promise();
        if (p.parent) {
          p.root->leaf = p.parent;
          return p.parent;
        }
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    // Frames are recycled by size: a battle starts routines every frame (shots, muzzle flashes).
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : m_handle(h) {}
  Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (m_handle) m_handle.destroy();
      m_handle = std::exchange(o.m_handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (m_handle) m_handle.destroy();
  }

  Handle release() { return std::exchange(m_handle, {}); }
  bool valid() const { return static_cast<bool>(m_handle); }

  // co_await of another routine runs it to completion inside this one.
  bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
  std::coroutine_handle<> await_suspend(Handle outer) noexcept {
    auto& inner = m_handle.promise();
    inner.parent = outer;
    inner.root = outer.promise().root;
    inner.root->leaf = m_handle;
    return m_handle;
  }
  void await_resume() const noexcept {}

 private:
  Handle m_handle;
};

// Wait awaitables: each records its condition on the root routine and suspends.
struct WaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};

struct NextFrame : WaitBase {
  void await_suspend(Routine::Handle h) const;
};

struct WaitForSeconds : WaitBase {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  void await_suspend(Routine::Handle h) const;
};

struct WaitForSecondsRealtime : WaitBase {
  float seconds;
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  void await_suspend(Routine::Handle h) const;
};

// g++ 12 destroys a lambda written inside a co_await expression twice, so a wait condition may
// only capture what needs no destructor: references, pointers, plain values. Captures such as a
// shared_ptr are refused at compile time; keep the owner in a local and capture a pointer.
template <typename F>
inline constexpr bool kSafeWaitCondition = std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

struct WaitUntil : WaitBase {
  std::function<bool()> condition;
  template <typename F>
  explicit WaitUntil(F&& c) : condition(std::forward<F>(c)) {
    static_assert(kSafeWaitCondition<F>, "wait conditions capture by reference or pointer only");
  }
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) const;
};

struct WaitWhile : WaitBase {
  std::function<bool()> condition;
  template <typename F>
  explicit WaitWhile(F&& c) : condition(std::forward<F>(c)) {
    static_assert(kSafeWaitCondition<F>, "wait conditions capture by reference or pointer only");
  }
  bool await_ready() const { return !condition(); }
  void await_suspend(Routine::Handle h) const;
};

// Identifies one started routine; a default handle is "none".
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace engine
