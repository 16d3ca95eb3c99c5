// Corrects a photo with the engine from a shell, so that a person can see the result.
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <iterator>
#include <optional>
#include <sstream>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facefind/detect/FaceFind.h"
#include "phototune/engine/FaceDetection.h"
#include "phototune/engine/InputSize.h"
#include "phototune/engine/QORCorrectionParam400.h"
#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/QORParamState.h"
#include "phototune/image/StepArguments.h"
#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/imaging/Decoder.h"
#include "platform/imaging/ImageFiles.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PngEncoder.h"

namespace {

namespace cli = platform::cli;

// The engine's step arguments as the tool's options: the ranges are the engine's own.
cli::Field ToField(const phototune::StepArgument& a) {
  // A side the engine leaves open becomes the limit of long long, so the option reader refuses no
  // value on that side.
  return {a.name, a.min == phototune::kAnyMin ? LLONG_MIN : a.min, a.max == phototune::kAnyMax ? LLONG_MAX : a.max};
}

cli::Option StepOption(phototune::Step step, const std::string& name = "") {
  // The names, ranges and help text come from the engine's own table. The first row.required
  // numbers must be given and the rest may be left out, as with the fifth of --colour; code that
  // reads the numbers has to ask how many there are.
  const phototune::StepRow& row = phototune::StepArguments(step);
  std::vector<cli::Field> fields;
  for (int k = 0; k < row.count; ++k) fields.push_back(ToField(row.args[k]));
  return cli::Option::numbers(name.empty() ? std::string("--") + row.name : name, std::move(fields), row.help,
                              static_cast<size_t>(row.required));
}

// The features the tool can step, by the names it takes.
struct Feature {
  // Both functions move the history of one feature inside the correction context. They return
  // nothing, so the caller has to look at the context's lastError.
  void (*back)(QORParam*);
  void (*forward)(QORParam*);
};
// The keys are the words that --undo and --redo take. A step without an entry here, such as the
// red-eye removal, has no undo in this tool. As the map is sorted, the names appear in
// alphabetical order.
const std::map<std::string, Feature> kFeatures = {
    {"brightness", {QOR_AdjustImageBrightnessJobBack, QOR_AdjustImageBrightnessJobForward}},
    {"contrast", {QOR_AdjustImageContrastJobBack, QOR_AdjustImageContrastJobForward}},
    {"sharpness", {QOR_AdjustImageSharpnessJobBack, QOR_AdjustImageSharpnessJobForward}},
    {"shadeoff", {QOR_AdjustImageShadeoffJobBack, QOR_AdjustImageShadeoffJobForward}},
    {"groundwork", {QOR_AdjustImageRemoveGraundworkJobBack, QOR_AdjustImageRemoveGraundworkJobForward}},
    {"dust", {QOR_CorrectionRemoveDustJobBack, QOR_CorrectionRemoveDustJobForward}},
    {"finetune", {QOR_RGBFineTuneJobBack, QOR_RGBFineTuneJobForward}},
    {"colour", {QOR_AdjustImageCMYDJobBack, QOR_AdjustImageCMYDJobForward}},
    {"mono", {QOR_MonoTransJobBack, QOR_MonoTransJobForward}},
    {"sepia", {QOR_SepiaTransJobBakc, QOR_SepiaTransJobForward}},
    {"softfocus", {QOR_EffectSoftFocusJobBack, QOR_EffectSoftFocusJobForward}},
    {"pinhole", {QOR_EffectPinholeJobBack, QOR_EffectPinholeJobForward}},
    {"fisheye", {QOR_EffectFishEyeJobBack, QOR_EffectFishEyeJobForward}},
    {"miniature", {QOR_EffectMiniatureJobBack, QOR_EffectMiniatureJobForward}},
    {"bgblur", {QOR_EffectBackgroundBlurJobBack, QOR_EffectBackgroundBlurJobForward}},
};

// Serves as the list of choices for --undo and --redo, so the words the options offer and the keys
// that Session::Steps looks up come from the same map.
std::vector<std::string> FeatureNames() {
  std::vector<std::string> names;
  for (const auto& [name, feature] : kFeatures) names.push_back(name);
  return names;
}

const cli::OptionTable& StepOptions() {
  using phototune::Step;
  // Built on the first call and kept to the end of the program. Each Given points back to its
  // option, so the table has to outlive the steps read from it. A new option here also needs a
  // branch or an entry in Session::Steps, where the names are compared as text.
  static const cli::OptionTable table({
      StepOption(Step::Brightness),
      StepOption(Step::Contrast),
      StepOption(Step::Sharpness),
      StepOption(Step::Shadeoff),
      StepOption(Step::Groundwork),
      StepOption(Step::Dust),
      StepOption(Step::Colour),
      cli::Option::flag("--mono", "monochrome"),
      cli::Option::flag("--sepia", "sepia tone"),
      StepOption(Step::SoftFocus),
      StepOption(Step::Pinhole),
      StepOption(Step::RedEye),
      StepOption(Step::RedEyeAt),
      StepOption(Step::FishEye),
      StepOption(Step::Miniature),
      cli::Option::text("--mask", "FILE",
                        "the background blur's object: the pixels of FILE (JPEG or PNG, any\nsize) that are not black"),
      StepOption(Step::BackgroundBlur),
      cli::Option::text("--finetune", "FILE",
                        "JSON with the arrays brightness, contrast, white, mid, black (R, G, B,\n"
                        "all) and gain (R, G, B)"),
      cli::Option::choice("--undo", "FEATURE", FeatureNames(),
                          "step FEATURE's history back (queued jobs are run in first), FEATURE one of"),
      cli::Option::choice("--redo", "FEATURE", FeatureNames(), "step FEATURE's history forward, FEATURE one of"),
      cli::Option::flag("--run", "run now (a preview run that enters the queued jobs)"),
      cli::Option::number("--preview", {"SHORT", 1, LLONG_MAX},
                          "work on a copy of short side SHORT and write the preview; without it\nthe final run "
                          "corrects IN at its full size"),
  });
  return table;
}

// The portrait verbs' options; --level has the range of the verb's step.
cli::OptionTable PortraitOptions(phototune::Step step) {
  // Takes the strength's range and default from the row of the step, so each portrait verb checks
  // its own limits. The eight corner numbers carry a name and no range: whether they form a usable
  // region shows when the engine runs.
  const phototune::StepRow& row = phototune::StepArguments(step);
  std::vector<cli::Field> corners;
  for (const char* name : {"X0", "Y0", "X1", "Y1", "X2", "Y2", "X3", "Y3"}) corners.push_back({name});
  return cli::OptionTable({
      cli::Option::number("--level", ToField(row.args[0]),
                          "the strength, " + std::to_string(row.fallback) + " unless told"),
      cli::Option::numbers("--quad", corners, "the region's corners"),
  });
}

const cli::OptionTable& AutoFixOptions() {
  // The step is offered under the name --scene instead of the name in the engine's row; range and
  // help stay the engine's.
  static const cli::OptionTable table({
      StepOption(phototune::Step::AutoFixScene, "--scene"),
      cli::Option::flag("--exif", "let the photo's EXIF record steer the scene"),
  });
  return table;
}

const cli::OptionTable& FacesOptions() {
  static const cli::OptionTable table({cli::Option::text("--draw", "OUT", "a copy of PHOTO with the boxes drawn")});
  return table;
}

const cli::Field& RedEyeLevel() {
  // The range of the red-eye step under the name LEVEL, because in "redeye IN OUT LEVEL" the
  // number stands alone and an error text has to call it what the usage does.
  static const cli::Field field = [] {
    cli::Field f = ToField(phototune::StepArguments(phototune::Step::RedEye).args[0]);
    f.name = "LEVEL";
    return f;
  }();
  return field;
}

const std::string& Usage() {
  // Put together once from the option tables, so a range changed in the engine's rows changes the
  // help and the check alike.
  static const std::string text =
      "usage: qortool IN OUT [STEP...]\n"
      "       qortool faces PHOTO [--draw OUT]\n"
      "       qortool redeye IN OUT [LEVEL]\n"
      "       qortool skin|sharpness|backlight IN OUT [--level N] [--quad X0,Y0,X1,Y1,X2,Y2,X3,Y3]\n"
      "       qortool snapshot PHOTO [STEP...]\n"
      "       qortool autofix IN OUT [--scene N] [--exif]\n"
      "Reads IN (JPEG or PNG), queues the corrections in the order given, runs the engine and\n"
      "writes OUT (JPEG or PNG by its extension). A line per run says what each stage did.\n" +
      StepOptions().usage() +
      "faces runs the engine's face detection on PHOTO and prints the faces of its face list\n"
      "(box corners, eyes, mouth, score 0..49; the list keeps score 30 and more), then what the\n"
      "detector finds at the engine's options on PHOTO as it is (the engine first scales it to\n"
      "its detection image), every score kept (kind, angle, score 0..255, face, eye and mouth\n"
      "boxes). --draw writes a copy of PHOTO (JPEG or PNG by its extension) with the detector's\n"
      "face box in green, the eye boxes in blue and the mouth box in red.\n"
      "redeye removes the red eyes the engine finds in IN at strength LEVEL (" + cli::rangeText(RedEyeLevel()) +
      ", default " + std::to_string(phototune::StepArguments(phototune::Step::RedEye).fallback) + "),\n"
      "prints the rectangles it found (in IN's pixels) and writes OUT.\n"
      "skin (smart skin), sharpness (face sharpness) and backlight (backlight correction) run\n"
      "one portrait correction on IN at its full size and write OUT: on the faces the engine\n"
      "finds, or with --quad on the region of those corners (top-left, top-right, bottom-left,\n"
      "bottom-right, in IN's pixels).\n" +
      PortraitOptions(phototune::Step::SmartSkin).usage() +
      "snapshot corrects PHOTO with the STEPs at full size, saves the corrections, loads them into\n"
      "a fresh engine on PHOTO, runs it, and prints whether the two results are identical.\n"
      "autofix runs the automatic image fix on IN at its full size, writes OUT and prints the\n"
      "scene it decided, the local-brightening strength and the colour temperature it found.\n" +
      AutoFixOptions().usage() + "(this tool reads no EXIF record).\n";
  return text;
}

int UsageError(const std::string& what) { return cli::usageError("qortool", what, Usage().c_str()); }

// Rows follow each other without padding, so the stride is width * 3 and the buffer has width *
// height * 3 bytes. The writers and the engine's image descriptors below compute addresses from
// this.
struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;  // R, G, B rows, top down
};

