#pragma once
// The one owner of the SDK's process-wide state. Each room keeps its part of
// it here, as a type of its own, instead of at file scope. A part is made on
// first use and ends where a local static made at that moment would: at the
// process's end or when the library is unloaded, before whatever was made
// before it (another part, or a library's static it calls on) and after what
// was made after it. What talks to a printer, a driver or a thread is ended
// by the SDK's termination, never by a part's end.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace orvane::sdk::rendering::state {

class SdkState {
 public:
  // The owner of this library's state (the only object of printkit with
  // static storage besides constants).
  static SdkState& process();

  // The part of type `Part`, made with its default constructor on first use.
  // A part's constructor may reach other parts; a part whose constructor is
  // private names SdkState its friend.
  template <typename Part>
  Part& part() {
    std::lock_guard guard(mutex_);
    for (const Entry& entry : parts_)
      if (entry.type == typeid(Part)) return *static_cast<Part*>(entry.object.get());
    Owned object(new Part(), [](void* p) { delete static_cast<Part*>(p); });
    Part& made = *static_cast<Part*>(object.get());
    parts_.push_back({typeid(Part), std::move(object)});
    // Registered in this library, so it also runs when the library is unloaded.
    std::atexit([] { process().end(typeid(Part)); });
    return made;
  }

  SdkState(const SdkState&) = delete;
  SdkState& operator=(const SdkState&) = delete;

 private:
  SdkState() = default;
  ~SdkState();
  void end(std::type_index type);

  using Owned = std::unique_ptr<void, void (*)(void*)>;
  struct Entry {
    std::type_index type;
    Owned object;
  };
  // Recursive: a part made under it may make the parts it needs.
  std::recursive_mutex mutex_;
  std::vector<Entry> parts_;
};

}  // namespace orvane::sdk::rendering::state
