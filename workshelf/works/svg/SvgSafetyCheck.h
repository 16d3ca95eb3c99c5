#pragma once
// The safety check of SVG pages that the script interface will show: a linear
// scan of the markup for what would hold the parser (SvgPageLimits), then one
// scan with libxml2's streaming text reader, refusing scripts, event handlers,
// embedded documents, script URLs and references to anything but images.
#include <cstddef>
#include <cstdint>
#include <string>

struct _xmlTextReader;

namespace orvane::workshelf::svg {

struct SvgCheckResult {
  int32_t code = 0;   // 0 when the file passes
  int32_t line = -1;  // where the failure was found; -1 when not known
};

// True when the file passes; sets the result in every case. Only a regular
// file of at most kSvgMaxPageBytes is read; a path is never taken for an
// address, and a compressed file is judged as the bytes it holds.
bool checkSvgFile(const std::string& path, SvgCheckResult& result);
// The same check over a text in memory (what the fuzzer drives).
bool checkSvgMemory(const char* data, size_t size, SvgCheckResult& result);

// The reader positioned on an element start / on an attribute. 0 or a code.
int checkSvgElement(_xmlTextReader* reader);
int checkSvgAttribute(_xmlTextReader* reader, const std::string& elementName);

}  // namespace orvane::workshelf::svg
