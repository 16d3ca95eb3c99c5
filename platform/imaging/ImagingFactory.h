#pragma once
// Where every object of the imaging layer is made: decoders, colour contexts,
// colour transforms, scalers, format converters and the PNG encoder chain.
// Versions 1 and 2 of the factory make the same objects; both exist so that a
// caller that asks for the newer one first finds it.
#include <memory>
#include <string>

#include "platform/imaging/BitmapScaler.h"
#include "platform/imaging/ColorContext.h"
#include "platform/imaging/ColorTransform.h"
#include "platform/imaging/Decoder.h"
#include "platform/imaging/FormatConverter.h"
#include "platform/imaging/PngEncoder.h"

namespace platform::imaging {

class ImagingFactory {
 public:
  static HResult create(int version, std::unique_ptr<ImagingFactory>& factory);

  HResult createDecoderFromFilename(const std::string& path, std::unique_ptr<Decoder>& decoder) const;
  HResult createColorContext(ColorContextPtr& context) const;
  HResult createColorTransformer(std::shared_ptr<ColorTransform>& transform) const;
  HResult createBitmapScaler(std::shared_ptr<BitmapScaler>& scaler) const;
  HResult createFormatConverter(std::shared_ptr<FormatConverter>& converter) const;
  HResult createStream(std::shared_ptr<ImagingStream>& stream) const;
  HResult createPngEncoder(std::unique_ptr<PngEncoder>& encoder) const;

  int version() const { return version_; }

 private:
  explicit ImagingFactory(int version) : version_(version) {}
  int version_;
};

}  // namespace platform::imaging
