// Turning a capability response into the record: the support judgement and
// the list parsers. All XML is read by the command library.
#include <algorithm>

#include "printkit/base/SdkLogger.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/vesk/Vesk.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer\\PrinterCapability";
// Ends the value arrays inside a paper type record when fewer values than slots are used.
constexpr uint16_t kEnd = 0xFFFF;
// The library answer that counts as support; the checks that compare with it treat other answers,
// failures included, as not supported.
constexpr int32_t kListed = 2;
constexpr int32_t kUserDefinedSize = 81;

// The ids of one capability list kind; empty when the reader fails.
std::vector<int32_t> readList(const VESK_PAPERSIZE_TABLE* table, const char* text, uint32_t length, int32_t kind,
                              bool* ok = nullptr) {
  // The library allocates the list, so the ids are copied out before VESK_FreeList. The list is
  // freed even when the call failed but still set the pointer. An empty result can mean failure or
  // no entries; a caller that must tell them apart passes `ok`.
  uint16_t* list = nullptr;
  int32_t count = 0;
  const int32_t r = VESK_GetCapabilityList(table, text, length, kind, &list, &count);
  std::vector<int32_t> ids;
  if (r == 0 && list != nullptr)
    for (int32_t i = 0; i < count; ++i) ids.push_back(list[i]);
  if (list != nullptr) VESK_FreeList(list);
  if (ok != nullptr) *ok = r == 0;
  return ids;
}

bool lists(const char* text, uint32_t length, const char* pathFormat, const char* element, int32_t value,
           const VESK_VALUE_NAME* table, uint16_t rows) {
  // The request carries the path, the element and the name table that turns the response's text
  // into values.
  VESK_VALUE_LIST_REQUEST r = VESK_PrintRequest(pathFormat, element, VESK_LIST_MODE_VALUES, table, rows);
  return VESK_CheckCapabilityValue(text, length, value, &r, 0) == kListed;
}

bool listsFormat(const char* text, uint32_t length, int32_t format) {
  return lists(text, length, VESK_PRINT_PATH_FORMAT, "support_data_format", format, VESK_TABLE(FORMAT));
}

// The order value of a row of a table, as a signed 16-bit number (-1 when none).
int16_t orderOf(const VESK_VALUE_NAME* rows, uint16_t count, int32_t id) {
  // The id itself is the row index, so both bounds are tested before the table is read. An id
  // outside the table gets -1 and sorts ahead of rows whose code is 0 or more.
  return id >= 0 && id < count ? rows[id].value : int16_t{-1};
}

void addUnique(std::vector<int32_t>& list, int32_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

constexpr int32_t kFormatJpeg = 2;
constexpr int32_t kFormatJpegPage = 3;
constexpr int32_t kGuideOn = 2;

}  // namespace

const char* JudgementName(Judgement j) {
  switch (j) {
    case Judgement::Large: return "LARGE";
    case Judgement::Consumer: return "CONSUMER";
    default: return "NON_SUPPORT";
  }
}

Judgement CPrinterCapability::judgement() const {
  // The table pointer doubles as the support flag: ParseCapabilityDicListJudgment leaves it null
  // for a printer it rejects.
  if (m_PaperSizeTable == nullptr) return Judgement::NonSupport;
  return isLargeFormat() ? Judgement::Large : Judgement::Consumer;
}

