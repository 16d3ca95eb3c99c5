/*
 * Creates the imaging objects behind result codes instead of exceptions. Most methods go through
 * one template that allocates a default-constructed object; decoders are made from a path by their
 * own class. Contexts, transforms and converters come out empty and must be initialised by the
 * caller before use.
 */
#include "platform/imaging/ImagingFactory.h"

#include <new>

namespace platform::imaging {

namespace {

// The object type is named by the caller and the holder type is deduced, so the same code fills
// shared and unique pointers. When memory runs out the holder keeps what it had.
template <typename T, typename Holder>
HResult make(Holder& out) {
  try {
    out.reset(new T());
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

}  // namespace

HResult ImagingFactory::create(int version, std::unique_ptr<ImagingFactory>& factory) {
  // The version is only checked and remembered; it does not change what the methods make.
  if (version != 1 && version != 2) return kUnknownFormat;
  factory.reset(new ImagingFactory(version));
  return kOk;
}

HResult ImagingFactory::createDecoderFromFilename(const std::string& path, std::unique_ptr<Decoder>& decoder) const {
  return Decoder::createFromFilename(path, decoder);
}

HResult ImagingFactory::createColorContext(ColorContextPtr& context) const { return make<ColorContext>(context); }

HResult ImagingFactory::createColorTransformer(std::shared_ptr<ColorTransform>& transform) const {
  return make<ColorTransform>(transform);
}

HResult ImagingFactory::createBitmapScaler(std::shared_ptr<BitmapScaler>& scaler) const {
  return make<BitmapScaler>(scaler);
}

HResult ImagingFactory::createFormatConverter(std::shared_ptr<FormatConverter>& converter) const {
  return make<FormatConverter>(converter);
}

HResult ImagingFactory::createStream(std::shared_ptr<ImagingStream>& stream) const {
  return make<ImagingStream>(stream);
}

HResult ImagingFactory::createPngEncoder(std::unique_ptr<PngEncoder>& encoder) const {
  return make<PngEncoder>(encoder);
}

}  // namespace platform::imaging
