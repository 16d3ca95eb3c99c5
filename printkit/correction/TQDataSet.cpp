/*
 * Keeps the correction data sets in one process-wide list and runs the correction engine on them.
 * Setup registers a set with its paths, sizes and correction context; the setters then change only
 * that context. The preview run loads the raw source, corrects it at the preview size into a JPEG
 * and stays loaded for the next preview, while the final run writes a full-size BMP and unloads
 * the set. Only one set is recorded as loaded at a time, so loading another first unloads the
 * former. Nothing here takes a lock, so callers must hold theirs around each call.
 */
#include "printkit/correction/TQDataSet.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "phototune/engine/QORFunctions.h"
#include "phototune/image/QORException.h"
#include "platform/imaging/JpegCodec.h"
#include "printkit/base/FileUtil.h"
#include "printkit/images/OutputFile.h"
#include "printkit/images/PrintImage.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::correction {

namespace {

using images::OutputFile;

// The data sets and the JPEG settings of the latest setup, a part of the SDK's state.
struct Registry {
  // Held by pointer, so a TQDataSet* from searchDataSet stays valid when the vector grows. It ends
  // when the set is replaced under its name or all sets are released.
  std::vector<std::unique_ptr<TQDataSet>> dataSets;
  // Empty when no set is ready for a preview. It is set only after every loading step has
  // succeeded, so a matching name means the source, engine and preview buffer can be used again.
  std::string loadedName;
  int32_t jpegSubSampling = 0;
  int32_t jpegQuality = 0;
};

Registry& registry() { return state::SdkState::process().part<Registry>(); }

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

struct FileCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches
  // fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

stQorRational rational(const TQExifTag& t, int i) { return {t.rational[i][0], t.rational[i][1]}; }

void applyExif(QORParam& param, const std::vector<TQExifTag>& tags) {
  // The reset comes first, so a tag that is not in the list leaves nothing behind from an earlier
  // use of the context.
  QOR_SetExifReset(&param);
  for (const TQExifTag& t : tags) {
    stQorRational r[6];
    for (int i = 0; i < 6; ++i) r[i] = rational(t, i);
    // EXIF tag numbers are 16 bits wide, so only the low half selects the case. Tags without a
    // case are ignored.
    switch (t.tag & 0xFFFF) {
      case 0x0112: QOR_SetExifOrientation(&param, t.value); break;
      case 0x013E: QOR_SetExifWhitePoint(&param, r, 2); break;
      case 0x013F: QOR_SetExifPrimaryChroma(&param, r, 6); break;
      case 0x0211: QOR_SetExifYCbCrCoef(&param, r, 3); break;
      case 0x829A: QOR_SetExifExpTime(&param, r[0]); break;
      case 0x8827: QOR_SetExifISOSpeedRatings(&param, t.value); break;
      case 0x9000: {
        // The four bytes in memory order are the version's digit characters.
        int version = 0;
        // The bytes 0x30, 0x32, 0x32, 0x30, lowest first, are the digits 0, 2, 2, 0 and build up
        // as 0, 2, 22, 220.
        for (int i = 0; i < 4; ++i) version = version * 10 + ((static_cast<uint32_t>(t.value) >> (8 * i)) & 0xFF) - '0';
        // 1220 is what the digits of 0221 give when they are read from last to first, so that
        // order also ends as 221.
        QOR_SetExifVersion(&param, version == 1220 ? 221 : version);
        break;
      }
      case 0x9003: QOR_SetExifDateTimeOriginal(&param, t.rational[0][0], t.rational[0][1]); break;
      case 0x9209: QOR_SetExifFlash(&param, t.value); break;
      case 0xA001: QOR_SetExifColorSpace(&param, t.value); break;
      case 0xA300: QOR_SetExifFileSource(&param, t.value); break;
      case 0xA401: QOR_SetExifCustomRendered(&param, t.value); break;
      case 0xA402: QOR_SetExifExpMode(&param, t.value); break;
      case 0xA403: QOR_SetExifWBMode(&param, t.value); break;
      case 0xA406: QOR_SetExifSceneCaptureType(&param, t.value); break;
      case 0xA500: QOR_SetExifGamma(&param, r[0]); break;
      default: break;
    }
  }
}

// Sizes are stored as floats. The cast drops a fraction, and whole numbers up to 2^24 = 16777216
// come back exactly.
int32_t whole(float v) { return static_cast<int32_t>(v); }

size_t byteCount(const TQImageInfo& image) {
  // A picture of 100 by 50 pixels has rows of 300 bytes and needs 300 * 50 = 15000. Both factors
  // are widened first, so the product is not formed in int32_t.
  return static_cast<size_t>(whole(image.rowSize)) * static_cast<size_t>(whole(image.height));
}

// A buffer of the image's size, every byte 0xFF; false when memory runs out.
bool allocate(TQImageInfo& image) {
  try {
    image.data.assign(byteCount(image), 0xFF);
    return true;
  } catch (const std::bad_alloc&) {
    image.data = {};
    return false;
  }
}

// Wraps an image's buffer for the engine; false for a picture it cannot address.
bool wrap(TQImageInfo& image, QORImagesRAW8_0& out) {
  try {
    // The engine's image refers to this buffer rather than to a copy, so image.data must not be
    // resized or emptied while `out` is in use.
    out.SetBufferWithoutCopy(image.data.data(), whole(image.width), whole(image.height), whole(image.rowSize));
    return true;
  } catch (const QORException&) {
    return false;
  }
}

// Unloads a set: the engine and its output image go before the buffers they refer to. Paths,
// sizes, the filter number and the correction context stay, so the corrections still apply when
// the set is loaded again. The recorded name must be cleared too, or the next preview would skip
// loading and use an engine that is gone.
void freeTIRMMem(TQDataSet& ds) {
  ds.engine.reset();
  ds.outImage.reset();
  for (TQImageInfo* image : {&ds.srcImage, &ds.normalImage, &ds.finalImage}) image->data = {};
  if (registry().loadedName == ds.name) registry().loadedName.clear();
}

// Reads the whole raw source: a file shorter than the picture is refused, as
// its missing rows would be corrected and printed as whatever memory held.
bool preExecSrc(TQDataSet& ds) {
  // Each load starts with a clear flag, and only a short read sets it. A file that cannot be
  // opened therefore fails without counting as short.
  ds.sourceShort = false;
  std::unique_ptr<std::FILE, FileCloser> file(util::FileUtil::OpenFileUtf8(ds.srcPath, "rb"));
  if (file == nullptr) return false;
  if (!allocate(ds.srcImage)) return false;
  const size_t bytes = ds.srcImage.data.size();
  // The expected length comes from the registered size, not from the file. Bytes beyond it are not
  // read, so a longer file is accepted.
  ds.sourceShort = std::fread(ds.srcImage.data.data(), 1, bytes, file.get()) != bytes;
  if (ds.sourceShort) {
    std::printf("preExecSrc: %s is shorter than %zu bytes\n", ds.srcPath.c_str(), bytes);
    return false;
  }
  try {
    ds.engine = std::make_unique<QOR>();
    ds.outImage = std::make_unique<QORImagesRAW8_0>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return ds.engine->Init();
}

// The engine refuses to run while the context's error word is set; each
// request starts from a clear word, so one refused call does not fail the
// data set for good.
TQDataSet* begin(const std::string& name) {
  TQDataSet* ds = searchDataSet(name);
  if (ds == nullptr) {
    say("dataSet == NULL\n");
    return nullptr;
  }
  // The setters return whether this word is still TQR_SUCCESS after their engine call, so it has
  // to be clear before that call.
  ds->qorParam.lastError = TQR_SUCCESS;
  return ds;
}

// Releases the working memory of whichever other data set is loaded.
bool unloadOther(const std::string& name) {
  const std::string loaded = registry().loadedName;
  // Nothing loaded, or this very set loaded, counts as done. A recorded name that is no longer in
  // the list is an error and stops the run.
  if (loaded.empty() || loaded == name) return true;
  TQDataSet* other = searchDataSet(loaded);
  if (other == nullptr) {
    say("dataSet == NULL\n");
    say("freeTIRMMem Error \n");
    return false;
  }
  freeTIRMMem(*other);
  return true;
}

// Returns false, so a run can end with `return fail(...)`. Unloading the set makes the next run
// start again from the source file instead of going on with a half-loaded one.
bool fail(TQDataSet& ds, const char* text) {
  say(text);
  freeTIRMMem(ds);
  return false;
}

bool execJpegEnc(const TQImageInfo& image, const std::string& path) {
  const int32_t width = whole(image.width), height = whole(image.height);
  if (width <= 0 || height <= 0) {
    std::printf("Error: ImageSizeError !!! width=%d , height=%d", width, height);
    std::fflush(stdout);
    return false;
  }
  // Each failure below returns before commit(), so the output is committed only after the encoder
  // has finished.
  OutputFile out(path);
  if (!out.open()) return false;
  int h = 1, v = 1;
  images::PrintImage::SamplingFactors(registry().jpegSubSampling, h, v);
  platform::imaging::JpegWriter writer;
  // The encoder hands its bytes to `out` through a reference, so `out` is declared before the
  // writer and outlives it. The result of each write goes back to the encoder.
  if (!writer.start([&out](const uint8_t* data, size_t size) { return out.write(data, size); },
                    static_cast<uint32_t>(width), static_cast<uint32_t>(height), h, v, registry().jpegQuality))
    return false;
  const size_t rowBytes = static_cast<size_t>(whole(image.rowSize));
  for (int32_t y = 0; y < height; ++y)
    if (!writer.writeRow(image.data.data() + rowBytes * static_cast<size_t>(y))) return false;
  return writer.finish() && out.commit() == 0;
}

// BMP fields are little-endian. Shifting the bytes out one by one gives that order on any machine,
// so put32 writes 54 as 36 00 00 00 in hex.
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A 24-bit BMP, bottom row first; every write is checked and the file appears
// only when whole.
bool execBmpEnc(const TQImageInfo& image, const std::string& path) {
  const uint32_t width = static_cast<uint32_t>(whole(image.width));
  const uint32_t height = static_cast<uint32_t>(whole(image.height));
  const uint64_t rowSize = static_cast<uint64_t>(whole(image.rowSize));
  if (width == 0 || rowSize == 0) {
    say("execBmpEnc param Error \n");
    return false;
  }
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
  // line of (15 + 3) / 4 * 4 = 16.
  const uint64_t lineSize = (rowSize + 3) / 4 * 4;
  const uint64_t imageSize = lineSize * height;
  // 14 bytes of file header and 40 of info header; the pixels start right after them.
  constexpr uint32_t kHeader = 54;
  // The header stores the file size in 32 bits and the dimensions as signed 32-bit numbers, so
  // larger ones cannot be written. A negative dimension is refused here too, because as an
  // unsigned number it lies above INT32_MAX.
  if (imageSize > UINT32_MAX - kHeader || width > INT32_MAX || height > INT32_MAX) {
    say("execBmpEnc param Error \n");
    return false;
  }
  OutputFile out(path);
  if (!out.open()) return false;
  // The fields not set below stay zero, which in a BMP means no compression and no palette.
  uint8_t header[kHeader] = {'B', 'M'};
  put32(header + 2, static_cast<uint32_t>(kHeader + imageSize));
  put32(header + 10, kHeader);
  put32(header + 14, 40);
  put32(header + 18, width);
  put32(header + 22, height);
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 34, static_cast<uint32_t>(imageSize));
  if (!out.write(header, sizeof header)) return false;
  // One line is reused for all rows. Only its pixel bytes are overwritten, so the padding at its
  // end stays 0xFF.
  std::vector<uint8_t> line(lineSize, 0xFF);
  // A positive height in the header means the rows are stored from the bottom up. The test
  // compares before it decrements, so the unsigned y runs from height - 1 down to 0 and the loop
  // ends there.
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* in = image.data.data() + rowSize * y;
    uint8_t* o = line.data();
    // The engine's pixels are R, G, B and a BMP wants B, G, R: 10, 20, 30 is written as 30, 20,
    // 10.
    for (uint32_t x = 0; x < width; ++x, in += 3, o += 3) o[0] = in[2], o[1] = in[1], o[2] = in[0];
    if (!out.write(line.data(), line.size())) return false;
  }
  return out.commit() == 0;
}