// Compares without regard to case, but lowers the file name alone: the tail has to be given in
// lower case. The cast to unsigned char is needed because tolower is undefined for negative
// values, which bytes above 127 can be. A name shorter than the tail is ruled out before the
// subtraction.
bool EndsWith(std::string s, const char* tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// R, G, B rows from the platform's B, G, R ones, or back: the same swap.
void SwapRedBlueInPlace(unsigned char* pixels, size_t size) {
  // The bound i + 2 < size also covers an empty buffer and leaves one or two odd bytes at the end
  // alone.
  for (size_t i = 0; i + 2 < size; i += 3) std::swap(pixels[i], pixels[i + 2]);
}
// For callers that still need the original order: the pixels are copied and the copy is swapped.
std::vector<unsigned char> SwapRedBlue(const unsigned char* pixels, size_t size) {
  std::vector<unsigned char> out(pixels, pixels + size);
  SwapRedBlueInPlace(out.data(), out.size());
  return out;
}

bool WriteJpeg(const Rgb& img, std::string& bytes, std::string& error) {
  // The writer hands its output to the sink in pieces, and the sink appends them to the string.
  // The sink holds a reference to that string, which belongs to the caller and so outlives the
  // writer.
  platform::imaging::JpegWriter writer;
  bytes.clear();
  const auto sink = [&bytes](const uint8_t* data, size_t size) {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  };
  // JpegRows::Start passes the same last two numbers. They have to change together, or a photo
  // would be encoded differently depending on the road it took.
  if (!writer.startWithDefaults(sink, img.width, img.height, 3, 92)) return error = writer.error(), false;
  for (int y = 0; y < img.height; ++y)
    if (!writer.writeRow(&img.bytes[static_cast<size_t>(y) * img.width * 3])) return error = writer.error(), false;
  if (!writer.finish()) return error = writer.error(), false;
  return true;
}

bool WritePng(const Rgb& img, std::string& bytes, std::string& error) {
  // The encoder is told Bgr24, while Rgb holds red first; without the swap red and blue would
  // change places in the file.
  const std::vector<unsigned char> bgr = SwapRedBlue(img.bytes.data(), img.bytes.size());
  std::vector<uint8_t> png;
  if (!platform::imaging::encodePng(img.width, img.height, platform::imaging::PixelFormat::Bgr24, bgr.data(),
                                    static_cast<size_t>(img.width) * 3, png))
    return error = "the PNG could not be encoded", false;
  bytes.assign(png.begin(), png.end());
  return true;
}

std::string Hex(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// Prints two lines. The first tells for each stage what happened and with which flags; a stage
// with nothing to do shows a dash. The second names the images that were made anew: with
// correction ran, effect copied and tone reused it reads "ran: correction effect".
void PrintStages(const QORStageReport& r) {
  auto image = [](const char* name, const QORStageReport::Image& s) {
    switch (s.action) {
      case QORStageReport::kRan: return std::string(name) + " ran " + Hex(s.flags);
      case QORStageReport::kCopied: return std::string(name) + " copied";
      case QORStageReport::kReused: return std::string(name) + " reused";
      default: return std::string(name) + " -";
    }
  };
  std::cout << "stages: sensing " << (r.sensing ? "ran " + Hex(r.sensing) : std::string("-")) << ", producing "
            << (r.producing ? "ran " + Hex(r.producing) : std::string("-")) << ", " << image("correction", r.correction)
            << ", " << image("effect", r.effect) << ", " << image("tone", r.tone) << "\n";
  std::cout << "ran: ";
  bool any = false;
  // A reused image does not count, since its pixels are those of an earlier run. A copied one
  // does, because it was written in this run.
  for (auto [name, s] : {std::pair{"correction", r.correction}, std::pair{"effect", r.effect}, std::pair{"tone", r.tone}})
    if (s.action == QORStageReport::kRan || s.action == QORStageReport::kCopied) {
      std::cout << (any ? " " : "") << name;
      any = true;
    }
  std::cout << (any ? "" : "nothing") << "\n";
}

bool ReadFineTune(const std::string& file, int arrays[6][4], std::string& error) {
  std::ifstream in(file);
  if (!in) return error = "cannot read " + file, false;
  // The last argument turns exceptions off: text that is no JSON gives a discarded value, which is
  // no object either, so both mistakes end in the same message.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return error = file + ": not a JSON object", false;
  const char* keys[6] = {"brightness", "contrast", "white", "mid", "black", "gain"};
  const int defaults[6] = {0, 0, 255, 128, 0, 0};
  // Row a of arrays belongs to keys[a], and Session::Steps passes the rows on in this order. The
  // defaults go in first, so a key that is absent leaves its row complete; the fourth value of
  // gain stays 0.
  for (int a = 0; a < 6; ++a) {
    const int n = a == 5 ? 3 : 4;
    for (int i = 0; i < 4; ++i) arrays[a][i] = defaults[a];
    if (!j.contains(keys[a])) continue;
    // Reading a key of a const object requires that the key exists, so the test above cannot be
    // dropped.
    const nlohmann::json& v = j[keys[a]];
    if (!v.is_array() || static_cast<int>(v.size()) != n)
      return error = file + ": \"" + keys[a] + "\" must be an array of " + std::to_string(n) + " integers", false;
    for (int i = 0; i < n; ++i) {
      // Checked for each element, so a value such as 1.5 is an error and is not cut to 1.
      if (!v[i].is_number_integer()) return error = file + ": \"" + keys[a] + "\" holds a non-integer", false;
      arrays[a][i] = v[i].get<int>();
    }
  }
  return true;
}

int Fail(const std::string& what) {
  std::cerr << "qortool: " << what << "\n";
  return 1;
}

}  // namespace

bool ReadPhoto(const std::string& file, Rgb& out, std::string& error) {
  // Fills out after the photo was read completely, so on failure it keeps its old size and pixels.
  // The error text gets the file name in front.
  platform::imaging::BgrPicture picture;
  if (!platform::imaging::readBgrPicture(file, picture, error)) return error = file + ": " + error, false;
  out.width = static_cast<int>(picture.width);
  out.height = static_cast<int>(picture.height);
  // Swapped where it lies: a photo of many megapixels is held once.
  SwapRedBlueInPlace(picture.bgr.data(), picture.bgr.size());
  out.bytes = std::move(picture.bgr);
  return true;
}

// Writes the result as PNG or JPEG by OUT's extension, whole or not at all.
int WriteResult(const Rgb& result, const std::string& outFile) {
  std::string bytes, error;
  // A name that does not end in .png is written as JPEG; the verbs check the extension with
  // PhotoName before they read the photo. The picture is encoded in memory first, so an encoding
  // error does not touch OUT.
  if (!(EndsWith(outFile, ".png") ? WritePng(result, bytes, error) : WriteJpeg(result, bytes, error))) return Fail(error);
  if (!platform::fs::writeFileAtomic(outFile, bytes, &error)) return Fail(error);
  std::cout << "wrote " << outFile << " (" << result.width << " x " << result.height << ")\n";
  return 0;
}

// The working image's short side for a road that only runs the final: the final run works
// from the photo itself, so the working image (the whole photo in 16 bits at short side 0)
// would be made only to be thrown away.
constexpr int kFinalOnlyWorkingSide = 32;

// One correction context and engine on a photo; the context is released at the end.
struct Engine {
  // The constructor makes the context's state and the destructor gives it back. An Engine must not
  // be copied, because both copies would release the same state.
  QORParam param;
  QOR qor;
  // Describes the photo's pixels without owning them. The Rgb given to Start must keep its buffer,
  // neither resized nor moved, until the last run that reads it.
  QORImageBase in;
  Engine() { param.state = QOR_ParamInit(&param); }
  ~Engine() { QOR_ParamExit(param.state); }
  bool Start(Rgb& photo, int shortSide, std::string& error) {
    // The constructor cannot return an error, so a state that could not be made is noticed here.
    // Every road that hands over a whole photo passes through Start before its first run.
    if (!param.state) return error = "the engine could not start, code " + std::to_string(param.lastError), false;
    in.SetImageData(photo.width, photo.height, photo.width * 3, photo.bytes.data(), QORImageBase::RAW8_0,
                    QORImageBase::sRGB);
    // The short side has to be known when SetImage takes the photo, because the working image is
    // made from it.
    qor.SetQORShortSize(shortSide);
    if (!qor.SetImage(param, in)) return error = "the image was refused, code " + std::to_string(qor.GetErrorCode()), false;
    return true;
  }
  // The final run: the photo of Start corrected at its full size into result.
  bool Final(const Rgb& photo, Rgb& result) {
    result.width = photo.width;
    result.height = photo.height;
    // The buffer gets its size before its address goes into the descriptor; a later resize could
    // move it and leave the address pointing to freed memory.
    result.bytes.resize(photo.bytes.size());
    QORImageBase out;
    out.SetImageData(result.width, result.height, result.width * 3, result.bytes.data(), QORImageBase::RAW8_0,
                     QORImageBase::sRGB);
    return qor.ExecFinal(param, in, out);
  }
  // The same into the photo's own pixels, for a road that needs the photo no more: the
  // final run reads each input row before it writes it, or the whole input first.
  bool FinalInPlace() { return qor.ExecFinal(param, in, in); }
};

// A photo read row by row through the platform's decoder (the rows readBgrPicture reads),
// handed to the engine as R, G, B.
class PhotoRows : public QORRowSource {
 public:
  // False when the photo cannot be opened or described: the whole-photo road says why.
  bool Open(const std::string& file) {
    namespace im = platform::imaging;
    // A JPEG's rows come straight from libjpeg in R, G, B order: the pixels the frame gives
    // in B, G, R, without a pass to swap them. Its header is read once, here.
    auto jpeg = std::make_unique<im::JpegReader>();
    // A file that opens as a JPEG with a good header is read by this reader or not at all: a zero
    // size or a failed start ends with false. Other files go on to the general decoder. The reader
    // is moved into jpeg_ after it has started, so in Read a set jpeg_ means that rows can be
    // fetched.
    if (jpeg->open(file) && jpeg->readHeader() == im::JpegReader::Header::Ok) {
      width_ = jpeg->width();
      height_ = jpeg->height();
      if (width_ == 0 || height_ == 0 || !jpeg->start(im::JpegReader::Output::Rgb)) return false;
      jpeg_ = std::move(jpeg);
      return true;
    }
    std::unique_ptr<im::Decoder> decoder;
    // The steps stop at the first failure. The decoder ends with this function, while the frame is
    // held by frame_ and serves the later reads.
    return !im::failed(im::Decoder::createFromFilename(file, decoder)) && !im::failed(decoder->getFrame(0, frame_)) &&
           !im::failed(frame_->getPixelFormat(format_)) && !im::failed(frame_->getSize(width_, height_));
  }
  int Width() const { return static_cast<int>(width_); }
  int Height() const { return static_cast<int>(height_); }
  bool Failed() const { return failed_; }

  // Delivers the next count rows, each stride bytes after the last. Rows come strictly from top to
  // bottom; there is no way back, so a second pass needs a new object. A failure is also kept in
  // failed_, by which FinalInRows tells a bad photo from a run that failed for another reason.
  bool Read(uint8_t* rows, int64_t stride, int count) override {
    namespace im = platform::imaging;
    if (jpeg_) {
      for (int y = 0; y < count; ++y)
        if (!jpeg_->readRow(rows + y * stride)) return failed_ = true, false;
      return true;
    }
    const uint32_t bytes = im::bytesPerPixel(format_);
    // The frame is asked for an area, so the next row has to be counted here. On the JPEG path
    // next_ stays 0, because that reader keeps its own place.
    const im::Rect area{0, static_cast<int32_t>(next_), static_cast<int32_t>(width_), count};
    // Pixels of four bytes do not fit into the caller's rows of three, so they are decoded into
    // scratch_ first and the alpha byte is left out. Other formats are decoded straight into the
    // caller's rows, with the caller's stride.
    const bool alpha = format_ == im::PixelFormat::Bgra32;
    const uint32_t step = alpha ? width_ * bytes : static_cast<uint32_t>(stride);
    if (alpha) scratch_.resize(static_cast<size_t>(step) * count);
    uint8_t* to = alpha ? scratch_.data() : rows;
    if (im::failed(frame_->copyPixels(&area, step, static_cast<uint64_t>(step) * count, to))) return failed_ = true, false;
    next_ += count;
    for (int y = 0; y < count; ++y) {
      const uint8_t* s = to + static_cast<size_t>(y) * step;
      uint8_t* d = rows + y * stride;
      for (uint32_t x = 0; x < width_; ++x, s += bytes, d += 3) {
        // All three bytes are read before one is written, because without alpha source and target
        // are the same memory. Writing red first would destroy the blue that still has to move to
        // the end of the pixel.
        const uint8_t b = s[0], g = s[1], r = s[2];
        d[0] = r, d[1] = g, d[2] = b;
      }
    }
    return true;
  }

 private:
  std::shared_ptr<platform::imaging::Frame> frame_;
  std::unique_ptr<platform::imaging::JpegReader> jpeg_;
  platform::imaging::PixelFormat format_ = platform::imaging::PixelFormat::Bgr24;
  uint32_t width_ = 0, height_ = 0, next_ = 0;
  std::vector<uint8_t> scratch_;
  bool failed_ = false;
};

// The engine's rows encoded as they come into a JPEG that appears whole or not at all, as
// WriteJpeg encodes a whole picture.
class JpegRows : public QORRowSink {
 public:
  explicit JpegRows(const std::string& file) : file_(file) {}
  // The file is opened before the encoder starts, since the encoder may already hand bytes to the
  // sink. The sink keeps the address of this object, which must therefore stay where it is from
  // here on.
  bool Start(int width, int height, std::string& error) {
    if (!file_.open()) return error = Why("cannot create " + file_.temporaryPath().string()), false;
    const auto sink = [this](const uint8_t* data, size_t size) { return file_.write(data, size); };
    if (!writer_.startWithDefaults(sink, width, height, 3, 92)) return error = WriterError(), false;
    return true;
  }
  bool Write(const uint8_t* rows, int64_t stride, int count) override {
    // The encoder takes a list of row addresses. The list is a member, so bands of the same size
    // use its memory again.
    pointers_.resize(static_cast<size_t>(count));
    for (int y = 0; y < count; ++y) pointers_[y] = rows + y * stride;
    if (!writer_.writeRows(pointers_.data(), pointers_.size())) return failed_ = true, false;
    return true;
  }
  bool Failed() const { return failed_; }
  // The encoder has to finish first, because its last bytes still go into the temporary file; the
  // commit then puts that file in the place of the target. Until then OUT is not replaced.
  bool Finish(std::string& error) {
    if (!writer_.finish()) return error = WriterError(), false;
    if (!file_.commit()) return error = Why("cannot write " + file_.target().string()), false;
    return true;
  }
  std::string WriterError() const {
    // When a write fails, the sink returns false and the encoder knows no more than that. The file
    // is therefore asked first, so that the message names the real cause, a full disk for
    // instance.
    return file_.failed() ? Why("cannot write " + file_.temporaryPath().string()) : writer_.error();
  }

 private:
  std::string Why(const std::string& what) const {
    // Without a stored error number the text of 0 would read like a success, so a general
    // input/output error stands in for it.
    return what + ": " + std::strerror(file_.error() ? file_.error() : EIO);
  }
  // Declared before the encoder and so destroyed after it: the encoder's sink points to this file.
  platform::fs::AtomicOutputFile file_;
  platform::imaging::JpegWriter writer_;
  std::vector<const uint8_t*> pointers_;
  bool failed_ = false;
};

// The quadrangle's four sides, two pixels wide, in the colour given.
void DrawQuad(Rgb& img, const FdQuad& q, const unsigned char colour[3]) {
  // Joins each corner to the next and the last to the first, so the corners must go round the
  // outline. Given in reading order, two of the sides would become diagonals.
  for (int k = 0; k < 4; ++k) {
    const FdPoint a = q.corner[k], b = q.corner[(k + 1) % 4];
    // One step for each pixel of the longer direction leaves no gaps. From (0,0) to (10,4) there
    // are 10 steps, and step 5 is (5,2). The minimum of 1 avoids a division by zero when both
    // corners are the same point.
    const int steps = std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), 1});
    for (int i = 0; i <= steps; ++i) {
      const int x = a.x + (b.x - a.x) * i / steps, y = a.y + (b.y - a.y) * i / steps;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int px = x + dx, py = y + dy;
          // A box may reach over the edge of the photo. The parts outside are skipped one pixel at
          // a time, so the rest of the side is still drawn.
          if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
          std::memcpy(&img.bytes[(static_cast<size_t>(py) * img.width + px) * 3], colour, 3);
        }
    }
  }
}

