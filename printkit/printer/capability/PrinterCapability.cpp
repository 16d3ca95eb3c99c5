/*
 * Turns the capability lists and margins held for one printer into the JSON answer, and holds the
 * paper dimensions this needs. The paper size table the object points to decides the shape: large
 * format adds its own lists, the custom size ranges and an area in dots per input bin, while other
 * printers get the stored areas per paper size. SupportInfo goes into both shapes and flags what
 * is supported. The answer is built afresh on each call, so the lists, the margins and the table
 * pointer must be filled in before asking for it.
 */
#include "printkit/printer/capability/PrinterCapability.h"

#include <new>

#include "printkit/base/JsonObject.h"
#include "printkit/vesk/VeskTables.h"

namespace orvane::sdk::rendering::printer {

// A name here does not promise a key in the answer: toJsonObject writes neither
// customPapertypeList nor marginWideRecommendMediaList, and it leaves the large-format names out
// for other printers.
const std::vector<std::string> kCapabilityListNames = {
    "sizeList",         "mediaList",           "colorModeList",
    "duplexList",       "borderlessList",      "printQualityList",
    "inputbinidList",   "papergapList",        "loadmediaList",
    "multiTrayTypeList", "multiTrayObjPosList", "printableArea",
    "printableArea2",   "customPapertypeList", "printPurposeList",
    "printcolormodeIntentList", "paperOrientList", "rollfitList",
    "paperSaveList",    "grayscaleThroughModeList", "rotateList",
    "fitPageList",      "renderingResolutionList", "papersizeCustomWidthList",
    "papersizeCustomHeightRecommendedList", "marginWideRecommendMediaList",
};

// Width and height in 1/100 mm, indexed by paper id, so an entry inserted or moved would shift the
// ids after it. Id 4, for example, is A4 with 21000 by 29700. The pair -1, -1 marks an id without
// fixed dimensions, which the dot calculation skips.
const std::array<std::pair<int32_t, int32_t>, kPaperDimensionCount> PaperDimensionTable = {{
    {-1, -1},         {21590, 27940},   {21590, 35560},   {14800, 21000},   {21000, 29700},
    {29700, 42000},   {32900, 48300},   {18200, 25700},   {25700, 36400},   {10160, 15240},
    {12700, 17780},   {20320, 25400},   {25400, 30480},   {35560, 43180},   {8900, 12700},
    {12700, 17800},   {10000, 14800},   {5400, 8600},     {5500, 9100},     {10160, 18062},
    {10477, 24130},   {11000, 22000},   {18420, 26670},   {10500, 14800},   {21590, 31750},
    {21600, 35500},   {21600, 34100},   {21590, 33020},   {21500, 34500},   {12700, 12700},
    {12000, 12000},   {84100, 118900},  {59400, 84100},   {43180, 60960},   {42000, 59400},
    {100000, 141400}, {70700, 100000},  {50000, 70700},   {35300, 50000},   {25000, 35300},
    {103000, 145600}, {72800, 103000},  {51500, 72800},   {36400, 51500},   {86360, 111760},
    {71120, 101600},  {55880, 86360},   {43180, 55880},   {33020, 48260},   {27940, 43180},
    {91440, 121920},  {76200, 106680},  {66040, 96520},   {68580, 99060},   {60960, 91440},
    {45720, 60960},   {30480, 45720},   {22860, 30480},   {91700, 129700},  {64800, 91700},
    {45800, 64800},   {32400, 45800},   {22900, 32400},   {50800, 60960},   {45720, 55880},
    {35560, 43180},   {30480, 40640},   {25400, 38100},   {40640, 50800},   {152400, 213360},
    {137160, 193040}, {127000, 177800}, {111760, 157480}, {106680, 152400}, {76200, 101600},
    {50800, 76200},   {30000, 90000},   {32900, 55800},   {17780, 25400},   {10160, 10160},
    {30480, 30480},   {-1, -1},         {8900, 8900},     {21000, 59400},   {12800, 18200},
    {6400, 18200},
}};

const VESK_PAPERSIZE_TABLE* StandardPaperSizeTable() { return VESK_BuiltinPaperSizeTable(); }

// isLargeFormat compares against this address, so it has to be the same pointer on each call.
const VESK_PAPERSIZE_TABLE* LargeFormatPaperSizeTable() { return VESK_BuiltinLargePaperSizeTable(); }

// The result is null when memory runs out, as the nothrow form does not throw, so callers must
// test it before use.
std::unique_ptr<uint8_t[]> AllocZeroedArray(size_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]());
}

