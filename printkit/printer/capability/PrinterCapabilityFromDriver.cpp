// A driver-processed printer's capability, read from its driver cache: the
// value lists and the printable areas per paper size, in SDK ids.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/vesk/VeskTables.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer\\PrinterCapability";

using json::CJsonObject;

struct ParseFailure {
  const char* message;
};

// The sort key of an id: the printer code its table holds, as a signed
// 16-bit number. The cache is a file anyone may edit, so an id outside the
// table is never looked up; it sorts after every id of the table.
int32_t sortKey(const VESK_VALUE_NAME* rows, uint16_t count, int32_t id) {
  if (id < 0 || id >= count) return std::numeric_limits<int32_t>::max();
  return rows[id].value;
}

void sortByCode(std::vector<int32_t>& ids, const VESK_VALUE_NAME* rows, uint16_t count) {
  std::stable_sort(ids.begin(), ids.end(),
                   [&](int32_t a, int32_t b) { return sortKey(rows, count, a) < sortKey(rows, count, b); });
}

// A paper-size key's leading decimal digits (0 when it has none); nullopt when
// the number does not fit the record's 16-bit paper-size id.
std::optional<uint16_t> paperKey(const std::string& key) {
  uint32_t value = 0;
  for (char c : key) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > std::numeric_limits<uint16_t>::max()) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::unique_ptr<CJsonObject> objectOf(CJsonObject& parent, const char* key, const char* missing) {
  CJsonObject::Value v = parent.getObject(key);
  if (!v) throw ParseFailure{missing};
  return v->toJsonObject();
}

int32_t intOf(CJsonObject& area, const char* key) {
  CJsonObject::Value v = area.getInt(key);
  if (!v) throw std::runtime_error(key);
  return v->getJson().get<int32_t>();
}

// Width, height and the margins (top, left, bottom, right) of the area under `key`, when there is one.
void readArea(CJsonObject& areas, const std::string& key, int32_t& width, int32_t& height, int32_t (&margins)[4]) {
  if (!areas.getValue().contains(key)) return;
  CJsonObject::Value v = areas.getObject(key);
  if (!v) throw std::runtime_error(key);
  std::unique_ptr<CJsonObject> area = v->toJsonObject();
  width = intOf(*area, "width");
  height = intOf(*area, "height");
  margins[0] = intOf(*area, "marginTop");
  margins[1] = intOf(*area, "marginLeft");
  margins[2] = intOf(*area, "marginBottom");
  margins[3] = intOf(*area, "marginRight");
}

}  // namespace

void ReadIntList(CJsonObject& object, const std::string& name, std::vector<int32_t>& list) {
  if (!object.hasKey(name)) return;
  const std::optional<std::vector<int32_t>> values = object.int32ArrayAt(name);
  if (!values) throw std::runtime_error(name);
  list.insert(list.end(), values->begin(), values->end());
}

bool CPrinterCapability::acquire(const std::string& driverCapability) {
  for (std::vector<int32_t>* list :
       {&sizeList, &mediaList, &marginWideRecommendMediaList, &colorModeList, &duplexList, &borderlessList,
        &printQualityList, &inputbinidList, &papergapList, &loadmediaList, &multiTrayTypeList, &multiTrayObjPosList})
    list->clear();
  m_PapersizeInfoList.clear();
  m_PapertypeInfoList.clear();
  const bool ok = ParseDriverCapability(driverCapability);
  if (!ok) KREL_LOG(kError, "CPrinterCapability::acquire : parse driver capability error");
  return ok;
}

bool CPrinterCapability::ParseDriverCapability(const std::string& text) {
  const auto fail = [](const char* message) {
    KREL_LOG(kError, "CPrinterCapability::ParseDriverCapability : %s", message);
    return false;
  };
  try {
    CJsonObject root;
    root.parse(text);
    std::unique_ptr<CJsonObject> cap = objectOf(root, "capability", "capability is not found.");
    const std::pair<const char*, std::vector<int32_t>*> lists[] = {
        {"sizeList", &sizeList},
        {"mediaList", &mediaList},
        {"marginWideRecommendMediaList", &marginWideRecommendMediaList},
        {"colorModeList", &colorModeList},
        {"duplexList", &duplexList},
        {"borderlessList", &borderlessList},
        {"printQualityList", &printQualityList},
        {"inputbinidList", &inputbinidList},
        {"papergapList", &papergapList},
        {"loadmediaList", &loadmediaList},
        {"multiTrayTypeList", &multiTrayTypeList},
        {"multiTrayObjPosList", &multiTrayObjPosList},
    };
    for (const auto& [name, list] : lists) ReadIntList(*cap, name, *list);

    std::unique_ptr<CJsonObject> area = objectOf(*cap, "printableArea", "printableArea is not found.");
    std::unique_ptr<CJsonObject> border = objectOf(*area, "border", "printableArea border is not found.");
    std::vector<std::string> keys;
    border->getKeys(keys);
    std::unique_ptr<CJsonObject> borderless = objectOf(*area, "borderless", "printableArea borderless is not found.");
    std::unique_ptr<CJsonObject> duplex = objectOf(*area, "duplex", "printableArea duplex is not found.");
    for (const std::string& key : keys) {
      const std::optional<uint16_t> id = paperKey(key);
      if (!id) {
        // Cut to 16 bits it would name another paper size.
        KREL_LOG(kWarning, "CPrinterCapability::ParseDriverCapability : paper size %s refused.", key.c_str());
        continue;
      }
      VESK_PAPERSIZE_DEPENDENT_INFO info{};
      info.papersize = *id;
      readArea(*border, key, info.printarea_border_width, info.printarea_border_height, info.margin_border);
      readArea(*borderless, key, info.printarea_borderless_width, info.printarea_borderless_height,
               info.margin_borderless);
      readArea(*duplex, key, info.printarea_duplex_width, info.printarea_duplex_height, info.margin_duplex);
      m_PapersizeInfoList.push_back(info);
    }
    const VESK_PAPERSIZE_TABLE* sizes = StandardPaperSizeTable();
    sortByCode(sizeList, sizes->rows, sizes->rowCount);
    sortByCode(mediaList, VESK_TABLE_PAPERTYPE, VESK_ROWS_PAPERTYPE);
    return true;
  } catch (const ParseFailure& f) {
    return fail(f.message);
  } catch (const std::exception&) {
    return fail("capability data parse error.");
  }
}

}  // namespace orvane::sdk::rendering::printer
