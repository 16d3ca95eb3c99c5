// The server information as the list jobs read it: the first list of a type
// with its address and update time. The first line of an input is the list
// type asked for, the rest the server information.
#include <cstdint>
#include <string>
#include <string_view>

#include "contentlink/base/ContentLists.h"
#include "contentlink/jobs/Jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string type(input.substr(0, line == std::string_view::npos ? 0 : line));
  const std::string information(line == std::string_view::npos ? input : input.substr(line + 1));
  static contentlink::CInitialize job;
  std::string url;
  int64_t time = 0;
  job.GetServerInfomation(information, type, url, time);
  contentlink::ParseUpdateTime(type);
  return 0;
}