CommandSupportInfo::CommandSupportInfo(const char* text, uint32_t length) {
  // Without a response the members keep their initial values.
  if (text == nullptr || length == 0) return;
  discGuide = lists(text, length, VESK_PRINT_PATH "%s:device_side_guide/%s=\"disc\"", "zun:item name", kGuideOn,
                    VESK_TABLE(DEVICE_SIDE_GUIDE))
                  ? 2
                  : 0;
  dateTime = VESK_ParseCapabilityResponsePrint_DateTime(text, length) == kListed;
  printPreparation = VESK_ParseCapabilityResponsePrint_PrintPreparation(text, length) == kListed ? 2 : 0;
  nextPage = VESK_ParseCapabilityResponsePrint_NextPage(text, length) == kListed ? 2 : 0;
  // Slot i holds format i + 1, so slot 1 answers for kFormatJpeg (2) and slot 2 for
  // kFormatJpegPage (3).
  for (size_t i = 0; i < dataFormats.size(); ++i) dataFormats[i] = listsFormat(text, length, static_cast<int32_t>(i + 1));
  // This call is given a value and support is shown by the same value coming back. The "on" query
  // below therefore tests for 1, not for kListed.
  mediaDetectionOff = VESK_ParseCapabilityResponsePrint_MediaDetection(text, length, 2) == 2 ? 2 : 0;
  mediaDetectionOn = VESK_ParseCapabilityResponsePrint_MediaDetection(text, length, 1) == 1 ? 1 : 0;
}

// Decides whether the printer is supported and leaves the answer in m_PaperSizeTable, which the
// later parsers pass to the library. Support needs at least one paper size, at least one paper
// type, and JPEG or JPEG page data.
void CPrinterCapability::ParseCapabilityDicListJudgment(const char* text, uint32_t length) {
  // The bins must be read before the kind of printer is known, so the standard table serves for
  // that first read.
  m_PaperSizeTable = StandardPaperSizeTable();
  const std::vector<int32_t> bins = readList(m_PaperSizeTable, text, length, VESK_CAP_INPUTBINID);
  // One roll bin is enough: bins {1, 39} make a large-format printer, bins {1, 37} do not.
  const bool roll = std::any_of(bins.begin(), bins.end(), [](int32_t id) { return id >= 38 && id <= 40; });
  if (roll) m_PaperSizeTable = LargeFormatPaperSizeTable();
  KREL_LOG(kInfo, "rool check : %s", roll ? "true" : "false");
  const bool jpeg = listsFormat(text, length, kFormatJpeg);
  KREL_LOG(kInfo, "jpeg check : %s", jpeg ? "true" : "false");
  const bool jpegPage = listsFormat(text, length, kFormatJpegPage);
  KREL_LOG(kInfo, "jpegpage check : %s", jpegPage ? "true" : "false");
  // Read only after the table is settled, since the sizes are looked up through it. A failed read
  // gives an empty list and so counts as no sizes.
  const bool sizes = !readList(m_PaperSizeTable, text, length, VESK_CAP_PAPERSIZE).empty();
  KREL_LOG(kInfo, "papersize check : %s", sizes ? "true" : "false");
  const bool media = !readList(m_PaperSizeTable, text, length, VESK_CAP_PAPERTYPE).empty();
  KREL_LOG(kInfo, "papertype check : %s", media ? "true" : "false");
  const char* verdict = "NON_SUPPORT";
  // With sizes, media and JPEG page but no plain JPEG, a roll printer is still LARGE. With neither
  // format the table goes back to null, and ParseCapability stops there.
  if (sizes && media && (jpeg || jpegPage)) verdict = roll ? "LARGE" : "CONSUMER";
  else m_PaperSizeTable = nullptr;
  KREL_LOG(kInfo, "CPrinterCapability::ParseCapabilityDicListJudgment : %s", verdict);
}

