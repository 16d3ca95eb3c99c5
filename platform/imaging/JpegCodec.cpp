/*
 * Wraps libjpeg in a reader and a writer that report failure by return value. libjpeg signals
 * errors with a long jump, so its fallible steps run inside a guard that catches the jump, stores
 * the message and refuses further steps. A reader goes through open, readHeader, an optional
 * setScale, start, then rows and finish; a writer starts, takes rows and finishes. Callbacks link
 * libjpeg to user-supplied sources and sinks. ICC and EXIF metadata are parsed by separate
 * functions that work on plain bytes.
 */
#include "platform/imaging/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace platform::imaging {

namespace {

// More scans than any encoder writes: a file with more is built to stall the decoder.
constexpr int kMaxScans = 1000;
// Compressed bytes collected before the sink is called.
constexpr size_t kOutputBlock = 4096;
constexpr size_t kInputBlock = 4096;
// ICC profiles travel in APP2 markers and EXIF data in APP1.
constexpr unsigned kIccMarker = JPEG_APP0 + 2;
constexpr unsigned kExifMarker = JPEG_APP0 + 1;
// The closing zero belongs to the signature, so 12 bytes are compared.
constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

// libjpeg's error manager with the jump back into the C++ frame. Only plain
// data lives here, so the C callbacks below cannot throw.
struct ErrorManager {
  // Must stay the first member: the callbacks get a pointer to it and cast that back to the whole
  // ErrorManager.
  jpeg_error_mgr pub;
  // Valid only while the guarded call that set it is still running; a jump after that call has
  // returned is undefined.
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;  // the data ended early: a file cut short, not a decoder failure
  bool finishCutShort;  // such a file is decoded to its end all the same
};

// The text is formatted before the jump, while the error's code and parameters are still in place.
[[noreturn]] void jumpBack(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

void onError(j_common_ptr cinfo) { jumpBack(cinfo); }

// Data that ends early or a scan cut short would come out as grey rows; such
// a file is an error here, the other warnings stay quiet.
void onMessage(j_common_ptr cinfo, int level) {
  // libjpeg gives warnings a negative level and trace messages zero or more; traces are dropped.
  if (level >= 0) return;
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  if ((code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && !manager->finishCutShort) {
    manager->truncated = true;
    jumpBack(cinfo);
  }
  cinfo->err->num_warnings++;
}

// libjpeg calls this repeatedly while it works, which allows a stop in the middle of a long call.
// Scan 1000 still passes and scan 1001 ends the decoding.
void onProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(manager->message, sizeof manager->message, "more than %d scans", kMaxScans);
    // Jumps directly, because jumpBack would replace this message with one formatted from
    // libjpeg's own error code.
    std::longjmp(manager->jump, 1);
  }
}

// Must run before the libjpeg object is created, since creation itself can report an error. The
// standard handlers are filled in first and then two of them are replaced.
void useErrorManager(ErrorManager& manager, jpeg_common_struct& cinfo) {
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.pub.error_exit = onError;
  manager.pub.emit_message = onMessage;
  manager.message[0] = 0;
  manager.truncated = false;
  manager.finishCutShort = false;
}

// Runs `step` (calls into libjpeg with trivially destructible locals only);
// false when libjpeg jumped back.
template <typename Step>
bool guarded(ErrorManager& manager, Step&& step) {
  // setjmp and the step share this function because the jump target must still be on the stack
  // when libjpeg jumps.
  if (setjmp(manager.jump) != 0) return false;
  step();
  return true;
}

// The error state of one libjpeg object: after the first error every call
// answers false and `error` keeps libjpeg's message.
struct Guard {
  ErrorManager errors;
  bool broken = false;
  std::string error;

