// Fuzzes what the image-correction requests read from a script: the EXIF JSON
// form (its tags and the Adobe RGB test) and the setter requests over one
// registered print image. Run by hand, e.g. with -max_len=4096 -max_total_time=120
// and the folder printkit/fuzz/corpus/CorrectionRequestFuzz.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "printkit/base/KrelException.h"
#include "printkit/correction/TQWrapper.h"
#include "printkit/images/PrintImage.h"

using namespace orvane::sdk::rendering;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json exif = nlohmann::json::parse(text, nullptr, false);
  if (!exif.is_discarded()) {
    correction::TQWrapper::setupExifDataStruct(exif);
    images::PrintImage::isExifAdobeRGB(&exif);
  }
  static const bool registered = [] {
    return correction::tqhSetup("fuzz", 64, 48, "/nonexistent", "/nonexistent.bmp", "/nonexistent.jpg", 32, {}, 0,
                                90);
  }();
  (void)registered;
  correction::TQWrapper wrapper;
  try {
    wrapper.setArtFilterParam(text);
    wrapper.setSepiaTransParam(text);
    wrapper.setAutoImageFixParam(text);
    wrapper.setAutoRedeyeRemovalParam(text);
    wrapper.getArtFilterParam(text);
    wrapper.getAutoImageFixParam(text);
  } catch (const util::CKrelException&) {
    // A request that is not JSON: the controller answers it.
  }
  return 0;
}