// Reads in two passes: a call with index -1 answers the number of entries in `index`, then one
// call for each index fetches that entry.
bool CPrinterCapability::ParsePapersizeDependentInfo(const char* text, uint32_t length) {
  VESK_PAPERSIZE_DEPENDENT_INFO info{};
  info.version = 4;
  int32_t index = -1;
  int32_t r = VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(m_PaperSizeTable, text, length, &index, &info);
  m_UserDefinedSizeSupported = false;
  const int32_t count = r < 0 ? 0 : index;
  for (int32_t i = 0; i < count; ++i) {
    // Set again for every call, because the library receives its address and can write to it.
    index = i;
    info = VESK_PAPERSIZE_DEPENDENT_INFO{};
    // Clearing the record also clears its version, so it is set again before each call.
    info.version = 4;
    r = VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(m_PaperSizeTable, text, length, &index, &info);
    if (r < 0) break;
    // Both lists grow in step here, but only sizeList is sorted below. Afterwards the same
    // position no longer means the same size, so a record must be found by its papersize.
    sizeList.push_back(info.papersize);
    m_PapersizeInfoList.push_back(info);
    if (info.papersize == kUserDefinedSize) m_UserDefinedSizeSupported = true;
  }
  // Entries read before the failure stay in the lists, in response order.
  if (r < 0) return false;
  // By the large-format table's codes for every printer; a stable sort keeps
  // equal codes in the order of the response, however long the list.
  const VESK_PAPERSIZE_TABLE* key = LargeFormatPaperSizeTable();
  std::stable_sort(sizeList.begin(), sizeList.end(), [key](int32_t a, int32_t b) {
    return orderOf(key->rows, key->rowCount, a) < orderOf(key->rows, key->rowCount, b);
  });
  return true;
}

// Uses the same two passes as the paper sizes, but a failed entry just ends the loop and the
// entries already read are still sorted. The colour mode, duplex and borderless lists are unions
// over the paper types: a value in them is offered by at least one type, not necessarily by all.
bool CPrinterCapability::ParsePapertypeDependentInfo(const char* text, uint32_t length) {
  VESK_PAPERTYPE_DEPENDENT_INFO info{};
  info.version = 4;
  int32_t index = -1;
  int32_t r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(text, length, &index, &info);
  const int32_t count = r < 0 ? 0 : index;
  for (int32_t i = 0; i < count; ++i) {
    index = i;
    info = VESK_PAPERTYPE_DEPENDENT_INFO{};
    info.version = 4;
    if (VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(text, length, &index, &info) < 0) break;
    m_PapertypeInfoList.push_back(info);
    mediaList.push_back(info.papertype);
    for (uint16_t mode : info.printcolormode) {
      // A full array has no end mark; the range loop then stops at its last slot.
      if (mode == kEnd) break;
      addUnique(colorModeList, mode);
    }
    for (uint16_t duplex : info.duplexprint) {
      if (duplex == kEnd) break;
      addUnique(duplexList, duplex);
    }
    // In this list 1 stands for bordered and 2 for borderless printing.
    if (info.borderless_off == kListed) addUnique(borderlessList, 1);
    if (info.borderless_on == kListed) addUnique(borderlessList, 2);
  }
  std::stable_sort(mediaList.begin(), mediaList.end(), [](int32_t a, int32_t b) {
    return orderOf(VESK_TABLE_PAPERTYPE, VESK_ROWS_PAPERTYPE, a) < orderOf(VESK_TABLE_PAPERTYPE, VESK_ROWS_PAPERTYPE, b);
  });
  // Equal values cannot occur after addUnique, so a plain sort is enough here.
  std::sort(colorModeList.begin(), colorModeList.end());
  std::sort(duplexList.begin(), duplexList.end());
  std::sort(borderlessList.begin(), borderlessList.end());
  return true;
}

bool CPrinterCapability::ParseMultiTrayObjPosList(const char* text, uint32_t length) {
  const std::vector<int32_t> ids = readList(m_PaperSizeTable, text, length, VESK_CAP_MULTITRAY_OBJECT_POS);
  // A printer that names only the third position holds all three.
  if (ids.size() == 1 && ids[0] == 3) multiTrayObjPosList.insert(multiTrayObjPosList.end(), {1, 2});
  multiTrayObjPosList.insert(multiTrayObjPosList.end(), ids.begin(), ids.end());
  return true;
}

bool CPrinterCapability::ParseInputbinDependentInfo(const char* text, uint32_t length) {
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  const int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, &bins, &count);
  // The entries are copied before the library's array is freed. If the read fails the list stays
  // empty after ParseCapability's clearing, and roll requests then find no bin.
  if (r == 0 && bins != nullptr) m_RollInputbinInfoList.insert(m_RollInputbinInfoList.end(), bins, bins + count);
  if (bins != nullptr) VESK_FreeList(bins);
  return true;
}

