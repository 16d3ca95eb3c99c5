#pragma once
// The SDK's exception: an error-table code (or 1 for a JSON parse failure) and
// a message. `what` stays the standard default text; catchers read code and message.
#include <cstdint>
#include <exception>
#include <string>

namespace orvane::sdk::rendering::util {

class CKrelException : public std::exception {
 public:
  CKrelException(int32_t code, const char* message)
      : code_(code), message_(message != nullptr ? message : "") {}
  CKrelException(int32_t code, const std::string& message) : code_(code), message_(message) {}
  ~CKrelException() override = default;

  int32_t getCode() const { return code_; }
  std::string getMessage() const { return message_; }

 private:
  int32_t code_;
  std::string message_;
};

}  // namespace orvane::sdk::rendering::util
