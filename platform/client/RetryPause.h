#pragma once
// The pause between two attempts of a request, and the seam through which
// tests replace such a process-wide function for the scope of one object.
#include <cstdint>
#include <functional>
#include <utility>

namespace platform::client {

// Waits in short steps and ends early once `cancel` (may be empty) answers true.
void WaitOrCancel(int32_t milliseconds, const std::function<bool()>& cancel);

// `Slot` answers the one place of the function; the replacement holds while the object lives.
template <typename Function, Function& (*Slot)()>
class ScopedFunction {
 public:
  explicit ScopedFunction(Function replacement) : previous_(std::move(Slot())) { Slot() = std::move(replacement); }
  ~ScopedFunction() { Slot() = std::move(previous_); }
  ScopedFunction(const ScopedFunction&) = delete;
  ScopedFunction& operator=(const ScopedFunction&) = delete;

 private:
  Function previous_;
};

}  // namespace platform::client
