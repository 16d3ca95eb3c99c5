// pkcall LIB EXPORT [TEXT] [EXPORT [TEXT]] ...
// Loads libprintkit.so from LIB and calls the named exports in order, in one
// process, printing each answer on a line of its own.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cli/Help.h"
#include "platform/dynlib/Library.h"

namespace {

enum class Shape { TextToBool, NoneToBool, TextToText, NoneToText };

struct Export {
  const char* name;
  Shape shape;
};

constexpr Export kExports[] = {
    {"initSdk", Shape::TextToBool},       {"termSDK", Shape::NoneToBool},
    {"cleanUpGarbage", Shape::TextToText}, {"getVersion", Shape::NoneToText},
    {"setLanguage", Shape::TextToText},   {"getLanguage", Shape::NoneToText},
    {"saveSVG", Shape::TextToText},       {"getSavedSVGList", Shape::TextToText},
    {"loadSVG", Shape::TextToText},       {"deleteSavedSVG", Shape::TextToText},
};

const Export* findExport(const char* name) {
  for (const Export& e : kExports) {
    if (std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

bool takesText(Shape shape) { return shape == Shape::TextToBool || shape == Shape::TextToText; }

int usage(FILE* to = stderr) {
  std::fprintf(to, "usage: pkcall LIB EXPORT [TEXT] [EXPORT [TEXT]] ...\nexports:");
  for (const Export& e : kExports) std::fprintf(to, " %s%s", e.name, takesText(e.shape) ? "(TEXT)" : "");
  std::fprintf(to, "\n");
  return to == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  if (argc < 3) return usage();
  std::error_code ec;
  const std::string path = std::filesystem::absolute(argv[1], ec).string();
  platform::dynlib::Library library;
  if (ec || !library.open(path)) {
    std::fprintf(stderr, "pkcall: cannot load %s: %s\n", argv[1], library.error().c_str());
    return 1;
  }
  auto freeReturnValue = library.function<void (*)(void*)>("freeReturnValue");
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const Export* e = findExport(argv[i]);
    if (e == nullptr) {
      std::fprintf(stderr, "pkcall: unknown export %s\n", argv[i]);
      return usage();
    }
    const char* text = nullptr;
    if (takesText(e->shape)) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "pkcall: %s needs a text\n", e->name);
        return 2;
      }
      text = argv[++i];
    }
    void* fn = library.symbol(e->name);
    if (fn == nullptr) {
      std::fprintf(stderr, "pkcall: %s has no export %s\n", argv[1], e->name);
      status = 1;
      continue;
    }
    switch (e->shape) {
      case Shape::TextToBool:
        std::printf("%s\n", reinterpret_cast<bool (*)(const char*)>(fn)(text) ? "true" : "false");
        break;
      case Shape::NoneToBool:
        std::printf("%s\n", reinterpret_cast<bool (*)()>(fn)() ? "true" : "false");
        break;
      case Shape::TextToText:
      case Shape::NoneToText: {
        char* answer = e->shape == Shape::TextToText
                           ? reinterpret_cast<char* (*)(const char*)>(fn)(text)
                           : reinterpret_cast<char* (*)()>(fn)();
        std::printf("%s\n", answer != nullptr ? answer : "(null)");
        if (answer != nullptr && freeReturnValue != nullptr) freeReturnValue(answer);
        break;
      }
    }
    std::fflush(stdout);
  }
  return status;
}
