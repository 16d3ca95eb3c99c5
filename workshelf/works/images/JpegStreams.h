#pragma once
// libjpeg's data source and destinations of the data manager: a source that
// descrambles while libjpeg reads, and destinations into a byte vector or an
// output stream, moving data in blocks of 1024 bytes. Also the error manager
// that ends an operation at its recovery point instead of exiting.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <vector>

#include <jpeglib.h>

namespace orvane::workshelf::jpeg {

inline constexpr size_t kStreamBlock = 1024;

// The recovery point is set by the caller with setjmp; error_exit jumps back
// to it. The code between the setjmp and the jump keeps only trivially
// destructible locals, so no destructor is ever skipped.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf* recovery;
};
// Installs the manager on an object's err field: quiet messages, jump on error.
jpeg_error_mgr* useErrorManager(ErrorManager& manager, std::jmp_buf* recovery);

// Allocated from the decompressor's permanent pool on first use.
void useDescramblingSource(j_decompress_ptr cinfo, std::istream* in);

// An installer puts a destination on a compressor for its target.
using DestinationInstaller = void (*)(j_compress_ptr cinfo, void* target);
// target: std::vector<uint8_t>*. A vector that cannot grow is libjpeg's
// out-of-memory error.
void useVectorDestination(j_compress_ptr cinfo, void* target);
// target: std::ostream*. A stream that fails is libjpeg's write error.
void useStreamDestination(j_compress_ptr cinfo, void* target);

}  // namespace orvane::workshelf::jpeg
