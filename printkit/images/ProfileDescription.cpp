#include "printkit/images/ProfileDescription.h"

namespace orvane::sdk::rendering::images {

namespace {

constexpr uint64_t kTagCountAt = 128;
constexpr uint64_t kTagTableAt = 132;
constexpr uint64_t kTagEntry = 12;
constexpr uint64_t kTextAt = 12;  // the text of a description tag follows its type, reserved word and count
constexpr uint32_t kDesc = 0x64657363;  // 'desc'

uint32_t big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The text from `from`, ending at its first zero byte or at `end`.
std::string textBetween(const uint8_t* profile, uint64_t from, uint64_t end) {
  std::string text;
  for (uint64_t i = from; i < end && profile[i] != 0; ++i) text.push_back(static_cast<char>(profile[i]));
  return text;
}

}  // namespace

ProfileAnswer scanProfileDescriptions(const uint8_t* profile, size_t size,
                                      const std::function<void(const std::string&)>& onDescription) {
  if (profile == nullptr || size < kTagTableAt) return ProfileAnswer::LengthError;
  const uint64_t length = size;
  const uint64_t count = big32(profile + kTagCountAt);
  if (count > (length - kTagTableAt) / kTagEntry) return ProfileAnswer::LengthError;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = profile + kTagTableAt + i * kTagEntry;
    if (big32(entry) != kDesc) continue;
    const uint64_t offset = big32(entry + 4);
    if (offset > length || length - offset < kTextAt) return ProfileAnswer::LengthError;
    uint64_t end = length;
    if (big32(profile + offset) == kDesc) {
      // textDescriptionType: the ASCII count (with its zero byte) must lie inside the profile.
      const uint64_t ascii = big32(profile + offset + 8);
      if (ascii > length - offset - kTextAt) return ProfileAnswer::LengthError;
      end = offset + kTextAt + ascii;
    }
    const std::string description = textBetween(profile, offset + kTextAt, end);
    if (onDescription) onDescription(description);
    if (description.find("sRGB") != std::string::npos) return ProfileAnswer::Srgb;
    if (description.find("Adobe RGB") != std::string::npos) return ProfileAnswer::AdobeRgb;
    if (description.find("Display P3") != std::string::npos) return ProfileAnswer::DisplayP3;
  }
  return ProfileAnswer::None;
}

}  // namespace orvane::sdk::rendering::images