// The values of the RGB fine tune in the engine's order: brightness, contrast,
// white, mid and black for R, G, B and all, then the gain of R, G and B.
struct FineTune {
  int brightness[4] = {0, 0, 0, 0};
  int contrast[4] = {0, 0, 0, 0};
  int white[4] = {255, 255, 255, 255};
  int mid[4] = {128, 128, 128, 128};
  int black[4] = {0, 0, 0, 0};
  int gain[3] = {0, 0, 0};

  // Both ends of each range are allowed. The presets below all lie inside, so the check matters
  // when one of them is edited.
  bool inRange() const {
    auto within = [](const int* v, int n, int low, int high) {
      for (int i = 0; i < n; ++i)
        if (v[i] < low || v[i] > high) return false;
      return true;
    };
    return within(brightness, 4, -127, 127) && within(contrast, 4, -127, 127) && within(white, 4, 0, 255) &&
           within(mid, 4, 0, 255) && within(black, 4, 0, 255) && within(gain, 3, -127, 127);
  }
};

// Filters 1, 2 and 8 have no case here and get the default fine tune; their effect comes from
// secondFeature alone. Filters 3, 10 and 11 use both, and 4, 5, 6, 7 and 9 only the fine tune.
FineTune preset(int32_t filter) {
  FineTune f;
  switch (filter) {
    case 3:
      f.contrast[3] = 10, f.mid[3] = 140, f.black[3] = 20;
      break;
    case 4:
      f.brightness[0] = 5, f.brightness[1] = -20, f.brightness[2] = -18, f.brightness[3] = 10;
      f.contrast[0] = -20, f.contrast[1] = -5, f.contrast[2] = -5, f.contrast[3] = -5;
      f.mid[3] = 110, f.black[1] = 30, f.black[3] = 5;
      break;
    case 5:
      f.brightness[3] = 5, f.contrast[3] = -15;
      f.mid[0] = 155, f.mid[1] = 115, f.mid[2] = 75, f.mid[3] = 125, f.black[3] = 20;
      break;
    case 6:
      f.contrast[3] = 5, f.mid[3] = 140, f.black[3] = 40, f.gain[0] = 10;
      break;
    case 7:
      f.brightness[0] = 10, f.brightness[1] = 5, f.brightness[2] = -10, f.contrast[3] = 5;
      f.mid[0] = 115, f.mid[2] = 140, f.mid[3] = 120, f.black[3] = 15, f.gain[0] = 5, f.gain[2] = 5;
      break;
    case 9:
      f.mid[0] = 140, f.mid[3] = 155, f.black[3] = 30;
      break;
    case 10:
      f.mid[1] = 125, f.mid[2] = 115, f.mid[3] = 100;
      break;
    case 11:
      f.brightness[3] = -20, f.contrast[3] = 5;
      f.mid[0] = 80, f.mid[1] = 115, f.mid[2] = 150, f.mid[3] = 140, f.black[3] = 10;
      break;
    default:
      break;
  }
  return f;
}