// Replaces the sizes alone; the records in m_PapersizeInfoList stay as parsed.
void CPrinterCapability::SetSizeList(std::vector<int32_t> ids) { sizeList = std::move(ids); }

// Clears the lists first because the parsers append, so a second response would otherwise add to
// the first. The judgement must come next, as it chooses the table the others read with.
bool CPrinterCapability::ParseCapability(const std::string& response) {
  const char* text = response.c_str();
  const uint32_t length = static_cast<uint32_t>(response.size());
  for (std::vector<int32_t>* list :
       {&sizeList, &mediaList, &colorModeList, &duplexList, &borderlessList, &printQualityList, &inputbinidList,
        &papergapList, &loadmediaList, &multiTrayTypeList, &multiTrayObjPosList, &customPapertypeList,
        &printPurposeList, &printcolormodeIntentList, &paperOrientList, &rollfitList, &paperSaveList,
        &grayscaleThroughModeList, &rotateList, &fitPageList, &renderingResolutionList})
    list->clear();
  m_PapersizeInfoList.clear();
  m_PapertypeInfoList.clear();
  m_RollInputbinInfoList.clear();

  ParseCapabilityDicListJudgment(text, length);
  // For an unsupported printer the lists cleared above are still empty.
  if (m_PaperSizeTable == nullptr) return false;
  ParsePapersizeDependentInfo(text, length);
  ParsePapertypeDependentInfo(text, length);
  const std::pair<int32_t, std::vector<int32_t>*> simple[] = {
      {VESK_CAP_PRINTQUALITY, &printQualityList},     {VESK_CAP_INPUTBINID, &inputbinidList},
      {VESK_CAP_PAPERGAP_CAPM, &papergapList},        {VESK_CAP_LOADINGMEDIATYPE_CAPM, &loadmediaList},
      {VESK_CAP_MULTITRAY_TYPE, &multiTrayTypeList},
  };
  // A kind the library cannot read leaves its list empty and does not end the parse.
  for (const auto& [kind, list] : simple) {
    const std::vector<int32_t> ids = readList(m_PaperSizeTable, text, length, kind);
    list->insert(list->end(), ids.begin(), ids.end());
  }
  ParseMultiTrayObjPosList(text, length);
  // On other printers these lists stay empty, as does m_RollInputbinInfoList, which the roll print
  // areas depend on.
  if (isLargeFormat()) {
    const std::pair<int32_t, std::vector<int32_t>*> large[] = {
        {VESK_CAP_CUSTOM_PAPERTYPE, &customPapertypeList},
        {VESK_CAP_PRINT_PURPOSE, &printPurposeList},
        {VESK_CAP_PRINTCOLORMODE_INTENT, &printcolormodeIntentList},
        {VESK_CAP_PAPER_ORIENT, &paperOrientList},
        {VESK_CAP_ROLLFIT, &rollfitList},
        {VESK_CAP_PAPER_SAVE, &paperSaveList},
        {VESK_CAP_GRAYSCALE_THROUGH_MODE, &grayscaleThroughModeList},
        {VESK_CAP_ROTATE, &rotateList},
        {VESK_CAP_FIT_PAGE, &fitPageList},
        {VESK_CAP_RENDERING_RESOLUTION, &renderingResolutionList},
    };
    for (const auto& [kind, list] : large) {
      const std::vector<int32_t> ids = readList(m_PaperSizeTable, text, length, kind);
      list->insert(list->end(), ids.begin(), ids.end());
    }
    ParseInputbinDependentInfo(text, length);
  }
  m_CommandSupportInfo = std::make_shared<CommandSupportInfo>(text, length);
  return true;
}

}  // namespace orvane::sdk::rendering::printer