// Through the platform's writers, which leave no half-written file behind.
bool WriteDrawn(const Rgb& img, const std::string& file, std::string& error) {
  namespace im = platform::imaging;
  auto stream = std::make_shared<im::ImagingStream>();
  if (im::failed(stream->initializeFromFilename(file))) return error = "cannot write " + file, false;
  if (EndsWith(file, ".png")) {
    // The PNG frame takes B, G, R, hence the copy in the other order; the JPEG writer below takes
    // the rows as they are.
    std::vector<unsigned char> bgr(img.bytes.size());
    for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = img.bytes[i + 2], bgr[i + 1] = img.bytes[i + 1], bgr[i + 2] = img.bytes[i];
    im::PngEncoder encoder;
    std::shared_ptr<im::PngFrameEncode> frame;
    im::PixelFormat format = im::PixelFormat::Bgr24;
    const uint32_t stride = static_cast<uint32_t>(img.width) * 3;
    // The order is part of the work: size and format have to be set before the pixels, and the
    // frame is committed before the encoder that contains it. The chain ends at the first step
    // that fails.
    if (im::failed(encoder.initialize(stream)) || im::failed(encoder.createNewFrame(frame)) ||
        im::failed(frame->initialize()) || im::failed(frame->setSize(img.width, img.height)) ||
        im::failed(frame->setPixelFormat(format)) ||
        im::failed(frame->writePixels(img.height, stride, bgr.size(), bgr.data())) || im::failed(frame->commit()) ||
        im::failed(encoder.commit()))
      return error = "cannot write " + file, false;
    return true;
  }
  im::JpegWriter writer;
  const auto sink = [&](const uint8_t* data, size_t size) { return !im::failed(stream->write(data, size)); };
  if (!writer.start(sink, img.width, img.height, 2, 2, 90)) return error = writer.error(), false;
  for (int y = 0; y < img.height; ++y)
    if (!writer.writeRow(&img.bytes[static_cast<size_t>(y) * img.width * 3])) return error = writer.error(), false;
  // Finishing the encoder still writes to the stream, so the stream is committed after it.
  if (!writer.finish() || im::failed(stream->commit())) return error = "cannot write " + file, false;
  return true;
}