// The five calls of one feature for the process types.
struct Steps {
  void (*on)(QORParam*);  // with the feature's level, for 1001
  void (*off)(QORParam*);
  void (*back)(QORParam*);
  void (*forward)(QORParam*);
};

// kProcessKeep falls to the default and changes nothing. `on` may be null, provided the caller
// handles kProcessOn itself, as the red-eye setter and the art filter do.
void runSteps(const Steps& s, QORParam& param, int32_t type) {
  switch (type) {
    case kProcessOn: s.on(&param); break;
    case kProcessOff: s.off(&param); break;
    case kProcessBack: s.back(&param); break;
    case kProcessForward: s.forward(&param); break;
    default: break;
  }
}

// The feature an art filter adds to its fine tune, if any.
const Steps* secondFeature(int32_t filter) {
  static const Steps brighter{[](QORParam* p) { QOR_AdjustImageBrightnessOn(p, 30); },
                              QOR_AdjustImageBrightnessOff, QOR_AdjustImageBrightnessJobBack,
                              QOR_AdjustImageBrightnessJobForward};
  static const Steps darker{[](QORParam* p) { QOR_AdjustImageBrightnessOn(p, -40); }, QOR_AdjustImageBrightnessOff,
                            QOR_AdjustImageBrightnessJobBack, QOR_AdjustImageBrightnessJobForward};
  static const Steps mono{[](QORParam* p) { QOR_MonoTransOn(p, 0); }, QOR_MonoTransOff, QOR_MonoTransJobBack,
                          QOR_MonoTransJobForward};
  static const Steps pinhole{[](QORParam* p) { QOR_EffectPinholeOn(p, 2); }, QOR_EffectPinholeOff,
                             QOR_EffectPinholeJobBack, QOR_EffectPinholeJobForward};
  static const Steps softFocus{[](QORParam* p) { QOR_EffectSoftFocusOn(p, 2); }, QOR_EffectSoftFocusOff,
                               QOR_EffectSoftFocusJobBack, QOR_EffectSoftFocusJobForward};
  switch (filter) {
    case 1: return &brighter;
    case 2: return &darker;
    case 3:
    case 11: return &mono;
    case 8: return &pinhole;
    case 10: return &softFocus;
    default: return nullptr;
  }
}

