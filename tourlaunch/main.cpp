// Opens one guide document or address with the user's opener program and exits.
// It is started by a program outside the system and reports nothing: whatever
// happens, the exit code is 0.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli/Help.h"
#include "platform/process/DocumentOpener.h"

namespace {

const char* const kUsage =
    "usage: tourlaunch TARGET [/q]\n"
    "Opens TARGET (a document or an address) with the opener program of the layer's\n"
    "settings (\"opener\" in platform.json, else xdg-open) and exits with 0.\n"
    "A second argument \"/q\" opens nothing; so does any other count of arguments.\n"
    "A TARGET that begins with \"-\" is not opened.\n";

// The argument to open, or nullptr when the command line asks for nothing.
const char* targetOf(int argc, char** argv) {
  if (argc == 2) return argv[1];
  if (argc == 3 && std::strcmp(argv[2], "/q") != 0) return argv[1];
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const char* target = targetOf(argc, argv)) {
    std::string error;
    platform::process::openDocument(target, error);
  }
  return 0;
}