  // The message becomes a string only here, back in ordinary C++ where allocating is allowed. Once
  // broken, the object takes no further steps and is good only for being destroyed.
  bool run(auto&& step) {
    if (broken) return false;
    if (guarded(errors, step)) return true;
    error = errors.message;
    broken = true;
    return false;
  }
};

// Most significant byte first: 0, 0, 0x87, 0x69 gives 0x8769. Each byte is widened before its
// shift so that the top one cannot reach a sign bit.
uint32_t readBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// --- reader -----------------------------------------------------------------

struct JpegReader::State : Guard {
  // This struct points at the error manager, progress monitor and source beside it, so a State
  // must not be copied or moved once set up.
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  // Owned by the state when opened by path, and closed in close; stays null for a pulled source.
  std::FILE* file = nullptr;
  // A pulled source: its callback and the block it fills.
  jpeg_source_mgr source;
  Source pull;
  // Tells an empty input, which is an error, from one that ends early.
  bool startOfInput = true;
  uint8_t input[kInputBlock];
  // The three flags mark the stages reached; each method checks the one it depends on.
  bool created = false;
  bool headerRead = false;
  bool started = false;
  bool cmyk = false;
  Output output = Output::Rgb;
  uint32_t nextRow = 0;
  std::vector<uint8_t> scratch;  // CMYK rows before they become colour
};

namespace {

JpegReader::State* readerOf(j_decompress_ptr cinfo) { return static_cast<JpegReader::State*>(cinfo->client_data); }

// The source is user code that may throw; nothing may leave into libjpeg.
bool pull(JpegReader::State* s, size_t& count) noexcept {
  // A count above the block size is refused, since libjpeg would then read past the end of the
  // block.
  try {
    count = s->pull(s->input, kInputBlock);
    return count <= kInputBlock;
  } catch (...) {
    return false;
  }
}

// Nothing to prepare: open leaves the buffer empty, so the first read goes to fillSource.
void initSource(j_decompress_ptr) {}

// As libjpeg's own file source: an empty file is an error, one that ends early
// gets a fake end marker after the warning, so that the decoder can finish.
boolean fillSource(j_decompress_ptr cinfo) {
  JpegReader::State* s = readerOf(cinfo);
  size_t count = 0;
  // ERREXIT does not return; it jumps back to the guard through onError.
  if (!pull(s, count)) ERREXIT(cinfo, JERR_FILE_READ);
  if (count == 0) {
    if (s->startOfInput) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Control comes back from this warning only when finishCutShort is set; otherwise onMessage
    // jumps out.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->input[0] = 0xFF;
    s->input[1] = JPEG_EOI;
    count = 2;
  }
  s->source.next_input_byte = s->input;
  s->source.bytes_in_buffer = count;
  s->startOfInput = false;
  return TRUE;
}

// Skips across block borders by refilling. With 1000 bytes left and 5000 to skip, 4000 remain
// after the first block; a full refill of 4096 covers them and leaves 96 unread.
void skipSource(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  // Past the end of the input each refill still yields the two marker bytes, so the loop comes to
  // an end.
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    fillSource(cinfo);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

}  // namespace

JpegReader::JpegReader() : state_(std::make_unique<State>()) {}
JpegReader::~JpegReader() { close(); }

// Common to both ways of opening. The created flag is set only after libjpeg has built its object,
// because close destroys the object on the strength of that flag.
bool JpegReader::begin(const JpegReadOptions& options) {
  State& s = *state_;
  // libjpeg's compress and decompress structs begin with the same common fields, which is what
  // makes this cast work.
  useErrorManager(s.errors, *reinterpret_cast<jpeg_common_struct*>(&s.cinfo));
  s.errors.finishCutShort = options.finishCutShort;
  if (!s.run([&s] { jpeg_create_decompress(&s.cinfo); })) return false;
  s.created = true;
  // The source callbacks receive only the libjpeg struct and find their State through this
  // pointer.
  s.cinfo.client_data = &s;
  s.cinfo.mem->max_memory_to_use = options.maxMemory;
  s.progress.progress_monitor = onProgress;
  s.cinfo.progress = &s.progress;
  return true;
}

bool JpegReader::open(const std::string& path, const JpegReadOptions& options) {
  // Dropping the earlier state first lets one reader open several files in turn.
  close();
  state_->file = std::fopen(path.c_str(), "rb");
  if (state_->file == nullptr) {
    // The created flag stays false, so readHeader will answer Error after this.
    state_->error = "cannot open file";
    return false;
  }
  if (!begin(options)) return false;
  jpeg_stdio_src(&state_->cinfo, state_->file);
  return true;
}

bool JpegReader::open(Source source, const JpegReadOptions& options) {
  close();
  State& s = *state_;
  if (!source) {
    s.error = "no source";
    return false;
  }
  s.pull = std::move(source);
  if (!begin(options)) return false;
  s.source.init_source = initSource;
  s.source.fill_input_buffer = fillSource;
  s.source.skip_input_data = skipSource;
  s.source.resync_to_restart = jpeg_resync_to_restart;
  s.source.term_source = termSource;
  // An empty buffer makes libjpeg call fillSource for its first byte.
  s.source.next_input_byte = nullptr;
  s.source.bytes_in_buffer = 0;
  s.cinfo.src = &s.source;
  return true;
}

JpegReader::Header JpegReader::readHeader(bool keepMarkers) {
  State& s = *state_;
  // The header can be read once per opened input.
  if (!s.created || s.headerRead) return Header::Error;
  int answer = JPEG_SUSPENDED;
  const bool ok = s.run([&] {
    // libjpeg drops these markers unless told to keep them before the header is read. Without
    // keepMarkers, iccProfile and exifColorSpace find nothing.
    if (keepMarkers) {
      jpeg_save_markers(&s.cinfo, kExifMarker, 0xFFFF);
      jpeg_save_markers(&s.cinfo, kIccMarker, 0xFFFF);
    }
    // TRUE makes a stream that holds tables but no image an error.
    answer = jpeg_read_header(&s.cinfo, TRUE);
  });
  if (!ok) return Header::Error;
  if (answer != JPEG_HEADER_OK) return Header::NotOk;
  s.headerRead = true;
  return Header::Ok;
}

uint32_t JpegReader::width() const { return state_->headerRead ? state_->cinfo.image_width : 0; }
uint32_t JpegReader::height() const { return state_->headerRead ? state_->cinfo.image_height : 0; }
uint32_t JpegReader::nextRow() const { return state_->nextRow; }
// Known only once started, because scaling can change the size, and 0 again after finish.
uint32_t JpegReader::outputWidth() const { return state_->started ? state_->cinfo.output_width : 0; }
uint32_t JpegReader::outputHeight() const { return state_->started ? state_->cinfo.output_height : 0; }

uint32_t JpegReader::components() const {
  if (!state_->started) return 0;
  // CMYK rows leave readRow as three colour bytes, whatever libjpeg itself puts out.
  return state_->cmyk ? 3 : static_cast<uint32_t>(state_->cinfo.output_components);
}

// Allowed only between readHeader and start, which computes the output size. With 1/2, an image
// 1001 pixels wide comes out 501 wide, rounded up.
bool JpegReader::setScale(uint32_t num, uint32_t denom) {
  State& s = *state_;
  if (!s.headerRead || s.started || num == 0 || denom == 0) return false;
  s.cinfo.scale_num = num;
  s.cinfo.scale_denom = denom;
  return true;
}

bool JpegReader::start(Output output) {
  State& s = *state_;
  if (!s.headerRead || s.started) return false;
  s.output = output;
  // Stored keeps the colour space libjpeg chose from the header.
  s.cmyk = output != Output::Stored &&
           (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK);
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so readRow does that last step
  // itself.
  if (s.cmyk)
    s.cinfo.out_color_space = JCS_CMYK;
  else if (output != Output::Stored)
    s.cinfo.out_color_space = output == Output::Bgr ? JCS_EXT_BGR : JCS_RGB;
  if (!s.run([&s] { jpeg_start_decompress(&s.cinfo); })) return false;
  // Sized after starting, when the scaled output width is final.
  if (s.cmyk) s.scratch.resize(static_cast<size_t>(s.cinfo.output_width) * 4);
  s.started = true;
  s.nextRow = 0;
  return true;
}

// The row must hold outputWidth times components bytes. Reading past the last row answers false
// without marking the reader broken.
bool JpegReader::readRow(uint8_t* row) {
  State& s = *state_;
  if (!s.started || s.nextRow >= s.cinfo.output_height) return false;
  // Four-byte CMYK samples do not fit the caller's three-byte pixels, so they are decoded into
  // scratch first.
  JSAMPROW target = s.cmyk ? s.scratch.data() : row;
  JDIMENSION got = 0;
  if (!s.run([&] { got = jpeg_read_scanlines(&s.cinfo, &target, 1); })) return false;
  // No row without an error still means the position can no longer be relied on, so the reader is
  // marked broken.
  if (got != 1) {
    s.error = "no row decoded";
    s.broken = true;
    return false;
  }
  ++s.nextRow;
  if (s.cmyk) {
    // Files with the Adobe marker store inverted inks; each colour is its
    // complement darkened by K.
    const bool inverted = s.cinfo.saw_Adobe_marker;
    const uint8_t* in = s.scratch.data();
    const uint32_t width = s.cinfo.output_width;
    for (uint32_t x = 0; x < width; ++x, in += 4, row += 3) {
      int c = in[0], m = in[1], y = in[2], k = in[3];
      // Plain inks are inverted to match the Adobe form. Plain C 55 and K 127 become 200 and 128,
      // which gives red 200 * 128 / 255 = 100.
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      const uint8_t r = static_cast<uint8_t>(c * k / 255);
      const uint8_t g = static_cast<uint8_t>(m * k / 255);
      const uint8_t b = static_cast<uint8_t>(y * k / 255);
      if (s.output == Output::Bgr) row[0] = b, row[1] = g, row[2] = r;
      else row[0] = r, row[1] = g, row[2] = b;
    }
  }
  return true;
}

bool JpegReader::skipRows(uint32_t count) {
  State& s = *state_;
  if (!s.started) return false;
  if (count == 0) return true;
  // The row position never exceeds the height, so the subtraction cannot wrap. At row 90 of 100,
  // skipping 11 is refused before the decoder moves.
  if (count > s.cinfo.output_height - s.nextRow) return false;
  JDIMENSION skipped = 0;
  if (!s.run([&] { skipped = jpeg_skip_scanlines(&s.cinfo, count); })) return false;
  // The position follows what was really skipped, even when that falls short.
  s.nextRow += skipped;
  if (skipped != count) {
    s.error = "rows not skipped";
    s.broken = true;
    return false;
  }
  return true;
}

bool JpegReader::finish() {
  State& s = *state_;
  if (!s.started) return false;
  // Cleared first, so a second call answers false. libjpeg reports an error if rows are still
  // unread, and this then returns false.
  s.started = false;
  return s.run([&s] { jpeg_finish_decompress(&s.cinfo); });
}

std::vector<uint8_t> JpegReader::iccProfile() const {
  if (!state_->headerRead) return {};
  // The chunks are joined straight from libjpeg's saved markers, so the
  // profile is assembled once.
  std::vector<std::span<const uint8_t>> segments;
  // The spans point into memory owned by libjpeg, which stays in place until close; joining copies
  // the bytes out.
  for (jpeg_saved_marker_ptr m = state_->cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker == kIccMarker) segments.emplace_back(m->data, m->data_length);
  }
  return joinIccChunks(segments);
}

std::optional<uint16_t> JpegReader::exifColorSpace() const {
  if (!state_->headerRead) return std::nullopt;
  // APP1 also carries other data such as XMP, so the signature decides. The first EXIF marker
  // settles the answer, even if it names no colour space.
  for (jpeg_saved_marker_ptr m = state_->cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != kExifMarker || m->data_length < sizeof kExifSignature ||
        std::memcmp(m->data, kExifSignature, sizeof kExifSignature) != 0)
      continue;
    // The TIFF structure, whose offsets count from its own start, begins right after the
    // signature.
    return readExifColorSpace(m->data + sizeof kExifSignature, m->data_length - sizeof kExifSignature);
  }
  return std::nullopt;
}