// The process types are consecutive, so one range test covers all five.
bool knownProcessType(int32_t t) { return t >= kProcessOn && t <= kProcessKeep; }

// Applies an art filter in two halves, the fine tune and then the second feature. For types other
// than "on" the number only chooses the second feature, as the fine tune has one off call for all
// filters. Switching off therefore needs the number that was switched on: filter 3 switched off as
// 4 would leave its mono conversion on.
bool artFilterProcedure(QORParam& param, int32_t type, int32_t filter) {
  if (!knownProcessType(type)) return false;
  // Filter 0 means no filter, so switching it on is carried out as switching off.
  if (type == kProcessOn && filter == 0) type = kProcessOff;
  if (type == kProcessOn && (filter < 0 || filter > 11)) return false;
  if (type == kProcessOn) {
    FineTune f = preset(filter);
    if (!f.inRange()) return false;
    QOR_RGBFineTuneOn(&param, f.brightness, f.contrast, f.white, f.mid, f.black, f.gain);
  } else {
    runSteps({nullptr, QOR_RGBFineTuneOff, QOR_RGBFineTuneJobBack, QOR_RGBFineTuneJobForward}, param, type);
  }
  if (const Steps* second = secondFeature(filter)) runSteps(*second, param, type);
  return true;
}

}  // namespace

