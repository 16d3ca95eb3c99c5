/*
 * Converts one set of print settings between JSON, a fixed array of 25 numbers and the
 * large-format part of a command library record. Tables of member pointers drive the JSON and
 * array conversions, so writing and reading walk the same fields and cannot drift apart. The
 * members are the working values: the JSON object held beside them is read only by parseJson and
 * replaced by toJsonObject, so a changed member shows in it only after the next conversion.
 */
#include "printkit/printer/settings/PrintSettings.h"

#include "printkit/base/JsonObject.h"

namespace orvane::sdk::rendering::printer {

namespace {

// The signed values with a JSON key, in their order. "size" and "media" are
// always written as numbers; the others as "" while they are not set.
struct SignedKey {
  const char* key;
  int32_t CPrintSettings::*field;
  bool alwaysNumber;
};
// A new setting needs a row here and a place in kSignedOrder. spareValue has no row, so it travels
// in the array but is lost through JSON.
constexpr SignedKey kSignedKeys[] = {
    {"size", &CPrintSettings::size, true},
    {"media", &CPrintSettings::media, true},
    {"colorMode", &CPrintSettings::colorMode, false},
    {"duplex", &CPrintSettings::duplex, false},
    {"borderless", &CPrintSettings::borderless, false},
    {"printQuality", &CPrintSettings::printQuality, false},
    {"inputbinid", &CPrintSettings::inputbinid, false},
    {"papergap", &CPrintSettings::papergap, false},
    {"loadmedia", &CPrintSettings::loadmedia, false},
    {"multiTrayType", &CPrintSettings::multiTrayType, false},
    {"multiTrayObjPos", &CPrintSettings::multiTrayObjPos, false},
    {"copies", &CPrintSettings::copies, false},
    {"customPapertype", &CPrintSettings::customPapertype, false},
    {"printPurpose", &CPrintSettings::printPurpose, false},
    {"printcolormodeIntent", &CPrintSettings::printcolormodeIntent, false},
    {"paperOrient", &CPrintSettings::paperOrient, false},
    {"rollfit", &CPrintSettings::rollfit, false},
    {"paperSave", &CPrintSettings::paperSave, false},
    {"grayscaleThroughMode", &CPrintSettings::grayscaleThroughMode, false},
    {"rotate", &CPrintSettings::rotate, false},
    {"fitPage", &CPrintSettings::fitPage, false},
    {"renderingResolution", &CPrintSettings::renderingResolution, false},
};

constexpr struct {
  const char* key;
  uint32_t CPrintSettings::*field;
} kDimensionKeys[] = {
    {"papersizeCustomWidth", &CPrintSettings::papersizeCustomWidth},
    {"papersizeCustomHeight", &CPrintSettings::papersizeCustomHeight},
};

// The binding order of the 25 values: the 22 keyed signed values with
// spareValue thirteenth, then the two dimensions.
constexpr int32_t CPrintSettings::*kSignedOrder[] = {
    &CPrintSettings::size,          &CPrintSettings::media,
    &CPrintSettings::colorMode,     &CPrintSettings::duplex,
    &CPrintSettings::borderless,    &CPrintSettings::printQuality,
    &CPrintSettings::inputbinid,    &CPrintSettings::papergap,
    &CPrintSettings::loadmedia,     &CPrintSettings::multiTrayType,
    &CPrintSettings::multiTrayObjPos, &CPrintSettings::copies,
    &CPrintSettings::spareValue,    &CPrintSettings::customPapertype,
    &CPrintSettings::printPurpose,  &CPrintSettings::printcolormodeIntent,
    &CPrintSettings::paperOrient,   &CPrintSettings::rollfit,
    &CPrintSettings::paperSave,     &CPrintSettings::grayscaleThroughMode,
    &CPrintSettings::rotate,        &CPrintSettings::fitPage,
    &CPrintSettings::renderingResolution,
};
// Checks only the number, 23 + 2 = 25. Two swapped fields would still compile and exchange their
// values in every stored array.
static_assert(std::size(kSignedOrder) + std::size(kDimensionKeys) == CPrintSettings::kValueCount);

}  // namespace

// The object is never left null here, because parseJson reads through it without a check.
CPrintSettings::CPrintSettings() : m_JsonObject(std::make_shared<json::CJsonObject>()) {}

// The members already hold their defaults when the text is read, so a key the text lacks leaves
// its default standing.
CPrintSettings::CPrintSettings(const std::string& text) : CPrintSettings() {
  auto object = std::make_shared<json::CJsonObject>();
  object->parse(text);
  m_JsonObject = std::move(object);
  parseJson();
}

// Builds a new object instead of changing the held one, since copies of these settings may share
// it. Example: duplex -1 is written as "", duplex 2 as 2, but size -1 as -1. The returned object
// is also the one kept.
std::shared_ptr<json::CJsonObject> CPrintSettings::toJsonObject() {
  auto object = std::make_shared<json::CJsonObject>();
  for (const SignedKey& k : kSignedKeys) {
    const int32_t value = this->*k.field;
    if (k.alwaysNumber || value != -1)
      object->setInt(k.key, value);
    else
      object->setCString(k.key, "");
  }
  // These have no "" form: an unset dimension is written as 4294967295.
  for (const auto& k : kDimensionKeys) object->setUInt(k.key, this->*k.field);
  m_JsonObject = object;
  return object;
}

std::string CPrintSettings::toJsonString() {
  toJsonObject();
  return m_JsonObject->toString();
}

void CPrintSettings::parseJson() {
  for (const SignedKey& k : kSignedKeys) {
    // Read as 64 bits and then cut to 32, so 4294967295 arrives as -1.
    if (auto v = m_JsonObject->getInt(k.key)) this->*k.field = static_cast<int32_t>(v->getJson().get<int64_t>());
  }
  for (const auto& k : kDimensionKeys) {
    if (auto v = m_JsonObject->getUInt(k.key)) this->*k.field = static_cast<uint32_t>(v->getJson().get<uint64_t>());
  }
}

// Positions 0 to 22 hold the signed values and 23 and 24 the custom width and height. An unset
// dimension, 0xFFFFFFFF, appears as -1.
std::array<int32_t, CPrintSettings::kValueCount> CPrintSettings::toArray() const {
  std::array<int32_t, kValueCount> out{};
  size_t i = 0;
  for (auto field : kSignedOrder) out[i++] = this->*field;
  for (const auto& k : kDimensionKeys) out[i++] = static_cast<int32_t>(this->*k.field);
  return out;
}

// Exact reverse of toArray: -1 in the last two places becomes kUnsetDimension again. The held JSON
// object is not touched.
void CPrintSettings::fromArray(const std::array<int32_t, kValueCount>& values) {
  size_t i = 0;
  for (auto field : kSignedOrder) this->*field = values[i++];
  for (const auto& k : kDimensionKeys) this->*k.field = static_cast<uint32_t>(values[i++]);
}

void SetLargeFormatFields(const CPrintSettings& s, VESK_PRINT_SETTINGS& r) {
  // Keeps the low 16 bits, so the "not set" value -1 becomes 0xFFFF, the same mark the quality
  // level gets below.
  const auto as16 = [](int32_t value) { return static_cast<uint16_t>(value); };
  r.printquality_level = 0xFFFF;
  r.custom_papertype = as16(s.customPapertype);
  r.print_purpose = as16(s.printPurpose);
  r.printcolormode_intent = as16(s.printcolormodeIntent);
  r.paper_orient = as16(s.paperOrient);
  r.rollfit = as16(s.rollfit);
  r.paper_save = as16(s.paperSave);
  r.grayscale_through_mode = as16(s.grayscaleThroughMode);
  r.rotate = as16(s.rotate);
  r.fit_page = as16(s.fitPage);
  r.rendering_resolution = as16(s.renderingResolution);
}

}  // namespace orvane::sdk::rendering::printer
