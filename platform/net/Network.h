#pragma once
// Network awareness: whether the machine has a way out at all.
namespace platform::net {

// True when an interface other than loopback is up and running.
bool isNetworkAlive();

// For tests: isNetworkAlive answers `alive` within the scope.
class ScopedNetworkState {
 public:
  explicit ScopedNetworkState(bool alive);
  ~ScopedNetworkState();
  ScopedNetworkState(const ScopedNetworkState&) = delete;
  ScopedNetworkState& operator=(const ScopedNetworkState&) = delete;

 private:
  int previous_;
};

}  // namespace platform::net