namespace {

using json::CJsonObject;

// Dots at 600 dpi of a length in 1/100 mm less two margins; a margin wider
// than the paper gives 0, never a wrapped number.
int32_t printableDots(int32_t length, int32_t marginA, int32_t marginB) {
  // Widened first, so that the subtraction cannot overflow 32 bits.
  const int64_t rest = int64_t{length} - marginA - marginB;
  if (rest <= 0) return 0;
  // Dividing by 10 gives whole tenths of a millimetre, of which an inch has 254. A width of 21000
  // with margins of 340 and 340 leaves 20320, then 2032, and 2032 * 600 / 254 is 4800 dots. Both
  // divisions round down, so the area is not overstated.
  return static_cast<int32_t>((rest / 10) * 600 / 254);
}

// A single zero side makes the whole set count as absent: 300, 0, 300, 300 gives no area at all.
bool allSet(const int32_t (&margins)[4]) {
  return margins[0] != 0 && margins[1] != 0 && margins[2] != 0 && margins[3] != 0;
}

// The array order is top, left, bottom, right. dotsArea relies on the same order when it takes
// sides 1 and 3 off the width and 0 and 2 off the height.
void setMargins(CJsonObject& o, const int32_t (&m)[4]) {
  o.setInt("marginTop", m[0]);
  o.setInt("marginLeft", m[1]);
  o.setInt("marginBottom", m[2]);
  o.setInt("marginRight", m[3]);
}

CJsonObject area(int32_t width, int32_t height, const int32_t (&m)[4]) {
  CJsonObject o;
  o.setInt("width", width);
  o.setInt("height", height);
  setMargins(o, m);
  return o;
}

// The id indexes the table unchecked, so the caller must first rule out ids past its end.
CJsonObject dotsArea(int32_t paperId, const int32_t (&m)[4]) {
  const auto [w, h] = PaperDimensionTable[static_cast<size_t>(paperId)];
  CJsonObject o;
  o.setInt("width", printableDots(w, m[1], m[3]));
  o.setInt("height", printableDots(h, m[0], m[2]));
  return o;
}

}  // namespace

CPrinterCapability::CPrinterCapability() : m_JsonObject(std::make_shared<json::CJsonObject>()) {}

CPrinterCapability::~CPrinterCapability() = default;

bool CPrinterCapability::isLargeFormat() const {
  // Identity of the table decides, not its contents, so a copy of the large table would not count.
  // The null test keeps an unset table from being taken for large format.
  return m_PaperSizeTable != nullptr && m_PaperSizeTable == LargeFormatPaperSizeTable();
}