const std::string& JpegReader::error() const { return state_->error; }
bool JpegReader::truncated() const { return state_->broken && state_->errors.truncated; }

// Releases the libjpeg object, then the file, and starts over with a fresh State. The last error
// moves across so that error still answers afterwards.
void JpegReader::close() {
  State& s = *state_;
  if (s.created) jpeg_destroy_decompress(&s.cinfo);
  if (s.file != nullptr) std::fclose(s.file);
  std::string error = std::move(s.error);
  state_ = std::make_unique<State>();
  state_->error = std::move(error);
}

// --- writer -----------------------------------------------------------------

struct JpegWriter::State : Guard {
  jpeg_compress_struct cinfo;
  jpeg_destination_mgr destination;
  Sink sink;
  // Compressed bytes gather here until the block is full or the image ends.
  uint8_t block[kOutputBlock];
  bool created = false;
  bool started = false;
};

namespace {

JpegWriter::State* writerOf(j_compress_ptr cinfo) { return static_cast<JpegWriter::State*>(cinfo->client_data); }

// Marks the whole block as free; emptyOutput uses it again after each delivery.
void initDestination(j_compress_ptr cinfo) {
  JpegWriter::State* s = writerOf(cinfo);
  s->destination.next_output_byte = s->block;
  s->destination.free_in_buffer = kOutputBlock;
}

// The sink is user code that may throw; nothing may leave into libjpeg.
bool deliver(JpegWriter::State* s, size_t size) noexcept {
  try {
    return s->sink(s->block, size);
  } catch (...) {
    return false;
  }
}

boolean emptyOutput(j_compress_ptr cinfo) {
  JpegWriter::State* s = writerOf(cinfo);
  // libjpeg expects the whole block to be written at this point, whatever free_in_buffer says.
  if (!deliver(s, kOutputBlock)) ERREXIT(cinfo, JERR_FILE_WRITE);
  initDestination(cinfo);
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  JpegWriter::State* s = writerOf(cinfo);
  // The last block is usually partly filled: with 4000 bytes still free, 96 are delivered. An
  // empty block does not reach the sink.
  const size_t used = kOutputBlock - s->destination.free_in_buffer;
  if (used != 0 && !deliver(s, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

JpegWriter::JpegWriter() : state_(std::make_unique<State>()) {}

JpegWriter::~JpegWriter() {
  // Destroying does not flush, so without finish the bytes still in the block never reach the
  // sink.
  if (state_->created) jpeg_destroy_compress(&state_->cinfo);
}

bool JpegWriter::create(Sink sink) {
  State& s = *state_;
  // A writer makes one image; a second start is refused.
  if (s.created) return false;
  s.sink = std::move(sink);
  useErrorManager(s.errors, *reinterpret_cast<jpeg_common_struct*>(&s.cinfo));
  if (!s.run([&s] { jpeg_create_compress(&s.cinfo); })) return false;
  s.created = true;
  // Set before compression starts, which is when the destination callbacks first need it.
  s.cinfo.client_data = &s;
  s.destination.init_destination = initDestination;
  s.destination.empty_output_buffer = emptyOutput;
  s.destination.term_destination = termDestination;
  s.cinfo.dest = &s.destination;
  return true;
}

bool JpegWriter::start(Sink sink, uint32_t width, uint32_t height, int hSampling, int vSampling,
                       int quality, Rows rows) {
  if (!create(std::move(sink))) return false;
  State& s = *state_;
  return s.run([&] {
    s.cinfo.image_width = width;
    s.cinfo.image_height = height;
    // Input layout comes before jpeg_set_defaults, which derives its settings from the colour
    // space. The fourth byte of a BGRA pixel is ignored.
    s.cinfo.input_components = rows == Rows::Bgra ? 4 : 3;
    s.cinfo.in_color_space = rows == Rows::Bgra ? JCS_EXT_BGRA : JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_colorspace(&s.cinfo, JCS_YCbCr);
    // Set after the two calls above, which reset the sampling factors. Chroma stays at 1, so 2 and
    // 2 here store one chroma sample for each 2 by 2 block of pixels.
    s.cinfo.comp_info[0].h_samp_factor = hSampling;
    s.cinfo.comp_info[0].v_samp_factor = vSampling;
    for (int c = 1; c < 3; ++c) s.cinfo.comp_info[c].h_samp_factor = s.cinfo.comp_info[c].v_samp_factor = 1;
    // TRUE keeps the quantisation values within the baseline limit of 255.
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    // Reached only if no libjpeg call above jumped out, so a failed start leaves the writer
    // refusing rows.
    s.started = true;
  });
}

// Leaves colour conversion and sampling to libjpeg's defaults for the component count. Counts
// other than 1, 3 and 4 are stored without a colour meaning.
bool JpegWriter::startWithDefaults(Sink sink, uint32_t width, uint32_t height, int components, int quality) {
  if (!create(std::move(sink))) return false;
  State& s = *state_;
  return s.run([&] {
    s.cinfo.image_width = width;
    s.cinfo.image_height = height;
    s.cinfo.input_components = components;
    s.cinfo.in_color_space = components == 1   ? JCS_GRAYSCALE
                             : components == 3 ? JCS_RGB
                             : components == 4 ? JCS_CMYK
                                               : JCS_UNKNOWN;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    s.started = true;
  });
}

bool JpegWriter::writeRow(const uint8_t* row) {
  State& s = *state_;
  if (!s.started) return false;
  JSAMPROW samples = const_cast<JSAMPROW>(row);
  JDIMENSION written = 0;
  if (!s.run([&] { written = jpeg_write_scanlines(&s.cinfo, &samples, 1); })) return false;
  // Once the image has all its rows libjpeg only warns and takes none, which answers false here.
  return written == 1;
}

bool JpegWriter::writeRows(const uint8_t* const* rowPointers, size_t count) {
  State& s = *state_;
  if (!s.started) return false;
  // libjpeg takes non-const rows but only reads them.
  JSAMPARRAY rows = const_cast<JSAMPARRAY>(rowPointers);
  // libjpeg may take fewer rows than offered, so the loop moves on by what it took. Given 12 rows
  // for a 10 row image, it takes 10, then 0, and the result is false.
  while (count != 0) {
    // JDIMENSION can be narrower than size_t, so a huge count is offered in parts.
    const JDIMENSION asked = static_cast<JDIMENSION>(std::min<size_t>(count, JDIMENSION(-1)));
    JDIMENSION written = 0;
    if (!s.run([&] { written = jpeg_write_scanlines(&s.cinfo, rows, asked); })) return false;
    if (written == 0) return false;  // more rows than the image has
    rows += written;
    count -= written;
  }
  return true;
}

bool JpegWriter::finish() {
  State& s = *state_;
  if (!s.started) return false;
  // Flushes the last block to the sink through termDestination. Too few rows written is a libjpeg
  // error and gives false.
  return s.run([&s] { jpeg_finish_compress(&s.cinfo); });
}

const std::string& JpegWriter::error() const { return state_->error; }

// --- metadata ---------------------------------------------------------------

std::vector<uint8_t> joinIccChunks(const std::vector<std::vector<uint8_t>>& segments) {
  // The spans only view the caller's vectors, so no profile bytes are copied before the join.
  return joinIccChunks(std::vector<std::span<const uint8_t>>(segments.begin(), segments.end()));
}

// Rebuilds a profile from marker segments in any order. Each has a 14 byte header: the signature,
// its number counted from 1 and the total. Segments numbered 2, 1 and 3 of 3 are put in slots 1, 0
// and 2 and joined from slot 0. A bad number, differing totals, a duplicate or a gap gives an
// empty result rather than a partial profile.
std::vector<uint8_t> joinIccChunks(const std::vector<std::span<const uint8_t>>& segments) {
  constexpr size_t kHeader = sizeof kIccSignature + 2;
  int count = 0;
  std::vector<const std::span<const uint8_t>*> chunks;
  for (const std::span<const uint8_t>& segment : segments) {
    // Foreign segments are passed over, not treated as damage. The size test comes first so that
    // the signature and both numbers lie inside the segment.
    if (segment.size() < kHeader || std::memcmp(segment.data(), kIccSignature, sizeof kIccSignature) != 0)
      continue;
    const int sequence = segment[12];
    const int total = segment[13];
    if (total == 0 || sequence == 0 || sequence > total) return {};
    // The first matching segment fixes the total, and later ones have to agree with it.
    if (count == 0) {
      count = total;
      chunks.assign(static_cast<size_t>(count), nullptr);
    } else if (total != count) {
      return {};
    }
    if (chunks[static_cast<size_t>(sequence - 1)] != nullptr) return {};
    chunks[static_cast<size_t>(sequence - 1)] = &segment;
  }
  size_t total = 0;
  for (const std::span<const uint8_t>* chunk : chunks) {
    // An empty slot means a chunk never arrived.
    if (chunk == nullptr) return {};
    total += chunk->size() - kHeader;
  }
  std::vector<uint8_t> profile;
  profile.reserve(total);  // one block, not a series of growing ones
  for (const std::span<const uint8_t>* chunk : chunks) profile.insert(profile.end(), chunk->begin() + kHeader, chunk->end());
  return profile;
}

// Walks the TIFF structure inside EXIF data: the header leads to the first directory, an entry
// there to the EXIF directory, and an entry in that one to the colour space. Malformed or
// incomplete data gives no value.
std::optional<uint16_t> readExifColorSpace(const uint8_t* tiff, size_t size) {
  // The header takes 8 bytes: byte order, the number 42 and the offset of the first directory.
  if (tiff == nullptr || size < 8) return std::nullopt;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
  else return std::nullopt;
  // The readers check no bounds; callers must make sure the bytes exist. Offsets are 64 bits wide
  // so that sums built from 32-bit file values cannot wrap.
  auto u16 = [&](uint64_t at) -> uint16_t {
    return little ? static_cast<uint16_t>(tiff[at] | tiff[at + 1] << 8)
                  : static_cast<uint16_t>(tiff[at] << 8 | tiff[at + 1]);
  };
  auto u32 = [&](uint64_t at) -> uint32_t {
    return little ? (uint32_t{tiff[at]} | uint32_t{tiff[at + 1]} << 8 | uint32_t{tiff[at + 2]} << 16 |
                     uint32_t{tiff[at + 3]} << 24)
                  : readBig32(tiff + at);
  };
  if (u16(2) != 42) return std::nullopt;
  // Calls `visit` on each 12-byte entry of the directory at `offset` until it answers true.
  auto walk = [&](uint64_t offset, auto&& visit) -> bool {
    if (offset + 2 > size) return false;
    const uint64_t entries = u16(offset);
    // The whole directory is checked before any entry is visited, so visitors may read all 12
    // bytes of theirs. Two entries at offset 8 need 8 + 2 + 24 = 34 bytes.
    if (offset + 2 + entries * 12 > size) return false;
    for (uint64_t i = 0; i < entries; ++i) {
      if (visit(offset + 2 + i * 12)) return true;
    }
    return false;
  };
  uint64_t exifDirectory = 0;
  walk(u32(4), [&](uint64_t entry) {
    // The value field of this entry, 8 bytes in, holds the EXIF directory's offset.
    if (u16(entry) != 0x8769) return false;
    exifDirectory = u32(entry + 8);
    return true;
  });
  // Zero still means not found; a real directory cannot start there because the header does.
  if (exifDirectory == 0) return std::nullopt;
  std::optional<uint16_t> colorSpace;
  walk(exifDirectory, [&](uint64_t entry) {
    // A SHORT (type 3) of count 1 sits in the first two bytes of the value field.
    if (u16(entry) != 0xA001 || u16(entry + 2) != 3 || u32(entry + 4) != 1) return false;
    colorSpace = u16(entry + 8);
    return true;
  });
  // Stays empty when the directory reaches past the data or has no entry of the expected tag, type
  // and count.
  return colorSpace;
}

}  // namespace platform::imaging