// Gives the correction context back with its data set. Copying is deleted, so no two sets can hold
// the same context through a copy.
TQDataSet::~TQDataSet() { QOR_ParamExit(qorParam.state); }

TQDataSet* searchDataSet(const std::string& name) {
  for (const auto& ds : registry().dataSets) {
    if (ds == nullptr) {
      say("searchDataSetTIRM:tmp == NULL\n");
      continue;
    }
    if (ds->name == name) return ds.get();
  }
  return nullptr;
}

// The reference points into the registry, so its text changes with the next load or unload. Copy
// it to keep it.
const std::string& loadedDataSetName() { return registry().loadedName; }

// Builds the new set completely before it touches the list, so a failed setup leaves an earlier
// set of the same name in place. The JPEG settings are stored first and apply even then. No pixels
// are read here; the source file is opened by the first run.
bool tqhSetup(const std::string& name, int32_t width, int32_t height, const std::string& srcPath,
              const std::string& bmpPath, const std::string& jpgPath, int32_t shortSideLimit,
              const std::vector<TQExifTag>& tags, int32_t jpegSubSampling, int32_t jpegQuality) {
  Registry& r = registry();
  r.jpegSubSampling = jpegSubSampling;
  r.jpegQuality = jpegQuality;
  std::unique_ptr<TQDataSet> ds;
  try {
    ds = std::make_unique<TQDataSet>();
    ds->shortSide = shortSideLimit;
    ds->name = name;
    ds->srcPath = srcPath;
    ds->bmpPath = bmpPath;
    ds->jpgPath = jpgPath;
    // The first context is given back at once; the second is the one kept.
    ds->qorParam.state = QOR_ParamInit(&ds->qorParam);
    QOR_ParamExit(ds->qorParam.state);
    ds->qorParam.state = QOR_ParamInit(&ds->qorParam);
    if (ds->qorParam.state == nullptr) {
      say("tqhSetup Error: qorParam->Init failed\n");
      return false;
    }
    applyExif(ds->qorParam, tags);
    // A tag the engine refuses may leave the error word set. Clearing it keeps that from counting
    // against the new set.
    ds->qorParam.lastError = TQR_SUCCESS;

    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Three bytes per pixel without padding, so a width of 100 gives rows of 300 bytes.
    ds->srcImage = {{}, w, h, w * 3};
    ds->finalImage = ds->srcImage;
    ds->normalImage = ds->srcImage;
    const double limit = shortSideLimit;
    // The limit sets the shorter side of the preview. With 0 the preview keeps the full size, and
    // no short size is handed to the engine later.
    if (shortSideLimit != 0) {
      if (height > width && shortSideLimit < width) {
        // Portrait: 3000 by 4000 with a limit of 600 gives a width of 600, a height of 600 / 3000
        // * 4000 = 800 and rows of 1800 bytes. Adding 0.5 before floor rounds to the nearest
        // pixel.
        const double nw = std::floor(limit), nh = std::floor(limit / width * height + 0.5);
        ds->normalImage = {{}, static_cast<float>(nw), static_cast<float>(nh), static_cast<float>(nw * 3)};
      } else if (height <= width && shortSideLimit < height) {
        // Landscape and square: the height takes the limit, so 4000 by 3000 with 600 becomes 800
        // by 600.
        const double nh = std::floor(limit), nw = std::floor(limit / height * width + 0.5);
        ds->normalImage = {{}, static_cast<float>(nw), static_cast<float>(nh), static_cast<float>(nw * 3)};
      } else {
        // The picture is no larger than the limit on its shorter side, so the preview is not
        // enlarged. The short side becomes the longer edge: 500 by 400 with a limit of 600 stores
        // 500.
        ds->shortSide = height > width ? height : width;
      }
    }
    // A name registered again replaces its data set, which is freed: the
    // search would never find a second one.
    for (auto& existing : r.dataSets) {
      if (existing != nullptr && existing->name == name) {
        // This also clears the recorded name if the old set was loaded. Otherwise the next preview
        // would take the new set for loaded and run without an engine.
        freeTIRMMem(*existing);
        existing = std::move(ds);
        return true;
      }
    }
    r.dataSets.push_back(std::move(ds));
    return true;
  } catch (const std::bad_alloc&) {
    say("tqhSetup Memory Error\n");
    return false;
  }
}