std::shared_ptr<json::CJsonObject> CPrinterCapability::toJsonObject() {
  auto answer = std::make_shared<CJsonObject>();
  const bool large = isLargeFormat();
  // These pairs drive both the values and the SupportInfo flags, so a list added here gets its key
  // and its flag together.
  const std::pair<const char*, const std::vector<int32_t>*> lists[] = {
      {"sizeList", &sizeList},           {"mediaList", &mediaList},
      {"colorModeList", &colorModeList}, {"duplexList", &duplexList},
      {"borderlessList", &borderlessList}, {"printQualityList", &printQualityList},
      {"inputbinidList", &inputbinidList}, {"papergapList", &papergapList},
      {"loadmediaList", &loadmediaList}, {"multiTrayTypeList", &multiTrayTypeList},
      {"multiTrayObjPosList", &multiTrayObjPosList},
  };
  const std::pair<const char*, const std::vector<int32_t>*> largeLists[] = {
      {"printPurposeList", &printPurposeList},
      {"printcolormodeIntentList", &printcolormodeIntentList},
      {"paperOrientList", &paperOrientList},
      {"rollfitList", &rollfitList},
      {"paperSaveList", &paperSaveList},
      {"grayscaleThroughModeList", &grayscaleThroughModeList},
      {"rotateList", &rotateList},
      {"fitPageList", &fitPageList},
      {"renderingResolutionList", &renderingResolutionList},
  };
  for (const auto& [name, list] : lists) answer->setIntArray(name, *list);
  if (large) {
    for (const auto& [name, list] : largeLists) answer->setIntArray(name, *list);
    CJsonObject widths, heights;
    // The ranges are keyed by input bin id as text, the same key that printableArea2 uses below,
    // so a reader can match a bin's custom sizes with its margins.
    for (const VESK_INPUTBIN_DEPENDENT_INFO& bin : m_RollInputbinInfoList) {
      const std::string key = std::to_string(bin.inputbinid);
      CJsonObject w, h;
      w.setInt("min", bin.papersize_custom_width_min);
      w.setInt("max", bin.papersize_custom_width_max);
      h.setInt("min", bin.papersize_custom_height_recommended_min);
      h.setInt("max", bin.papersize_custom_height_recommended_max);
      widths.setObject(key, w);
      heights.setObject(key, h);
    }
    answer->setObject("papersizeCustomWidthList", widths);
    answer->setObject("papersizeCustomHeightRecommendedList", heights);
  }

  CJsonObject support;
  for (const auto& [name, list] : lists) support.setBoolString(name, !list->empty());
  // These two flags are opposites and must agree with the branch below, which writes exactly one
  // of the two areas.
  support.setBoolString("printableArea", !large);
  support.setBoolString("printableArea2", large);
  // Written for both kinds of printer, so the flag can be looked up even where the list itself is
  // left out of the answer.
  for (const auto& [name, list] : largeLists) support.setBoolString(name, !list->empty());
  // Both range flags follow the user-defined size setting, not whether ranges were written above.
  support.setBoolString("papersizeCustomWidthList", m_UserDefinedSizeSupported);
  support.setBoolString("papersizeCustomHeightRecommendedList", m_UserDefinedSizeSupported);
  answer->setObject("SupportInfo", support);

  if (large) {
    CJsonObject byBin;
    for (const VESK_INPUTBIN_DEPENDENT_INFO& bin : m_RollInputbinInfoList) {
      CJsonObject border, borderless;
      const bool withBorder = allSet(bin.margin_border);
      const bool withoutBorder = allSet(bin.margin_borderless);
      // The margins sit once per bin beside the paper entries, since they hold for all papers of
      // that bin. Without a full set the object stays empty but is still written, so both keys are
      // present for each bin.
      if (withBorder) setMargins(border, bin.margin_border);
      if (withoutBorder) setMargins(borderless, bin.margin_borderless);
      for (const VESK_PAPERSIZE_DEPENDENT_INFO& paper : m_PapersizeInfoList) {
        // Paper sizes without dimensions (the user-defined one) have no area in dots.
        if (paper.papersize >= kPaperDimensionCount || PaperDimensionTable[paper.papersize].first < 0) continue;
        const std::string key = std::to_string(paper.papersize);
        // With margins of 340 on each side, paper 4 is stored under "4" with a width of 4800 and a
        // height of 6855 dots.
        if (withBorder) border.setObject(key, dotsArea(paper.papersize, bin.margin_border));
        if (withoutBorder) borderless.setObject(key, dotsArea(paper.papersize, bin.margin_borderless));
      }
      CJsonObject entry;
      entry.setObject("border", border);
      entry.setObject("borderless", borderless);
      byBin.setObject(std::to_string(bin.inputbinid), entry);
    }
    answer->setObject("printableArea2", byBin);
  } else {
    CJsonObject border, borderless, duplex;
    // Areas and margins are passed on as stored, with no conversion and no test for zero margins,
    // so each paper size appears under border, borderless and duplex alike.
    for (const VESK_PAPERSIZE_DEPENDENT_INFO& paper : m_PapersizeInfoList) {
      const std::string key = std::to_string(paper.papersize);
      border.setObject(key, area(paper.printarea_border_width, paper.printarea_border_height, paper.margin_border));
      borderless.setObject(key, area(paper.printarea_borderless_width, paper.printarea_borderless_height,
                                     paper.margin_borderless));
      duplex.setObject(key, area(paper.printarea_duplex_width, paper.printarea_duplex_height, paper.margin_duplex));
    }
    CJsonObject printable;
    printable.setObject("border", border);
    printable.setObject("borderless", borderless);
    printable.setObject("duplex", duplex);
    answer->setObject("printableArea", printable);
  }
  // The caller and the member share this object until the next call, which replaces the member and
  // leaves the one already handed out unchanged.
  m_JsonObject = answer;
  return answer;
}

std::string CPrinterCapability::toJsonString() {
  // Rebuilt first, so the text shows the lists as they are now and not as they were at an earlier
  // call.
  toJsonObject();
  return m_JsonObject->toString();
}

}  // namespace orvane::sdk::rendering::printer
