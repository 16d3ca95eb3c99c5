#include "workshelf/commands/Exports.h"

#include "platform/exports/ExportFrame.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/connect/ConnectorCall.h"

using orvane::workshelf::PovaDesktop;
using platform::exports::answerCopy;
using platform::exports::argument;

// Nothing may leave a C function by exception; an answer that cannot be made
// is lost as when the copy cannot be allocated.
extern "C" char* initialize(const char* initJson) {
  return answerCopy([&] { return PovaDesktop::getInstance().initialize(argument(initJson)); });
}

extern "C" char* execute(const char* methodName, const char* params) {
  return answerCopy([&] { return PovaDesktop::getInstance().execute(argument(methodName), argument(params)); });
}

extern "C" char* term(const char*) {
  return answerCopy([] { return PovaDesktop::getInstance().terminate(); });
}

extern "C" void freeReturnValue(void* text) { platform::exports::freeAnswer(text); }

extern "C" void cancelNetworkWaits() {
  platform::exports::guarded(false, [] {
    orvane::workshelf::connect::ConnectorCall::stopAll();
    return true;
  });
}
