#include "workshelf/commands/Exports.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "workshelf/commands/PovaDesktop.h"

using orvane::workshelf::PovaDesktop;

namespace {

char* resultText(const std::string& answer) {
  char* text = static_cast<char*>(std::calloc(answer.size() + 1, 1));
  if (text) std::memcpy(text, answer.data(), answer.size());
  return text;
}

std::string owned(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

// Nothing may leave a C function by exception; an answer that cannot be made
// is lost as when the copy cannot be allocated.
extern "C" char* initialize(const char* initJson) {
  try {
    return resultText(PovaDesktop::getInstance().initialize(owned(initJson)));
  } catch (...) {
    return nullptr;
  }
}

extern "C" char* execute(const char* methodName, const char* params) {
  try {
    return resultText(PovaDesktop::getInstance().execute(owned(methodName), owned(params)));
  } catch (...) {
    return nullptr;
  }
}

extern "C" char* term(const char*) {
  try {
    return resultText(PovaDesktop::getInstance().terminate());
  } catch (...) {
    return nullptr;
  }
}

extern "C" void freeReturnValue(void* text) { std::free(text); }
