#pragma once
// Base of the plain manager objects that live from first use to the end of the process.
#include <memory>

template <typename T>
class Singleton {
 public:
  static T& instance() {
    auto& slot = Slot();
    if (!slot) slot.reset(new T());
    return *slot;
  }
  // Tests start each case from a fresh manager; the game never calls this.
  static void ResetInstance() { Slot().reset(); }

 protected:
  Singleton() = default;

 private:
  static std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> s_instance;
    return s_instance;
  }
};