bool tqhExecNormal(const std::string& name, std::string& jpgPath) {
  TQDataSet* ds = begin(name);
  if (ds == nullptr) return false;
  // A set that is still loaded skips to Exec, so a changed correction gives a new preview without
  // reading the source again.
  if (registry().loadedName != name) {
    if (!unloadOther(name)) return false;
    if (!preExecSrc(*ds)) return fail(*ds, "preExecSrc Error \n");
    if (!allocate(ds->normalImage)) return fail(*ds, "preExecDst Error \n");
    if (ds->shortSide > 0) ds->engine->SetQORShortSize(ds->shortSide);
    QORImagesRAW8_0 source;
    if (!wrap(ds->srcImage, source) || !ds->engine->SetImage(ds->qorParam, source))
      return fail(*ds, "setImage failed");
    // Kept in the data set because later previews write through it again. normalImage.data must
    // therefore stay as it is while the set counts as loaded.
    if (!wrap(ds->normalImage, *ds->outImage)) return fail(*ds, "setImage failed");
    // Recorded last: a failure in any step above leaves the name unset, and the next preview loads
    // from the beginning.
    registry().loadedName = name;
  }
  if (!ds->engine->Exec(ds->qorParam, *ds->outImage)) return fail(*ds, "execNormal failed \n");
  if (!execJpegEnc(ds->normalImage, ds->jpgPath)) return fail(*ds, "jpeg encode failed \n");
  jpgPath = ds->jpgPath;
  return true;
}