// The tool writes the formats of these three endings. The verbs ask this before they read a photo,
// so that a wrong OUT is refused at once.
bool PhotoName(const std::string& file) {
  return EndsWith(file, ".png") || EndsWith(file, ".jpg") || EndsWith(file, ".jpeg");
}

const char* SceneName(int c) {
  switch (c) {
    case kSceneNone: return "none";
    case kScenePortrait: return "portrait";
    case kSceneNight: return "night";
    case kSceneLandscape: return "landscape";
    case kSceneDark: return "dark";
    case kSceneGrey: return "grey";
    default: return "?";
  }
}

std::string TemperatureText(int t) {
  // The field holds either a temperature or one of the special values that say why there is none.
  // Those are picked out first; of the rest, a number above 0 and below kNoEstimate is printed as
  // a temperature.
  switch (t) {
    case QORColourBalance::kNoEstimate: return "none (no estimate)";
    case QORColourBalance::kFacesPresent: return "none (faces)";
    case QORColourBalance::kNoSkinPixels: return "none (no skin-like colours)";
    case QORColourBalance::kSkinBlack: return "none (skin-like colours are black)";
    default: return t > 0 && t < QORColourBalance::kNoEstimate ? std::to_string(t) + " K" : "none";
  }
}

int RunAutoFix(int argc, char** argv) {
  if (argc < 4) return UsageError("autofix needs IN and OUT");
  const std::string inFile = argv[2], outFile = argv[3];
  int scene = phototune::StepArguments(phototune::Step::AutoFixScene).fallback;
  bool useExif = false;
  std::vector<cli::Given> given;
  int i = 4;
  // The reader moves i past the options it knows. If it stops before the end of the command line,
  // the argument it stopped at is the unknown one.
  if (auto bad = AutoFixOptions().read(i, argc, argv, given)) return UsageError(*bad);
  if (i < argc) return UsageError(std::string("unknown argument ") + argv[i]);
  for (const cli::Given& g : given) {
    // The table has two options, so what is not --exif is --scene. A third option would need its
    // own test here.
    if (g.is("--exif")) useExif = true;
    else scene = static_cast<int>(g.number());
  }
  if (!PhotoName(outFile)) return UsageError("OUT must end in .jpg, .jpeg or .png");
  Rgb input;
  std::string error;
  if (!ReadPhoto(inFile, input, error)) return Fail(error);
  Engine engine;
  if (!engine.Start(input, kFinalOnlyWorkingSide, error)) return Fail(error);
  // Queues the fix; the work is done by the final run below, which writes into input. From then on
  // input is the result.
  QOR_AutoImageFixOn(&engine.param, false, useExif, true, scene);
  if (!engine.FinalInPlace())
    return Fail("the automatic fix failed, code " + std::to_string(engine.qor.GetErrorCode()));
  // The context shows its state as an untyped pointer, which is cast back here. The values are the
  // engine's own and are read by reference, so they have to be printed after the run and before
  // engine goes.
  const QORAutoFixState& fix = *static_cast<QORParamState*>(engine.param.state)->autoFix;
  if (fix.decision.analysisValid == 0) std::cout << "analysis: no usable luma range, the photo is left as it is\n";
  std::cout << "scene: " << SceneName(fix.sceneClass) << " (class " << fix.sceneClass << ", confidence "
            << fix.sceneConfidence << "; the cells voted " << SceneName(fix.decision.type) << ")\n"
            << "strength: " << fix.autoFixStrength << "\n"
            << "colour temperature: " << TemperatureText(fix.colourBalance.colourTemperature) << "\n";
  return WriteResult(input, outFile);
}

