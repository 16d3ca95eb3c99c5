// A print SDK library with only a few exports, for the Node tests of the
// add-on's own answers: initSdk fails for the configuration "fail";
// startDiscovery answers the entries of its text, split at commas;
// rendering answers its three texts joined with "|".
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
char* copy(const std::string& s) {
  char* out = static_cast<char*>(std::calloc(s.size() + 1, 1));
  std::memcpy(out, s.data(), s.size());
  return out;
}
}  // namespace

STUB_EXPORT bool initSdk(const char* config) { return std::strcmp(config, "fail") != 0; }
STUB_EXPORT bool termSDK() { return true; }
STUB_EXPORT void freeReturnValue(void* block) { std::free(block); }

STUB_EXPORT char* rendering(const char* a, const char* b, const char* c) {
  return copy(std::string(a) + "|" + b + "|" + c);
}

STUB_EXPORT char** startDiscovery(const char* text, int* count) {
  std::vector<std::string> entries;
  for (std::string rest = text; !rest.empty();) {
    const size_t comma = rest.find(',');
    entries.push_back(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  *count = static_cast<int>(entries.size());
  if (entries.empty()) return nullptr;
  size_t total = entries.size() * sizeof(char*);
  for (const auto& e : entries) total += e.size() + 1;
  auto* block = static_cast<char*>(std::malloc(total));
  char** table = reinterpret_cast<char**>(block);
  char* next = block + entries.size() * sizeof(char*);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(next, entries[i].c_str(), entries[i].size() + 1);
    table[i] = next;
    next += entries[i].size() + 1;
  }
  return table;
}
