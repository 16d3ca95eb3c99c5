// pkcall LIB EXPORT [TEXT...] [EXPORT [TEXT...]] ...
// Loads libprintkit.so from LIB and calls the named exports in order, in one
// process, printing each answer on a line of its own (each text of a
// discovery's answer on a line of its own). The requests that wait for the
// SDK's first clean-up after initSdk are asked again while it runs. "{id}" in a
// text stands for the id of the print image the latest createImage answered, so
// one run can make an image and correct it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/cli/Help.h"
#include "platform/dynlib/Library.h"

namespace {

// Names the texts an export takes and what it returns. The shape picks the function pointer type
// that main calls through, so a shape that differs from the library's real signature is undefined
// behaviour that no compiler reports.
enum class Shape { TextToBool, NoneToBool, TextToText, NoneToText, TextToTexts, ThreeTextsToText };

struct Export {
  const char* name;
  Shape shape;
};

// Only names listed here can be called, and usage prints them in this order. A new export needs
// its shape here, and also an entry in kWaitingExports if it refuses to work during the first
// clean-up.
constexpr Export kExports[] = {
    {"initSdk", Shape::TextToBool},       {"termSDK", Shape::NoneToBool},
    {"cleanUpGarbage", Shape::TextToText}, {"getVersion", Shape::NoneToText},
    {"setLanguage", Shape::TextToText},   {"getLanguage", Shape::NoneToText},
    {"startDiscovery", Shape::TextToTexts}, {"stopDiscovery", Shape::NoneToText},
    {"startDiscoveryVirtualPrinterKwix", Shape::TextToTexts},
    {"stopDiscoveryVirtualPrinterKwix", Shape::NoneToText},
    {"addPrinter", Shape::TextToText},    {"removePrinter", Shape::TextToText},
    {"getRegisteredPrinterList", Shape::NoneToText}, {"getRegisteredPrinterNumber", Shape::NoneToText},
    {"setDefaultPrinter", Shape::TextToText}, {"getDefaultPrinter", Shape::NoneToText},
    {"setPrinterName", Shape::TextToText}, {"getPrinterName", Shape::TextToText},
    {"getCapability", Shape::TextToText}, {"getVirtualCapability", Shape::TextToText},
    {"getAvailableSettingsList", Shape::TextToText},
    {"getShrinkImages", Shape::TextToText}, {"rendering", Shape::ThreeTextsToText},
    {"saveSVG", Shape::TextToText},       {"getSavedSVGList", Shape::TextToText},
    {"loadSVG", Shape::TextToText},       {"deleteSavedSVG", Shape::TextToText},
    {"setCurrentImgSettings", Shape::TextToText},
    {"getCurrentImgSettings", Shape::TextToText},
    {"setCurrentImgSettings2Default", Shape::TextToText},
    {"setCurrentDocSettings", Shape::TextToText},
    {"getCurrentDocSettings", Shape::TextToText},
    {"setCurrentDocSettings2Default", Shape::TextToText},
    {"getPrintableAreaForRollFit", Shape::TextToText},
    {"getRollWidthList", Shape::TextToText},
    {"getInternalInfo", Shape::TextToText},
    {"getDriverVersion", Shape::TextToText},
    {"getPrinterStatus", Shape::TextToText},
    {"getIpAddress", Shape::TextToText},
    {"getMacAddress", Shape::TextToText},
    {"createImgJob", Shape::TextToText},  {"createDocJob", Shape::TextToText},
    {"executePrint", Shape::TextToText},  {"checkJobStatus", Shape::TextToText},
    {"cancelPrint", Shape::TextToText},   {"destroyJob", Shape::TextToText},
    {"createImage", Shape::TextToText},   {"imageProcessingExecNormal", Shape::TextToText},
    {"imageProcessingExecFinal", Shape::TextToText}, {"setSepiaTransParam", Shape::TextToText},
    {"setArtFilterParam", Shape::TextToText}, {"getArtFilterParam", Shape::TextToText},
    {"setAutoRedeyeRemovalParam", Shape::TextToText}, {"getAutoRedeyeRemovalParam", Shape::TextToText},
    {"setAutoImageFixParam", Shape::TextToText}, {"getAutoImageFixParam", Shape::TextToText},
};

// The exports that answer the init error until the first clean-up after
// initSdk has ended (it runs in the background, briefly on a fresh folder).
constexpr const char* kWaitingExports[] = {"createImage", "imageProcessingExecNormal", "imageProcessingExecFinal",
                                           "setArtFilterParam", "getArtFilterParam",
                                           "setAutoRedeyeRemovalParam", "getAutoRedeyeRemovalParam",
                                           "setAutoImageFixParam", "getAutoImageFixParam"};
// Compared as a whole string, so an answer with other spacing, member order or wording is taken as
// final and not asked again.
constexpr char kInitError[] = R"({"code":2001,"message":"Init error","result":"false"})";

bool waitsForCleanUp(const char* name) {
  for (const char* e : kWaitingExports)
    if (std::strcmp(e, name) == 0) return true;
  return false;
}

// Names match exactly, including case. The result points into the static table, so it stays valid
// and is never freed; null means an unknown name.
const Export* findExport(const char* name) {
  for (const Export& e : kExports) {
    if (std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

// Both the argument parsing in main and the usage text rely on this count, and it must not exceed
// 3, the size of main's text arrays and the last index of usage's kTexts.
int textCount(Shape shape) {
  if (shape == Shape::ThreeTextsToText) return 3;
  return shape == Shape::TextToBool || shape == Shape::TextToText || shape == Shape::TextToTexts ? 1 : 0;
}

// The text with every "{id}" replaced by `id`.
std::string withId(std::string text, const std::string& id) {
  // The search goes on behind the inserted id, so an id that itself contained "{id}" would not be
  // expanded again and the loop still ends. While no image has been made the id is empty and the
  // placeholder simply disappears.
  for (size_t at = text.find("{id}"); at != std::string::npos; at = text.find("{id}", at + id.size()))
    text.replace(at, 4, id);
  return text;
}

// The value of "id" in a createImage answer, or "".
std::string idOf(const char* answer) {
  // Matches only the compact form without a space after the colon. For {"id":"42"} the key is
  // found at 1 and is 6 long, the closing quote is at 9, and so 9 - 1 - 6 = 2 characters are taken
  // from position 7.
  static const std::string key = "\"id\":\"";
  const std::string text = answer != nullptr ? answer : "";
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t end = text.find('"', at + key.size());
  return end == std::string::npos ? "" : text.substr(at + key.size(), end - at - key.size());
}

// Returns the exit code for main to pass on: 0 when help was asked for on standard output, 2 when
// the command line was wrong.
int usage(FILE* to = stderr, const std::string& what = "") {
  if (!what.empty()) std::fprintf(to, "pkcall: %s\n", what.c_str());
  std::fprintf(to, "usage: pkcall LIB EXPORT [TEXT...] [EXPORT [TEXT...]] ...\n"
                   "\"{id}\" in a TEXT stands for the id the latest createImage answered\nexports:");
  static const char* const kTexts[] = {"", "(TEXT)", "(TEXT TEXT)", "(TEXT TEXT TEXT)"};
  for (const Export& e : kExports) std::fprintf(to, " %s%s", e.name, kTexts[textCount(e.shape)]);
  std::fprintf(to, "\n");
  return to == stderr ? 2 : 0;
}

}  // namespace

// Exit codes: 2 for a wrong command line, 1 when the library does not load or lacks a named
// export, otherwise 0. An export that answers false or an error text does not change the code; the
// caller has to read the printed answer.
int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  if (argc < 3) return usage(stderr, "LIB and an EXPORT are needed");
  std::error_code ec;
  // Made absolute so that a bare file name means the file in the current folder, not one the
  // loader finds on its own search path.
  const std::string path = std::filesystem::absolute(argv[1], ec).string();
  platform::dynlib::Library library;
  if (ec || !library.open(path)) {
    std::fprintf(stderr, "pkcall: cannot load %s: %s\n", argv[1], library.error().c_str());
    return 1;
  }
  // May be null when the library does not export it; each use checks for that, and the answers are
  // then left unfreed.
  auto freeReturnValue = library.function<void (*)(void*)>("freeReturnValue");
  int status = 0;
  bool started = false;  // an initSdk of this run answered true
  std::string lastId;    // of the latest print image createImage made
  for (int i = 2; i < argc; ++i) {
    // The command line is checked as it is worked through, so the exports before an unknown name
    // have already run. A surplus text also ends up here, taken for an export name.
    const Export* e = findExport(argv[i]);
    if (e == nullptr) {
      return usage(stderr, std::string("unknown export ") + argv[i]);
    }
    const char* texts[3] = {nullptr, nullptr, nullptr};
    const int count = textCount(e->shape);
    // With argc = 4 and i = 3, an export with one text gives 4 >= 4 and is refused, while one
    // without texts gives 3 >= 4 and goes ahead.
    if (i + count >= argc) {
      std::fprintf(stderr, "pkcall: %s needs %d text(s)\n", e->name, count);
      return 2;
    }
    // Owns the expanded texts that `texts` points into, so it has to outlive each call made in
    // this round, the repeated ones included.
    std::string given[3];
    for (int t = 0; t < count; ++t) {
      // Moves i past the texts as they are taken, so the loop's own step lands on the next export
      // name, even when the export turns out to be absent and is skipped below.
      given[t] = withId(argv[++i], lastId);
      texts[t] = given[t].c_str();
    }
    const char* text = texts[0];
    void* fn = library.symbol(e->name);
    if (fn == nullptr) {
      std::fprintf(stderr, "pkcall: %s has no export %s\n", argv[1], e->name);
      status = 1;
      continue;
    }
    switch (e->shape) {
      case Shape::TextToBool: {
        const bool answer = reinterpret_cast<bool (*)(const char*)>(fn)(text);
        // Only a successful initSdk makes the later init errors worth waiting for; without one
        // they are printed at once. A later initSdk that fails switches the waiting off again.
        if (std::strcmp(e->name, "initSdk") == 0) started = answer;
        std::printf("%s\n", answer ? "true" : "false");
        break;
      }
      case Shape::NoneToBool:
        std::printf("%s\n", reinterpret_cast<bool (*)()>(fn)() ? "true" : "false");
        break;
      case Shape::TextToText:
      case Shape::NoneToText:
      case Shape::ThreeTextsToText: {
        // Kept as a lambda so that the same request, with the same texts, can be repeated in the
        // waiting loop.
        auto ask = [&] {
          return e->shape == Shape::TextToText   ? reinterpret_cast<char* (*)(const char*)>(fn)(text)
                 : e->shape == Shape::NoneToText ? reinterpret_cast<char* (*)()>(fn)()
                                                 : reinterpret_cast<char* (*)(const char*, const char*, const char*)>(
                                                       fn)(texts[0], texts[1], texts[2]);
        };
        char* answer = ask();
        // At most about ten seconds; then the answer stands.
        for (int tries = 0; started && waitsForCleanUp(e->name) && answer != nullptr &&
                            std::strcmp(answer, kInitError) == 0 && tries < 1000;
             ++tries) {
          // Each refused answer is released before the next request replaces the pointer; the last
          // one is released after printing.
          if (freeReturnValue != nullptr) freeReturnValue(answer);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          answer = ask();
        }
        std::printf("%s\n", answer != nullptr ? answer : "(null)");
        // Has to run before the answer is freed, since idOf reads it. An answer without an id,
        // such as a failure, keeps the earlier id for later "{id}" texts.
        if (std::strcmp(e->name, "createImage") == 0 && !idOf(answer).empty()) lastId = idOf(answer);
        if (answer != nullptr && freeReturnValue != nullptr) freeReturnValue(answer);
        break;
      }
      case Shape::TextToTexts: {
        // Filled in by the export, and separate from the outer `count`, which holds the number of
        // texts.
        int count = 0;
        char** block = reinterpret_cast<char** (*)(const char*, int*)>(fn)(text, &count);
        // An empty result prints nothing, while a null block prints "(null)", so the two can be
        // told apart in the output.
        for (int n = 0; block != nullptr && n < count; ++n) std::printf("%s\n", block[n]);
        if (block == nullptr) std::printf("(null)\n");
        // One call hands back the whole block; the strings in it are not released one by one.
        if (block != nullptr && freeReturnValue != nullptr) freeReturnValue(block);
        break;
      }
    }
    // Pushes the answer out before the next export runs, so it is not held back or lost if that
    // call blocks or crashes.
    std::fflush(stdout);
  }
  return status;
}