int RunFaces(int argc, char** argv) {
  if (argc < 3) return UsageError("faces needs a PHOTO");
  const std::string photo = argv[2];
  std::string drawTo;
  std::vector<cli::Given> given;
  int i = 3;
  if (auto bad = FacesOptions().read(i, argc, argv, given)) return UsageError(*bad);
  if (i < argc) return UsageError(std::string("unknown argument ") + argv[i]);
  // With a single option in the table every entry is --draw, and the last one given counts.
  for (const cli::Given& g : given) drawTo = g.text;
  if (!drawTo.empty() && !PhotoName(drawTo)) return UsageError("--draw OUT must end in .jpg, .jpeg or .png");
  Rgb input;
  std::string error;
  if (!ReadPhoto(photo, input, error)) return Fail(error);
  Engine engine;
  QORParam& param = engine.param;
  QOR& qor = engine.qor;
  if (!engine.Start(input, 0, error)) return Fail(error);
  QOR_FaceDetectOn(&param);
  // Runs without an output image: the face list is wanted, not a picture. The list can be asked
  // for after this run.
  if (!qor.Exec(param)) return Fail("face detection failed, code " + std::to_string(qor.GetErrorCode()));
  const int n = QOR_GetFacePosNum(&param);
  int bw = 0, bh = 0;
  QOR_GetFaceDetectImageSize(&param, bw, bh);
  std::cout << "engine: " << n << " face(s), found on " << bw << " x " << bh << "\n";
  // The size is at least 1, so a count of 0 still gives a valid array, and a negative one does not
  // turn into a huge size.
  std::vector<QORFacePosition> faces(std::max(n, 1));
  if (n > 0) QOR_GetFacePos(&param, faces.data(), n);
  for (int i = 0; i < n; ++i) {
    const QORFacePosition& f = faces[i];
    std::cout << "  face " << i + 1 << ": score " << f.score << ", corners (" << f.p0.x << "," << f.p0.y << ") (" << f.p1.x
              << "," << f.p1.y << ") (" << f.p2.x << "," << f.p2.y << ") (" << f.p3.x << "," << f.p3.y << "), eyes ("
              << f.e1.x << "," << f.e1.y << ") (" << f.e2.x << "," << f.e2.y << "), mouth (" << f.m.x << "," << f.m.y
              << ")\n";
  }

  // The detector at the options the engine sets, on the whole photo.
  std::vector<unsigned char> bgr(input.bytes.size());
  for (size_t i = 0; i < bgr.size(); i += 3)
    bgr[i] = input.bytes[i + 2], bgr[i + 1] = input.bytes[i + 1], bgr[i + 2] = input.bytes[i];
  // The detector takes its sizes as 16-bit numbers. With 50000 as the limit both casts below keep
  // their value, since 65535 is the largest they hold.
  if (input.width > 50000 || input.height > 50000) return Fail("the photo is too large for the detector");
  FdImageInfo info{};
  info.pixels = bgr.data();
  info.width = static_cast<uint16_t>(input.width), info.height = static_cast<uint16_t>(input.height);
  info.stride = input.width * 3;
  // The offsets tell the detector where each colour lies in a pixel. They match the B, G, R order
  // of the copy made above.
  info.bytesPerPixel = 3, info.redOffset = 2, info.greenOffset = 1, info.blueOffset = 0;
  FdDetectOption option;
  // The defaults go in first and the engine's settings over them; the other way round the defaults
  // would wipe them out.
  FdInitOption(&option);
  TQFaceDetect_SetOption(option, input.width, input.height, "normalMode");
  FdDetectResult* result = nullptr;
  // The return value has two meanings: the number of faces, or an error code when it is negative.
  // The result is allocated by the detector and given back through FdFreeDetectResult after the
  // loop, as the records point into it.
  const int32_t found = FdFaceDetection(&info, &option, &result);
  if (found < 0) return Fail("the detector failed, code " + std::to_string(found));
  std::cout << "detector: " << found << " face(s)\n";
  static const char* const kKinds[] = {"", "frontal", "turned", "", "turned (other side)", "", "", "", "profile"};
  for (int i = 0; i < found; ++i) {
    const FdFaceRecord& r = result->face[i];
    // The table has entries 0 to 8, so the kind is checked against that range before it is used as
    // an index. The value 16 lies outside and is handled first.
    const char* kind = r.kind == 16 ? "profile (other side)" : r.kind >= 1 && r.kind <= 8 ? kKinds[r.kind] : "?";
    auto quad = [](const FdQuad& q) {
      std::ostringstream o;
      for (int k = 0; k < 4; ++k) o << (k ? " " : "") << "(" << q.corner[k].x << "," << q.corner[k].y << ")";
      return o.str();
    };
    std::cout << "  face " << i + 1 << ": " << kind << ", angle " << r.angle << ", score " << r.score << "\n"
              << "    box " << quad(r.face) << "\n    left eye " << quad(r.leftEye) << "\n    right eye "
              << quad(r.rightEye) << "\n    mouth " << quad(r.mouth) << "\n";
    static const unsigned char kGreen[3] = {0, 230, 0}, kBlue[3] = {40, 90, 255}, kRed[3] = {255, 30, 30};
    // The boxes are drawn into input even when no copy is wanted. That changes no finding, because
    // the detector worked on its own copy and is done by now.
    DrawQuad(input, r.face, kGreen);
    DrawQuad(input, r.leftEye, kBlue);
    DrawQuad(input, r.rightEye, kBlue);
    DrawQuad(input, r.mouth, kRed);
  }
  FdFreeDetectResult(&result);
  if (!drawTo.empty()) {
    if (!WriteDrawn(input, drawTo, error)) return Fail(error);
    std::cout << "drawn: " << drawTo << "\n";
  }
  return 0;
}

