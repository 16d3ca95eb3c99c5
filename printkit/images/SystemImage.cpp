/*
 * Decodes one picture and brings its colours to sRGB through a chain of codec stages: frame,
 * colour transform where needed, scaler and format converter. The constructor opens the file and
 * judges its colour space. The first read builds the chain through prepareSource and keeps its end
 * in source_, from which GetImageLine and resizeToPNG both pull pixels. status_ carries a failure
 * from one call to the next and stops later reads. PNG output goes through a helper that must be
 * begun, written top to bottom and finished, in that order.
 */
#include "printkit/images/SystemImage.h"

#include <algorithm>
#include <new>

#include "platform/fs/AtomicOutputFile.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/images/ProfileDescription.h"

namespace orvane::sdk::rendering::images {

namespace img = platform::imaging;
using img::failed;

namespace {

constexpr const char* kLogSource = "images/SystemImage.cpp";
// Rows scaled and written per step of a PNG copy, so that no copy holds a whole picture.
constexpr uint32_t kPngBandBytes = 4u << 20;

uint32_t hex(img::HResult result) { return static_cast<uint32_t>(result); }

// The steps of writing one PNG file, each failure logged with its step.
class PngOutput {
 public:
  explicit PngOutput(const img::ImagingFactory& factory) : factory_(factory) {}

  // Each step needs the one before it, and the frame's size and pixel format must be set before a
  // row is written. The first failure ends the sequence.
  bool begin(const std::string& path, uint32_t width, uint32_t height) {
    if (!step(factory_.createPngEncoder(encoder_), "CreateEncoder error")) return false;
    if (!step(factory_.createStream(stream_), "CreateStream error")) return false;
    // Held before the file exists, as every work file the images write: the
    // clean-up of the work folder would otherwise delete it mid-way.
    auto file = std::make_unique<platform::fs::AtomicOutputFile>(path);
    CApplicationContext& context = CApplicationContext::getInstance();
    targetHold_ = context.holdWorkFile(path);
    // The temporary path has to be asked for here, since the next step moves `file` into the
    // stream and leaves the pointer empty.
    temporaryHold_ = context.holdWorkFile(file->temporaryPath().string());
    if (!step(stream_->initializeFromFile(std::move(file)), "InitializeFromFilename error")) return false;
    if (!step(encoder_->initialize(stream_), "Encoder Initialize error")) return false;
    if (!step(encoder_->createNewFrame(frame_), "CreateNewFrame error")) return false;
    if (!step(frame_->initialize(), "Frame Initialize error")) return false;
    if (!step(frame_->setSize(width, height), "SetSize error")) return false;
    img::PixelFormat format = img::PixelFormat::Bgra32;
    if (!step(frame_->setPixelFormat(format), "SetPixelFormat error")) return false;
    stride_ = width * 4;
    return true;
  }

  // Appends the next `lines` rows; `pixels` must hold lines × width × 4 bytes without padding
  // between rows.
  bool write(uint32_t lines, const uint8_t* pixels) {
    return step(frame_->writePixels(lines, stride_, static_cast<uint64_t>(stride_) * lines, pixels),
                "WritePixels error");
  }

  // The frame is committed before the encoder that contains it, and a failed frame leaves the
  // encoder uncommitted because && stops there.
  bool finish() {
    return step(frame_->commit(), "Frame Commit error") && step(encoder_->commit(), "Encoder Commit error");
  }

 private:
  static bool step(img::HResult result, const char* failure) {
    if (!failed(result)) return true;
    KREL_LOG(kError, "writeToPNG : %s", failure);
    return false;
  }

