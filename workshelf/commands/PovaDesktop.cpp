/*
 * Runs script commands by name. execute walks the command table, takes the mutex that the matching
 * entry asks for and calls the handler through its member pointer. Lookup and handler both run
 * inside runGuarded, so a handler that throws still gives the caller a text.
 */
#include "workshelf/commands/PovaDesktop.h"

#include <cstring>
#include <exception>
#include <mutex>

#include "workshelf/base/ErrorText.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/commands/CommandMutexes.h"

namespace orvane::workshelf {

std::mutex& worksMutex() {
  static std::mutex m;
  return m;
}

std::mutex& preferenceMutex() {
  static std::mutex m;
  return m;
}

PovaDesktop& PovaDesktop::getInstance() {
  static PovaDesktop instance;
  return instance;
}

std::string PovaDesktop::runGuarded(const std::function<std::string()>& command) {
  try {
    return command();
  } catch (const std::exception& e) {
    WS_LOG("PovaDesktop.cpp", 5, "PovaDesktop::exec failed. %s", e.what());
    return kUnexpectedExceptionText;
  } catch (...) {
    return kUnexpectedExceptionText;
  }
}

std::string PovaDesktop::execute(const std::string& methodName, const std::string& params) {
  return runGuarded([&]() -> std::string {
    WS_LOG("PovaDesktop.cpp", 2, "PovaDesktop::execute  : methodName : %s", methodName.c_str());
    for (const Command& c : commandTable()) {
      if (methodName != c.name) continue;
      // Declared outside the ifs so that the mutex stays held until the handler has returned. For
      // Lock::None it owns no mutex and its destructor does nothing.
      std::unique_lock<std::mutex> lock;
      if (c.lock == Lock::Works) lock = std::unique_lock(worksMutex());
      // The temporary lock is moved into the outer one, which keeps the mutex locked past this
      // statement.
      if (c.lock == Lock::Preferences) lock = std::unique_lock(preferenceMutex());
      return (this->*c.handler)(params);
    }
    return kNoSuchMethodText;
  });
}

void PovaDesktop::logArg(int line, const char* command, const std::string& params) {
  NativeLogger::getInstance().log("PovaDesktop.cpp", line, 2, "PovaDesktop::%s  : arg : %s", command,
                                  params.c_str());
}

}  // namespace orvane::workshelf