// The portrait corrections by verb: the automatic form on the faces found, the manual one
// on a region.
struct Portrait {
  // The automatic form takes the strength alone and relies on the faces the run finds; the manual
  // form gets a region from the caller. The step gives the range and the default of the strength.
  void (*automatic)(QORParam*, int);
  void (*manual)(QORParam*, QORFacePosition*, int);
  phototune::Step step;
};
const std::map<std::string, Portrait> kPortraits = {
    {"skin", {QOR_AutoSmartSkinOn, QOR_ManualSmartSkinOn, phototune::Step::SmartSkin}},
    {"sharpness", {QOR_AutoFaceSharpnessOn, QOR_ManualFaceSharpnessOn, phototune::Step::FaceSharpness}},
    {"backlight", {QOR_AutoBackLightOn, QOR_ManualBackLightOn, phototune::Step::BackLight}},
};

int RunPortrait(int argc, char** argv, const Portrait& feature) {
  const std::string verb = argv[1];
  if (argc < 4) return UsageError(verb + " needs IN and OUT");
  const std::string inFile = argv[2], outFile = argv[3];
  if (!PhotoName(outFile)) return UsageError("OUT must end in .jpg, .jpeg or .png");
  // Kept in a variable for the whole function: the entries of given point to the options in this
  // table, so it may not end before them.
  const cli::OptionTable options = PortraitOptions(feature.step);
  int level = phototune::StepArguments(feature.step).fallback;
  bool manual = false;
  QORFacePosition region;
  std::vector<cli::Given> given;
  int i = 4;
  if (auto bad = options.read(i, argc, argv, given)) return UsageError(*bad);
  if (i < argc) return UsageError(std::string("unknown argument ") + argv[i]);
  for (const cli::Given& g : given) {
    if (g.is("--level")) {
      level = static_cast<int>(g.number());
      continue;
    }
    // Corner k takes the numbers 2k and 2k + 1, so corner 2 is made of X2 and Y2, the numbers 4
    // and 5. The order is that of the usage text: top left, top right, bottom left, bottom right.
    auto corner = [&](int k) {
      return QORPoint(static_cast<int>(g.number(2 * k)), static_cast<int>(g.number(2 * k + 1)));
    };
    region.p0 = corner(0), region.p1 = corner(1), region.p2 = corner(2), region.p3 = corner(3);
    manual = true;
  }
  Rgb input;
  std::string error;
  if (!ReadPhoto(inFile, input, error)) return Fail(error);
  Engine engine;
  if (!engine.Start(input, 0, error)) return Fail(error);
  if (manual)
    feature.manual(&engine.param, &region, level);
  else
    feature.automatic(&engine.param, level);
  // The calls above return nothing, so this is the one sign that a correction was refused. Without
  // the test the run would go on without it.
  if (engine.param.lastError != TQR_SUCCESS) return Fail(verb + " was not queued, code " + std::to_string(engine.param.lastError));
  Rgb result;
  if (!engine.Final(input, result)) {
    // TQR_PARAMETER with a given region gets the hint about its corners. For the automatic form
    // the hint would make no sense, as the caller gave no region.
    const int code = engine.qor.GetErrorCode();
    return Fail("the run failed, code " + std::to_string(code) +
                (code == TQR_PARAMETER && manual ? " (the region must lie inside IN with its corners in order)" : ""));
  }
  // Read after the run, since the faces are found during it. With a region from the caller the
  // number says nothing and is left out.
  if (!manual) std::cout << "faces: " << QOR_GetFacePosNum(&engine.param) << "\n";
  PrintStages(engine.qor.LastStageReport());
  return WriteResult(result, outFile);
}

// A photo in an engine, the preview a run writes, and the steps of a command line queued
// and run on it.
struct Session {
  // Holds what belongs together from the first step to the last run. The descriptor previewImage
  // points into preview, so the bytes of preview must stay in place as long as runs write into
  // them.
  Engine engine;
  Rgb preview;
  QORImageBase previewImage;
  // True while jobs are queued that no run has entered yet. Steps sets it after each accepted job
  // and Run clears it; --undo and the snapshot need it, because they work on entered jobs.
  bool queued = false;

  bool Start(Rgb& photo, int shortSide, std::string& error) { return engine.Start(photo, shortSide, error); }