// An unknown name gives false. The answer belongs to the latest load and stays until the next one.
bool tqhSourceShort(const std::string& name) {
  const TQDataSet* ds = searchDataSet(name);
  return ds != nullptr && ds->sourceShort;
}

bool tqhExecFinal(const std::string& name) {
  TQDataSet* ds = begin(name);
  if (ds == nullptr) return false;
  // The preview pixels are not needed for the final picture. With them gone the set can no longer
  // serve a preview, which is why its name is cleared below.
  ds->normalImage.data = {};
  // A source already loaded by a preview is used as it is; otherwise it is read now.
  if (registry().loadedName != name) {
    if (!unloadOther(name)) return false;
    if (!preExecSrc(*ds)) return fail(*ds, "preExecSrc Error \n");
  }
  if (!allocate(ds->finalImage)) return fail(*ds, "preExecDst Error \n");
  registry().loadedName.clear();
  bool written = false;
  try {
    // A separate engine, so the short size given to the preview engine does not reach the
    // full-size run. The corrections come from the same context in both runs.
    QOR engine;
    QORImagesRAW8_0 input, output;
    if (!engine.Init() || !wrap(ds->srcImage, input) || !wrap(ds->finalImage, output) ||
        !engine.ExecFinal(ds->qorParam, input, output))
      return fail(*ds, "execFinal failed \n");
    // A failed write does not return here, so the common unloading below still happens and the
    // result is false.
    written = execBmpEnc(ds->finalImage, ds->bmpPath);
    if (!written) say("Bmp encode failed \n");
  } catch (const std::bad_alloc&) {
    return fail(*ds, "execFinal failed \n");
  }
  // The set is unloaded whether or not the BMP was written, so a later preview reads the source
  // file again.
  freeTIRMMem(*ds);
  return written;
}

bool tqhSetAutoRedeyeRemoval(const std::string& name, int32_t processType, int32_t level) {
  TQDataSet* ds = begin(name);
  if (ds == nullptr) return false;
  if (ds->qorParam.state == nullptr) {
    say("dataSet->qorParam == NULL\n");
    return false;
  }
  // The level counts only when switching on and must be 1 to 3. A request refused here has not
  // changed the context.
  if (!knownProcessType(processType) || (processType == kProcessOn && (level < 1 || level > 3))) return false;
  if (processType == kProcessOn)
    QOR_AutoRedeyeRemovalOn(&ds->qorParam, level);
  else
    runSteps({nullptr, QOR_AutoRedeyeRemovalOff, QOR_AutoRedeyeRemovalJobBack, QOR_AutoRedeyeRemovalJobForward},
             ds->qorParam, processType);
  return ds->qorParam.lastError == TQR_SUCCESS;
}

