#pragma once
// The tools' common answer to --help: the usage on standard output, exit 0. A "--help"
// anywhere on the line asks for it, so no tool ever takes it for a path or a value.
#include <cstdio>
#include <cstring>

namespace platform::cli {

inline bool askedForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

}  // namespace platform::cli