  bool Run() {
    // The preview's pixels are made for the first run that writes them.
    if (preview.bytes.empty()) {
      int ww = 0, wh = 0;
      // The engine decides the size of the preview from the short side given to Start, so it is
      // asked and not computed here. Later runs use the same buffer.
      engine.qor.GetOutputImageSize(ww, wh);
      preview.width = ww;
      preview.height = wh;
      preview.bytes.assign(static_cast<size_t>(ww) * wh * 3, 0);
      previewImage.SetImageData(ww, wh, ww * 3, preview.bytes.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    }
    if (!engine.qor.Exec(engine.param, previewImage)) {
      std::cerr << "qortool: the run failed, code " << engine.qor.GetErrorCode() << "\n";
      return false;
    }
    PrintStages(engine.qor.LastStageReport());
    // Cleared after a successful run alone; after a failure the jobs still count as queued.
    queued = false;
    return true;
  }

  // The full-size run of photo into result.
  bool Final(Rgb& photo, Rgb& result) {
    // The result is a buffer of its own, so photo keeps its pixels. The snapshot check needs that,
    // because it starts its second engine from the same photo.
    result.width = photo.width;
    result.height = photo.height;
    result.bytes.assign(photo.bytes.size(), 0);
    QORImageBase out;
    out.SetImageData(result.width, result.height, result.width * 3, result.bytes.data(), QORImageBase::RAW8_0,
                     QORImageBase::sRGB);
    if (!engine.qor.ExecFinal(engine.param, engine.in, out)) {
      std::cerr << "qortool: the final run failed, code " << engine.qor.GetErrorCode() << "\n";
      return false;
    }
    PrintStages(engine.qor.LastStageReport());
    return true;
  }
  // The same into the photo's own pixels.
  bool FinalInPlace() {
    if (!engine.FinalInPlace()) {
      std::cerr << "qortool: the final run failed, code " << engine.qor.GetErrorCode() << "\n";
      return false;
    }
    PrintStages(engine.qor.LastStageReport());
    return true;
  }

  // Queues and runs the steps in their order; 0, or the exit code.
  int Steps(const std::vector<cli::Given>& steps);
};

// The steps of argv[first] onwards, every value checked against its range before any file
// is read; the usage error's text, or nothing.
std::optional<std::string> ReadSteps(int first, int argc, char** argv, std::vector<cli::Given>& steps) {
  int i = first;
  // The reader stops at the first argument it does not know, and that one is named below.
  if (auto bad = StepOptions().read(i, argc, argv, steps)) return bad;
  if (i < argc) return std::string("unknown argument ") + argv[i];
  return std::nullopt;
}

int Session::Steps(const std::vector<cli::Given>& steps) {
  QORParam& param = engine.param;
  std::string error;
  // The engine's calls report through lastError. Each step is therefore checked right after its
  // call, and the first failure ends the command line with its name.
  auto checked = [&](const std::string& what) {
    if (param.lastError == TQR_SUCCESS) return true;
    std::cerr << "qortool: " << what << " failed, code " << param.lastError << "\n";
    return false;
  };
  for (const cli::Given& g : steps) {
    const std::string& opt = g.option->name;
    auto at = [&](size_t k) { return static_cast<int>(g.number(k)); };
    // The size had to be known before the engine got the photo, so the caller has dealt with this
    // option already.
    if (opt == "--preview") continue;
    if (opt == "--run") {
      if (!Run()) return 1;
      continue;
    }
    if (opt == "--undo" || opt == "--redo") {
      // The option lets through the names of this map alone, so the lookup finds an entry.
      const Feature& f = kFeatures.at(g.text);
      // Only entered jobs have a history to step.
      if (queued && !Run()) return 1;
      (opt == "--undo" ? f.back : f.forward)(&param);
      if (!checked(opt)) return 1;
      continue;
    }
    if (opt == "--mask") {
      Rgb picture;
      if (!ReadPhoto(g.text, picture, error)) return Fail(error);
      // One byte for each pixel of the mask file, 255 as soon as one of its colours is not 0. A
      // pixel of 1, 0, 0 already belongs to the object, which matters for JPEG files, whose black
      // areas may be slightly off black. The mask is no job, so queued stays as it is.
      std::vector<unsigned char> mask(static_cast<size_t>(picture.width) * picture.height);
      for (size_t k = 0; k < mask.size(); ++k)
        mask[k] = picture.bytes[3 * k] || picture.bytes[3 * k + 1] || picture.bytes[3 * k + 2] ? 255 : 0;
      QOR_SetObjectMask(&param, mask.data(), mask.size(), picture.width, picture.height);
      if (!checked(opt)) return 1;
      continue;
    }
    if (opt == "--mono") {
      // The toning effects take no value; their job carries level 1.
      QOR_MonoTransOn(&param, 1);
    } else if (opt == "--sepia") {
      QOR_SepiaTransOn(&param, 1);
    } else if (opt == "--finetune") {
      int arrays[6][4];
      if (!ReadFineTune(g.text, arrays, error)) return Fail(error);
      // The six rows go over in the order of the keys in ReadFineTune; the two places have to be
      // changed together.
      QOR_RGBFineTuneOn(&param, arrays[0], arrays[1], arrays[2], arrays[3], arrays[4], arrays[5]);
    } else if (opt == "--dust") {
      QORCircle c(at(0), at(1), at(2));
      QOR_CorrectionRemoveDustOn(&param, &c);
    } else if (opt == "--redeye-at") {
      // Four numbers are the rectangle and the fifth the strength, while the circle of --dust is
      // made of all its three.
      QORRect r(at(0), at(1), at(2), at(3));
      QOR_ManualRedeyeRemovalOn(&param, &r, at(4));
    } else if (opt == "--fisheye") {
      QOR_EffectFishEyeOn(&param, at(0), at(1), at(2));
    } else if (opt == "--miniature") {
      QOR_EffectMiniatureOn(&param, at(0), at(1), 0);
    } else if (opt == "--colour") {
      // The fifth number may be missing and then counts as 0. Asking for it without looking at the
      // size would read past the end of the numbers.
      QOR_AdjustImageCMYDOn(&param, at(0), at(1), at(2), at(3), g.numbers.size() > 4 ? at(4) : 0);
    } else {
      // The steps that take a single strength share one form of call. An option that has neither a
      // branch above nor an entry here makes at() throw.
      static const std::map<std::string, void (*)(QORParam*, int)> levels = {
          {"--brightness", QOR_AdjustImageBrightnessOn}, {"--contrast", QOR_AdjustImageContrastOn},
          {"--sharpness", QOR_AdjustImageSharpnessOn},   {"--shadeoff", QOR_AdjustImageShadeoffOn},
          {"--groundwork", QOR_AdjustImageRemoveGraundworkOn}, {"--softfocus", QOR_EffectSoftFocusOn},
          {"--pinhole", QOR_EffectPinholeOn},            {"--bgblur", QOR_EffectBackgroundBlurOn},
          {"--redeye", QOR_AutoRedeyeRemovalOn}};
      levels.at(opt)(&param, at(0));
    }
    if (!checked(opt)) return 1;
    // Reached by jobs alone: the other steps leave the loop body earlier with continue.
    queued = true;
  }
  return 0;
}

// The corrections of one engine saved, loaded into a second on the same photo, and both
// final results compared.
int RunSnapshot(int argc, char** argv) {
  if (argc < 3) return UsageError("snapshot needs a PHOTO");
  std::vector<cli::Given> steps;
  // The steps are checked before the photo is read, so a wrong value is reported without waiting
  // for a large file.
  if (auto bad = ReadSteps(3, argc, argv, steps)) return UsageError(*bad);
  Rgb input;
  std::string error;
  if (!ReadPhoto(argv[2], input, error)) return Fail(error);
  Session first;
  if (!first.Start(input, 0, error)) return Fail(error);
  if (const int code = first.Steps(steps)) return code;
  // The snapshot holds entered jobs: what is still queued is entered first.
  if (first.queued && !first.Run()) return 1;
  auto snapshot = std::make_unique<QORCorrectionParam400>();
  // Taken before the final run, so the snapshot holds the corrections as they were entered by the
  // steps.
  QOR_GetCorrectionParam(&first.engine.param, snapshot.get(), false);
  if (first.engine.param.lastError != TQR_SUCCESS)
    return Fail("the snapshot could not be taken, code " + std::to_string(first.engine.param.lastError));
  Rgb a, b;
  // Writes into a, not into the photo: the second engine has to start from the same untouched
  // pixels, or the comparison would mean nothing.
  if (!first.Final(input, a)) return 1;

  Session second;
  if (!second.Start(input, 0, error)) return Fail(error);
  // The jobs come from the snapshot, so the steps are not given to the second engine again; apart
  // from the mask it depends on the snapshot alone.
  QOR_SetCorrectionParam(&second.engine.param, snapshot.get());
  if (second.engine.param.lastError != TQR_SUCCESS)
    return Fail("the snapshot was refused, code " + std::to_string(second.engine.param.lastError));
  // The object mask is the caller's, not a result: the second engine is given it again.
  std::vector<cli::Given> masks;
  std::copy_if(steps.begin(), steps.end(), std::back_inserter(masks),
               [](const cli::Given& g) { return g.is("--mask"); });
  if (const int code = second.Steps(masks)) return code;
  if (!second.Final(input, b)) return 1;
  size_t differ = 0;
  // Adds 1 for each sample that is not equal. Both results have the size of input, so one index
  // serves both.
  for (size_t k = 0; k < a.bytes.size(); ++k) differ += a.bytes[k] != b.bytes[k];
  // A face count below 0 is shown as 0.
  std::cout << "snapshot: " << snapshot->jobCount << " job(s), " << std::max(snapshot->faceCount, 0) << " face(s)\n";
  if (differ == 0)
    std::cout << "identical: the loaded snapshot gives the same " << a.width << " x " << a.height << " image\n";
  else
    std::cout << "different: " << differ << " of " << a.bytes.size() << " samples differ\n";
  return differ == 0 ? 0 : 1;
}

// Whether the engine takes a photo of this size, in the 3-byte rows the row road hands over.
bool FitsTheEngine(const PhotoRows& rows) {
  // The width is widened to 64 bits before the multiplication, so that a very wide photo is judged
  // by its true row length and not by one that has overflowed.
  return QORInputSizeRefusal(rows.Width(), rows.Height(), int64_t{rows.Width()} * 3) == 0;
}

// Lies outside the exit codes 0 and 1 that FinalInRows returns, so the two meanings cannot be
// mixed up.
constexpr int kWholePhotoRoad = -1;

// The final run of the queued jobs from the photo's rows into OUT's: the exit code, or
// kWholePhotoRoad when the photo is to be taken whole after all.
int FinalInRows(Session& session, PhotoRows& rows, const std::string& inFile, const std::string& outFile) {
  JpegRows out(outFile);
  std::string error;
  // An OUT that cannot be made is reported as the whole-photo road reports it, after its run.
  if (!out.Start(rows.Width(), rows.Height(), error)) return kWholePhotoRoad;
  if (!session.engine.qor.ExecFinalInRows(session.engine.param, rows.Width(), rows.Height(), QORImageBase::sRGB, rows,
                                          out)) {
    // The engine reports one failure for all causes, so both ends are asked first: the photo that
    // could not be read, then the file that could not be written. If neither failed, the fault
    // lies in the run. None of these ways reaches Finish, so OUT is not replaced.
    if (rows.Failed()) return Fail(inFile + ": cannot be decoded");
    if (out.Failed()) return Fail(out.WriterError());
    // The whole-photo road would have met a photo that cannot be decoded first.
    Rgb whole;
    // Kept before the photo is read again for the sake of the message: a photo that cannot be read
    // is reported in place of this code.
    const int code = session.engine.qor.GetErrorCode();
    if (!ReadPhoto(inFile, whole, error)) return Fail(error);
    std::cerr << "qortool: the final run failed, code " << code << "\n";
    return 1;
  }
  // The report comes before the file is finished, so the stages are shown even when OUT then
  // cannot be completed.
  PrintStages(session.engine.qor.LastStageReport());
  if (!out.Finish(error)) return Fail(error);
  std::cout << "wrote " << outFile << " (" << rows.Width() << " x " << rows.Height() << ")\n";
  return 0;
}

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::cout << Usage();
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "faces") == 0) return RunFaces(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "snapshot") == 0) return RunSnapshot(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "autofix") == 0) return RunAutoFix(argc, argv);
  if (argc >= 2 && kPortraits.count(argv[1])) return RunPortrait(argc, argv, kPortraits.at(argv[1]));
  // redeye IN OUT [LEVEL] is IN OUT --redeye LEVEL, with the eyes found printed.
  std::vector<char*> redeyeArgs;
  // The new argument list points into these two strings, so they live in main as long as the list
  // is used, and they may not be changed after their addresses are taken.
  std::string redeyeOption = "--redeye",
              redeyeLevel = std::to_string(phototune::StepArguments(phototune::Step::RedEye).fallback);
  const bool redeye = argc >= 2 && std::strcmp(argv[1], "redeye") == 0;
  if (redeye) {
    if (argc < 4 || argc > 5) return UsageError("redeye needs IN and OUT");
    long long level = 0;
    if (argc == 5) {
      // Checked here although the steps are checked again later: at this place the message can
      // call the number LEVEL, as the usage does.
      if (auto bad = cli::readNumber(RedEyeLevel(), argv[4], level)) return UsageError(*bad);
      redeyeLevel = argv[4];
    }
    // "redeye a.jpg b.jpg 5" becomes "a.jpg b.jpg --redeye 5", and everything below treats it as
    // an ordinary command line. The flag redeye is kept for the list of rectangles at the end.
    redeyeArgs = {argv[0], argv[2], argv[3], redeyeOption.data(), redeyeLevel.data()};
    argc = static_cast<int>(redeyeArgs.size());
    argv = redeyeArgs.data();
  }
  if (argc < 3) return UsageError("IN and OUT are needed");
  const std::string inFile = argv[1], outFile = argv[2];
  if (!PhotoName(outFile)) return UsageError("OUT must end in .jpg, .jpeg or .png");
  std::vector<cli::Given> steps;
  if (auto bad = ReadSteps(3, argc, argv, steps)) return UsageError(*bad);
  int previewShort = 0;
  for (const cli::Given& g : steps)
    if (g.is("--preview")) previewShort = static_cast<int>(std::min<long long>(g.number(), INT_MAX));

  // A command line whose steps run no preview goes straight to the final run.
  bool previews = previewShort > 0;
  // These steps run, or may have to run, a preview, and a preview needs the working image. Without
  // them the steps merely queue jobs.
  for (const cli::Given& g : steps) previews = previews || g.is("--run") || g.is("--undo") || g.is("--redo");

  Rgb input;
  std::string error;
  Session session;
  PhotoRows rows;
  // A final run into a JPEG whose stages take the photo in rows reads, corrects and writes
  // it a band at a time, so that memory stays flat in the photo's size. Any other road, and
  // a photo the engine would refuse, takes the photo whole.
  if (!previews && !EndsWith(outFile, ".png") && !redeye && session.engine.param.state && rows.Open(inFile) && FitsTheEngine(rows)) {
    // A photo that cannot be decoded is reported before a step, as on the whole-photo road.
    std::ostringstream stepErrors;
    // Messages of the steps are caught, because a photo that cannot be decoded has to be reported
    // in their place. The old buffer goes back right after the steps, before the text is used and
    // before stepErrors ends.
    std::streambuf* const errors = std::cerr.rdbuf(stepErrors.rdbuf());
    // The engine has no image yet. That works here because the condition above ruled out the steps
    // that run something: these only put jobs and masks into the context.
    const int code = session.Steps(steps);
    std::cerr.rdbuf(errors);
    if (code) {
      if (!ReadPhoto(inFile, input, error)) return Fail(error);
      std::cerr << stepErrors.str();
      return code;
    }
    // Asked after the steps, because the answer depends on the jobs that are queued by then.
    if (session.engine.qor.FinalRunsInRows(session.engine.param)) {
      const int code = FinalInRows(session, rows, inFile, outFile);
      if (code != kWholePhotoRoad) return code;
    }
    if (!ReadPhoto(inFile, input, error)) return Fail(error);
    // The jobs are already in the context, so the steps are not repeated; giving them again would
    // queue each correction twice. Only the photo is handed over before the final run below.
    if (!session.Start(input, kFinalOnlyWorkingSide, error)) return Fail(error);
  } else {
    if (!ReadPhoto(inFile, input, error)) return Fail(error);
    // With --run but without --preview the short side is 0, which makes the working image as large
    // as the photo. An engine that could not start also comes this way, and Start reports it.
    if (!session.Start(input, previews ? previewShort : kFinalOnlyWorkingSide, error)) return Fail(error);
    if (const int code = session.Steps(steps)) return code;
  }

  Rgb result;
  if (previewShort > 0) {
    // One more run enters what was queued after the last --run, so the preview shows all steps.
    // Its pixels are moved out afterwards, which is allowed because no further run writes to them.
    if (!session.Run()) return 1;
    result = std::move(session.preview);
  } else if (!session.FinalInPlace()) {
    return 1;
  } else {
    // The final run has written into the photo's own buffer, so input now holds the corrected
    // picture and is passed on without a copy.
    result = std::move(input);
  }
  if (redeye) {
    // Filled during the final run, so it is read here and not after the steps. The rectangles
    // refer to the photo at its full size, as that is what the run worked on.
    const RedEyeFindings& found = static_cast<QORParamState*>(session.engine.param.state)->autoRedEye;
    std::cout << "red eyes: " << found.count << "\n";
    for (int i = 0; i < found.count; ++i) {
      const QORRect& r = found.eyes[i];
      std::cout << "  " << r.left << "," << r.top << " - " << r.right << "," << r.bottom << "\n";
    }
  }
  return WriteResult(result, outFile);
}