  const img::ImagingFactory& factory_;
  // Declared first so that they are let go last, after the file is closed.
  CApplicationContext::WorkFileHold targetHold_;
  CApplicationContext::WorkFileHold temporaryHold_;
  std::unique_ptr<img::PngEncoder> encoder_;
  std::shared_ptr<img::ImagingStream> stream_;
  std::shared_ptr<img::PngFrameEncode> frame_;
  uint32_t stride_ = 0;
};

}  // namespace

SystemImage::SystemImage(const std::string& path) {
  // The platform has no apartments to enter; the factory is asked for its
  // newer version first, as on every platform.
  status_ = img::ImagingFactory::create(2, factory_);
  // A failure here is not final: the older version is tried, and its result replaces status_.
  if (failed(status_)) {
    KREL_LOG(kError, "GetImageSize : CoCreateInstance(CLSID_WICImagingFactory2) error = 0x%08X", hex(status_));
    status_ = img::ImagingFactory::create(1, factory_);
    if (failed(status_)) {
      KREL_LOG(kError, "GetImageSize : CoCreateInstance(CLSID_WICImagingFactory1) error = 0x%08X", hex(status_));
      return;
    }
    KREL_LOG(kInfo, "GetImageSize : CoCreateInstance(CLSID_WICImagingFactory1) success");
  } else {
    KREL_LOG(kInfo, "GetImageSize : CoCreateInstance(CLSID_WICImagingFactory2) success");
  }
  status_ = factory_->createDecoderFromFilename(path, decoder_);
  if (failed(status_)) {
    KREL_LOG(kError, "GetImageSize : CreateDecoderFromFilename(%s) error", path.c_str());
    return;
  }
  status_ = decoder_->getFrame(0, frame_);
  if (failed(status_)) {
    KREL_LOG(kError, "GetImageSize : GetFrame(%s) error", path.c_str());
    return;
  }
  status_ = frame_->getSize(width_, height_);
  if (failed(status_)) {
    KREL_LOG(kError, "GetImageSize : GetSize error(%s) error", path.c_str());
    return;
  }
  checkSRGB();
}

SystemImage::~SystemImage() = default;

// Walks the colour contexts in the order the frame lists them until one decides. sRGB_ starts as
// true, so a return that does not touch it means sRGB; that is how a missing context and failed
// queries are answered. Only Adobe RGB or Display P3 in a profile, or a list that ends undecided,
// makes it false.
void SystemImage::checkSRGB() {
  auto isSrgb = [](const char* reason) { KREL_LOG(kInfo, "%s", reason); };
  auto notSrgb = [this](const char* reason) {
    KREL_LOG(kInfo, "%s", reason);
    sRGB_ = false;
  };
  KREL_LOG(kInfo, "================== checkSRGB ==================");
  if (failed(status_) || frame_ == nullptr) return isSrgb("Constructor error");
  uint32_t count = 0;
  // With no room offered, this call only asks for the count; the second call below fills the
  // contexts.
  const img::HResult counted = frame_->getColorContexts(0, nullptr, count);
  KREL_LOG(kInfo, "colorContextNum=%d", static_cast<int>(count));
  if (failed(counted) || count == 0) return isSrgb("No color context --> sRGB");
  colorContexts_.resize(count);
  for (img::ColorContextPtr& context : colorContexts_) {
    if (failed(factory_->createColorContext(context))) {
      colorContexts_.clear();
      return isSrgb("CreateColorContext Error --> sRGB");
    }
  }
  std::vector<img::ColorContext*> contexts;
  for (const img::ColorContextPtr& context : colorContexts_) contexts.push_back(context.get());
  uint32_t actual = 0;
  if (failed(frame_->getColorContexts(count, contexts.data(), actual)) || actual != count)
    return isSrgb("GetColorContexts Error --> sRGB");

  for (uint32_t j = 0; j < count; ++j) {
    const int index = static_cast<int>(j);
    img::ColorContextType type;
    if (failed(colorContexts_[j]->getType(type))) {
      KREL_LOG(kInfo, "[%d]:GetType --> Error --> sRGB", index);
      return;
    }
    if (type == img::ColorContextType::Uninitialized) {
      KREL_LOG(kInfo, "[%d]:GetType --> WICColorContextUninitialized", index);
      continue;
    }
    if (type == img::ColorContextType::Profile) {
      KREL_LOG(kInfo, "[%d]:GetType --> WICColorContextProfile", index);
      // Read in place: the context holds the frame's one copy of the profile.
      const std::vector<uint8_t>* held = colorContexts_[j]->profileBytes();
      const uint8_t* const profile = held != nullptr ? held->data() : nullptr;
      const size_t profileSize = held != nullptr ? held->size() : 0;
      KREL_LOG(kInfo, "[%d]:GetProfileBytes --> bufferSize= %d byte", index, static_cast<int>(profileSize));
      const ProfileAnswer answer = scanProfileDescriptions(profile, profileSize, [&](const std::string& text) {
        KREL_LOG(kInfo, "[%d]:profileDescription : %s", index, text.c_str());
      });
      switch (answer) {
        case ProfileAnswer::Srgb:
          KREL_LOG(kInfo, "[%d]:profileDescription --> sRGB", index);
          return;
        case ProfileAnswer::AdobeRgb:
          KREL_LOG(kInfo, "[%d]:profileDescription --> Adobe RGB", index);
          sRGB_ = false;
          return;
        case ProfileAnswer::DisplayP3:
          KREL_LOG(kInfo, "[%d]:profileDescription --> Display P3", index);
          sRGB_ = false;
          return;
        // A profile that is too short or undecided settles nothing: `continue` moves the outer
        // loop on, and the size test only affects logging.
        case ProfileAnswer::LengthError:
          KREL_LOG(kInfo, "[%d]:profile Length error", index);
          if (profileSize >= 132) KREL_LOG(kInfo, "--> Other than profile");
          continue;
        case ProfileAnswer::None:
          KREL_LOG(kInfo, "--> Other than profile");
          continue;
      }
    }
    if (type == img::ColorContextType::ExifColorSpace) {
      KREL_LOG(kInfo, "[%d]:GetType --> WICColorContextExifColorSpace", index);
      uint32_t value = 0;
      if (failed(colorContexts_[j]->getExifColorSpace(value))) {
        KREL_LOG(kInfo, "[%d]:GetExifColorSpace --> Error --> sRGB", index);
        return;
      }
      if (value == 1) {
        KREL_LOG(kInfo, "[%d]:GetExifColorSpace --> sRGB color space.", index);
        return;
      }
      // Unlike an Adobe RGB profile, this value does not end the walk. A later context may still
      // answer sRGB; if none decides, the image ends as not sRGB.
      if (value == 2)
        KREL_LOG(kInfo, "[%d]:GetExifColorSpace --> Adobe RGB color space.", index);
      else
        KREL_LOG(kInfo, "[%d]:GetExifColorSpace --> Unused(%d).", index, static_cast<int>(value));
      continue;
    }
    KREL_LOG(kInfo, "[%d]:GetType --> Other(%d).", index, static_cast<int>(type));
  }
  // Reached only when there was at least one context and none of them decided, for example a
  // single profile naming some other space.
  notSrgb("--> Other than sRGB");
}

// Prepares the conversion from the image's own colours to sRGB, with pixels coming out in
// `format`. sRGB_ is false only after checkSRGB has filled colorContexts_, so front() below finds
// an element. A stage that cannot be made answers SYSTEM_ERROR.
int32_t SystemImage::createColorTransform(img::PixelFormat format) {
  if (sRGB_) return 0;
  if (colorTransform_ != nullptr) return 0;
  if (failed(factory_->createColorContext(targetContext_))) {
    KREL_LOG(kError, "CreateColorContext Error");
    return util::SYSTEM_ERROR;
  }
  if (failed(targetContext_->initializeFromExifColorSpace(1))) {
    KREL_LOG(kError, "InitializeFromExifColorSpace Error");
    return util::SYSTEM_ERROR;
  }
  if (failed(factory_->createColorTransformer(colorTransform_))) {
    KREL_LOG(kError, "CreateColorTransformer error");
    return util::SYSTEM_ERROR;
  }
  // A description the transform cannot use leaves the pixels as they are.
  if (failed(colorTransform_->initialize(frame_, *colorContexts_.front(), *targetContext_, format))) {
    KREL_LOG(kError, "IWICColorTransform->Initialize error");
    // prepareSource reads this flag to route the frame around the transform, while a good status_
    // keeps isOpen() true.
    transformFailed_ = true;
    status_ = img::kOk;
  }
  KREL_LOG(kInfo, "createColorTransform success");
  return 0;
}

// Chains a scaler and a format converter behind `source`, the scaler even when the size stays the
// same. A failure is also stored in status_, so isOpen() is false afterwards.
int32_t SystemImage::createConverter(const img::BitmapSourcePtr& source, img::PixelFormat format, uint32_t width,
                                     uint32_t height) {
  auto fail = [this](img::HResult result, const char* text) {
    status_ = failed(result) ? result : img::kFail;
    KREL_LOG(kError, "createConverter : %s", text);
    return util::SYSTEM_ERROR;
  };
  img::HResult result = factory_->createBitmapScaler(scaler_);
  if (failed(result)) return fail(result, "CreateBitmapScaler error");
  result = scaler_->initialize(source, width, height, img::Interpolation::Linear);
  if (failed(result)) return fail(result, "Scaler Initialize error");
  result = factory_->createFormatConverter(converter_);
  if (failed(result)) return fail(result, "CreateFormatConverter error");
  result = converter_->initialize(scaler_, format);
  if (failed(result)) return fail(result, "Converter Initialize error");
  img::PixelFormat made;
  result = converter_->getPixelFormat(made);
  if (failed(result)) return fail(result, "Converter GetPixelFormat error");
  // Callers work out strides from 3 or 4 bytes a pixel, so a converter that settled on another
  // format would not match their buffers.
  if (made != format) return fail(img::kFail, "guidPixelFormat error");
  KREL_LOG(kInfo, "createConverter success");
  return 0;
}

// Chooses the chain once. An sRGB frame goes through scaler and converter; other colours go
// through the transform first, then through those two only if the size changes. The first success
// fixes format and size, and later calls return 0 whatever they ask, so one object serves either
// full-size line reads or PNG copies of one size.
int32_t SystemImage::prepareSource(img::PixelFormat format, uint32_t width, uint32_t height) {
  if (source_ != nullptr) return 0;
  if (!sRGB_) {
    const int32_t code = createColorTransform(format);
    if (code != 0) return code;
  }
  if (sRGB_ || transformFailed_) {
    // After a rejected transform the pixels pass with their colours unchanged, and from here on
    // isSRGB() answers true for this image.
    sRGB_ = true;
    const int32_t code = createConverter(frame_, format, width, height);
    if (code != 0) return code;
    source_ = converter_;
  } else if (width == width_ && height == height_) {
    source_ = colorTransform_;
  } else {
    const int32_t code = createConverter(colorTransform_, format, width, height);
    if (code != 0) return code;
    source_ = converter_;
  }
  return 0;
}

// Reads the rectangle in runs of adjoining rows. Its coordinates refer to the full-size picture,
// since the chain is prepared at width_ × height_. An empty rectangle answers 0 before the image
// is even checked.
int32_t SystemImage::GetImageLine(uint8_t* const* rows, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                  Order order) {
  if (width == 0 || height == 0) return 0;
  if (!isOpen()) return util::SYSTEM_ERROR;
  try {
    const int32_t code = prepareSource(img::PixelFormat::Bgr24, width_, height_);
    if (code != 0) return code;
    const uint32_t rowBytes = width * kBytesPerPixel;
    // With a width of 100 a row takes 300 bytes: if rows[0] is p, rows[1] is p + 300 and rows[2]
    // lies elsewhere, the first request covers n = 2 rows and the next one starts at i = 2.
    for (uint32_t i = 0; i < height;) {
      // Rows that follow each other in memory go in one request: the decoder then writes
      // them in place instead of through a row of its own.
      uint32_t n = 1;
      while (i + n < height && n < INT32_MAX && rows[i + n] == rows[i] + static_cast<uint64_t>(n) * rowBytes) ++n;
      // These casts may wrap for large values, but the rectangle is passed on only when the tests
      // below find its position and row size in range.
      const img::Rect lines{static_cast<int32_t>(x), static_cast<int32_t>(y + i), static_cast<int32_t>(width),
                            static_cast<int32_t>(n)};
      const img::HResult copied =
          x > INT32_MAX || y > INT32_MAX - i || width > INT32_MAX / kBytesPerPixel
              ? img::kInvalidArgument
              : source_->copyPixels(&lines, rowBytes, static_cast<uint64_t>(n) * rowBytes, rows[i]);
      if (failed(copied)) {
        KREL_LOG(kError, "GetImageLine : CopyPixels error");
        // A photo cut short is a file that cannot be read.
        return copied == img::kStreamRead ? util::OPEN_FILE_ERROR : util::SYSTEM_ERROR;
      }
      if (order == Order::Rgb)  // the codecs hand out B, G, R
        for (uint32_t k = 0; k < n; ++k) {
          uint8_t* px = rows[i + k];
          for (uint32_t p = 0; p < width; ++p, px += kBytesPerPixel) std::swap(px[0], px[2]);
        }
      i += n;
    }
  } catch (const std::bad_alloc&) {
    // A failed status_ makes isOpen() false, so later reads of this image are refused.
    status_ = img::kFail;
    KREL_LOG(kError, "GetImageLine : pbBuffer error");
    return util::MEMORY_ERROR;
  }
  return 0;
}

// Streams the scaled picture into a PNG band by band. An image that is not open, or a size with a
// zero side, answers 0 and writes no file.
int32_t SystemImage::resizeToPNG(const std::string& path, uint32_t width, uint32_t height) {
  if (failed(status_) || frame_ == nullptr) return 0;
  KREL_LOG(kInfo, "width  = %5d -> %5d", static_cast<int>(width_), static_cast<int>(width));
  KREL_LOG(kInfo, "height = %5d -> %5d", static_cast<int>(height_), static_cast<int>(height));
  const uint64_t length = static_cast<uint64_t>(width) * height * 4;
  KREL_LOG(kInfo, "length = %10lld", static_cast<long long>(length));
  if (length == 0) return 0;
  try {
    // Colours are brought to sRGB here as on every other road of a photo.
    const int32_t code = prepareSource(img::PixelFormat::Bgra32, width, height);
    if (code != 0) return code;
    // Must come before the stride, which could otherwise wrap, and before the height is cast for
    // the rectangles.
    if (width > INT32_MAX / 4 || height > INT32_MAX) {
      KREL_LOG(kError, "resizeToPNG : pbBuffer error");
      return util::MEMORY_ERROR;
    }
    const uint32_t stride = width * 4;
    // At width 5000 the stride is 20000 bytes and a band 4194304 / 20000 = 209 rows, so a height
    // of 3000 takes 14 full bands and one of 74. A row larger than the whole allowance makes the
    // quotient 0, which the clamp lifts to 1.
    const uint32_t band = std::clamp<uint32_t>(kPngBandBytes / stride, 1, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * band);
    PngOutput out(*factory_);
    if (!out.begin(path, width, height)) return util::SYSTEM_ERROR;
    KREL_LOG(kInfo, "m_pConverter->CopyPixels");
    for (uint32_t done = 0; done < height; done += band) {
      const uint32_t lines = std::min(band, height - done);
      const img::Rect rect{0, static_cast<int32_t>(done), static_cast<int32_t>(width), static_cast<int32_t>(lines)};
      if (failed(source_->copyPixels(&rect, stride, pixels.size(), pixels.data()))) {
        KREL_LOG(kError, "resizeToPNG : Converter CopyPixels error");
        return util::SYSTEM_ERROR;
      }
      if (!out.write(lines, pixels.data())) return util::SYSTEM_ERROR;
    }
    return out.finish() ? 0 : util::SYSTEM_ERROR;
  } catch (const std::bad_alloc&) {
    status_ = img::kFail;
    KREL_LOG(kError, "resizeToPNG : pbBuffer error");
    return util::MEMORY_ERROR;
  }
}

// Encodes pixels the caller already has, in a single write. Only the factory is needed, so this
// can work even for an image whose file could not be decoded. `pixels` must hold width × height ×
// 4 bytes.
int32_t SystemImage::writeToPNG(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels) {
  if (factory_ == nullptr || pixels == nullptr || width == 0 || height == 0 || width > INT32_MAX / 4)
    return util::SYSTEM_ERROR;
  PngOutput out(*factory_);
  if (!out.begin(path, width, height) || !out.write(height, pixels) || !out.finish()) return util::SYSTEM_ERROR;
  return 0;
}

}  // namespace orvane::sdk::rendering::images
