/*
 * Turns image bytes into inline text by joining the type's prefix and their Base64 form.
 */
#include "workshelf/works/images/DataUrl.h"

#include "platform/crypto/Base64.h"
#include "workshelf/base/TextUtil.h"

namespace orvane::workshelf {

std::string makeDataUrl(const std::string& imageType, const uint8_t* bytes, size_t size) {
  return getDataUrlPrefix(imageType) + platform::crypto::base64Encode(bytes, size);
}

}  // namespace orvane::workshelf
