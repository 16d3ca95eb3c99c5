/*
 * Plugs C++ streams and vectors into libjpeg through its callback tables. A caller sets up the
 * error manager first, then a source or a destination, and from there libjpeg drives the
 * callbacks: refill or skip on reading; init, empty and term on writing. State travels in structs
 * that begin with libjpeg's own struct, so each callback casts the library's pointer back to reach
 * it. Failures leave by a long jump, not by a return value or an exception.
 */
#include "workshelf/works/images/JpegStreams.h"

#include <jerror.h>

#include <new>

#include "workshelf/works/images/Descramble.h"

namespace orvane::workshelf::jpeg {
namespace {

void quietOutput(j_common_ptr) {}

// The cast works because err points at pub, the first member of ErrorManager. The function that
// called setjmp on the recovery buffer must still be active when this runs.
[[noreturn]] void jumpToRecovery(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(*manager->recovery, 1);
}

// pub must stay the first member, since the callbacks cast cinfo->src back to this type.
struct DescramblingSource {
  jpeg_source_mgr pub;
  std::istream* in;
  JOCTET* buffer;
  boolean startOfFile;
  int keyPosition;
};

void initSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<DescramblingSource*>(cinfo->src);
  // The key restarts here, so the stream must stand at the first byte of the scrambled file when
  // reading begins.
  src->keyPosition = 0;
  src->startOfFile = TRUE;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<DescramblingSource*>(cinfo->src);
  src->in->read(reinterpret_cast<char*>(src->buffer), kStreamBlock);
  const std::streamsize n = src->in->gcount();
  size_t count = 0;
  if (n > 0) {
    count = static_cast<size_t>(n);
    descrambleBytes(src->buffer, count, src->buffer, src->keyPosition);
    // Carries the key across blocks of any length, such as a short last one: from 0, a full block
    // of 1024 bytes leads to 2.
    src->keyPosition = static_cast<int>((src->keyPosition + count) % 7);
  } else {
    // An input without a single byte is an error and jumps away here; one that ends later only
    // raises a warning and goes on.
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A fake end of image lets libjpeg finish what it has.
    src->buffer[0] = 0xFF;
    // The marker is written in plain form, as this branch does not pass through descrambleBytes.
    src->buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = count;
  src->startOfFile = FALSE;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<DescramblingSource*>(cinfo->src);
  size_t left = static_cast<size_t>(count);
  // Skipped bytes are read and descrambled rather than sought over, which keeps the key position
  // right. With 500 bytes buffered and 3000 to skip, 2500, 1476 and then 452 remain after the
  // refills, and the pointer moves 452 into the third block. Past the end of the stream each
  // refill still yields the two marker bytes, so the loop ends.
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    fillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

void termSource(j_decompress_ptr) {}

struct Destination {
  jpeg_destination_mgr pub;
  void* target;
  JOCTET* buffer;
};

// The buffer comes from the image pool, which libjpeg frees when the image is finished or aborted,
// so each image needs a new one.
void initDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStreamBlock));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBlock;
}

// True when the vector took the bytes. Kept apart so that no C++ frame with
// live objects is left when the caller raises libjpeg's error.
bool appendToVector(std::vector<uint8_t>* out, const JOCTET* bytes, size_t count) noexcept {
  // An exception must not unwind through libjpeg's C frames, so both ways a vector can fail to
  // grow become a plain false.
  try {
    out->insert(out->end(), bytes, bytes + count);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

boolean emptyVectorBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // libjpeg calls this when the buffer is full, so the whole block is taken without looking at
  // free_in_buffer.
  if (!appendToVector(static_cast<std::vector<uint8_t>*>(dest->target), dest->buffer, kStreamBlock)) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  }
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBlock;
  return TRUE;
}

void termVectorDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // Only the filled part of the last block belongs to the image: with 300 bytes free, 724 are
  // appended.
  const size_t used = kStreamBlock - dest->pub.free_in_buffer;
  if (!appendToVector(static_cast<std::vector<uint8_t>*>(dest->target), dest->buffer, used)) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  }
}

bool writeToStream(std::ostream* out, const JOCTET* bytes, size_t count, bool flush) {
  out->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  // The flush makes a failure of bytes still held in the stream's buffer show before the image
  // counts as written.
  if (flush && out->good()) out->flush();
  return out->good();
}

boolean emptyStreamBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  if (!writeToStream(static_cast<std::ostream*>(dest->target), dest->buffer, kStreamBlock, false)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBlock;
  return TRUE;
}

void termStreamDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  const size_t used = kStreamBlock - dest->pub.free_in_buffer;
  if (!writeToStream(static_cast<std::ostream*>(dest->target), dest->buffer, used, true)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

Destination* installDestination(j_compress_ptr cinfo, void* target) {
  // The struct lives in the permanent pool and is reused for later images on the same compressor.
  // Vector and stream targets share its type, so switching between them is possible, but a
  // destination of another type must not already be installed.
  if (cinfo->dest == nullptr) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Destination)));
  }
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->target = target;
  dest->buffer = nullptr;
  dest->pub.init_destination = initDestination;
  return dest;
}

}  // namespace

jpeg_error_mgr* useErrorManager(ErrorManager& manager, std::jmp_buf* recovery) {
  // The standard setup fills the whole table, so it has to come before the two overrides. The
  // caller puts the returned pointer into the object's err field and keeps the manager alive as
  // long as that object uses it.
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = jumpToRecovery;
  manager.pub.output_message = quietOutput;
  manager.recovery = recovery;
  return &manager.pub;
}

void useDescramblingSource(j_decompress_ptr cinfo, std::istream* in) {
  if (cinfo->src == nullptr) {
    auto* src = static_cast<DescramblingSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DescramblingSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBlock));
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<DescramblingSource*>(cinfo->src);
  // Only the pointer is stored, so the stream must outlive the decompression.
  src->in = in;
  src->pub.init_source = initSource;
  src->pub.fill_input_buffer = fillInputBuffer;
  src->pub.skip_input_data = skipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = termSource;
  // An empty buffer makes libjpeg call fillInputBuffer for its first byte, and drops leftovers
  // when the source is reused for another stream.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
}

// The target arrives untyped and is cast back in the callbacks, so nothing checks that it really
// is a byte vector.
void useVectorDestination(j_compress_ptr cinfo, void* target) {
  Destination* dest = installDestination(cinfo, target);
  dest->pub.empty_output_buffer = emptyVectorBuffer;
  dest->pub.term_destination = termVectorDestination;
}

void useStreamDestination(j_compress_ptr cinfo, void* target) {
  Destination* dest = installDestination(cinfo, target);
  dest->pub.empty_output_buffer = emptyStreamBuffer;
  dest->pub.term_destination = termStreamDestination;
}

}  // namespace orvane::workshelf::jpeg