bool tqhSetAutoImageFix(const std::string& name, int32_t processType, bool redEye, bool useExif,
                        bool honourCustomRendered, int32_t sceneRequest) {
  TQDataSet* ds = begin(name);
  if (ds == nullptr) return false;
  if (ds->qorParam.state == nullptr) {
    say("dataSet->qorParam == NULL\n");
    return false;
  }
  QORParam* p = &ds->qorParam;
  // The scene number is not checked here, so the engine's error word decides whether it was
  // accepted. kProcessKeep makes no call and succeeds.
  switch (processType) {
    case kProcessOn: QOR_AutoImageFixOn(p, redEye, useExif, honourCustomRendered, sceneRequest); break;
    case kProcessOff: QOR_AutoImageFixOff(p); break;
    case kProcessBack: QOR_AutoImageFixJobBack(p); break;
    case kProcessForward: QOR_AutoImageFixJobForward(p); break;
    case kProcessKeep: break;
    default: return false;
  }
  return p->lastError == TQR_SUCCESS;
}

bool tqhSetSepiaTrans(const std::string& name, int32_t processType, int32_t value) {
  TQDataSet* ds = begin(name);
  if (ds == nullptr) return false;
  if (ds->qorParam.state == nullptr) {
    say("dataSet->qorParam == NULL\n");
    return false;
  }
  // Switching on accepts only the value 0, the one level passed to the engine. The other types
  // ignore the value.
  if (!knownProcessType(processType) || (processType == kProcessOn && value != 0)) return false;
  runSteps({[](QORParam* p) { QOR_SepiaTransOn(p, 0); }, QOR_SepiaTransOff, QOR_SepiaTransJobBakc,
            QOR_SepiaTransJobForward},
           ds->qorParam, processType);
  return ds->qorParam.lastError == TQR_SUCCESS;
}

bool tqhSetArtFilter(const std::string& name, int32_t processType, int32_t filterNo) {
  TQDataSet* ds = begin(name);
  if (ds == nullptr) return false;
  if (ds->qorParam.state == nullptr) {
    say("dataSet->qorParam == NULL\n");
    return false;
  }
  // A request that cannot be applied is refused before the applied filter is
  // switched off, so the state keeps saying what is really applied.
  if (!knownProcessType(processType) || (processType == kProcessOn && (filterNo < 0 || filterNo > 11)))
    return false;
  // Going from filter 3 to 4 first switches off 3 under its own number, which also ends its mono
  // conversion. Without this step the second feature of the old filter would stay on under the new
  // one.
  if (ds->artFilterNo != 0 && ds->artFilterNo != filterNo) {
    artFilterProcedure(ds->qorParam, kProcessOff, ds->artFilterNo);
    ds->artFilterNo = 0;
    // An error from switching off the old filter must not fail the request for the new one.
    ds->qorParam.lastError = TQR_SUCCESS;
  }
  if (!artFilterProcedure(ds->qorParam, processType, filterNo) || ds->qorParam.lastError != TQR_SUCCESS)
    return false;
  ds->artFilterNo = processType == kProcessOn ? filterNo : (processType == kProcessOff ? 0 : filterNo);
  return true;
}

// Destroying each set gives back its correction context, and pointers from searchDataSet end here.
// The images must be set up again before another run or setter can find them.
void tqhReleaseAllDataSets() {
  Registry& r = registry();
  r.dataSets.clear();
  r.loadedName.clear();
}

}  // namespace orvane::sdk::rendering::correction
