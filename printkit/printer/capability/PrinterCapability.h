#pragma once
// What one printer can do: the lists of supported values for each print
// setting (SDK ids: positions in the command library's value tables), the
// printable areas per paper size, the per-input-bin margins and custom-size
// limits and the loaded rolls; and its JSON answer, the body of the SDK's
// capability answer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printkit/base/JsonSerializable.h"
#include "printkit/vesk/VeskTypes.h"

namespace orvane::sdk::rendering::json {
class CJsonObject;
}

namespace orvane::sdk::rendering::printer {

// What a printer's capability response says about commands beside printing.
struct CommandSupportInfo {
  int32_t discGuide = 0;
  bool dateTime = false;
  int32_t printPreparation = 0;
  int32_t nextPage = 0;
  uint16_t mediaDetectionOff = 0;
  uint16_t mediaDetectionOn = 0;
  std::array<bool, 8> dataFormats{};

  CommandSupportInfo() = default;
  // Read from a capability response; readers that fail leave their field 0.
  CommandSupportInfo(const char* response, uint32_t length);
};

// How a capability response is judged.
enum class Judgement { NonSupport, Consumer, Large };
const char* JudgementName(Judgement j);

// The 26 member names of a capability answer, in the order failure answers walk them.
extern const std::vector<std::string> kCapabilityListNames;

// Width and height in 1/100 mm, portrait, by paper-size id 0..85; (-1, -1)
// for ids without dimensions (0 and 81, the user-defined size).
inline constexpr size_t kPaperDimensionCount = 86;
extern const std::array<std::pair<int32_t, int32_t>, kPaperDimensionCount> PaperDimensionTable;

// The command library's paper-size tables a capability may be read through.
const VESK_PAPERSIZE_TABLE* StandardPaperSizeTable();
const VESK_PAPERSIZE_TABLE* LargeFormatPaperSizeTable();

// True when the device id's "SOJ:" field lists "WRMP".
bool IsWrmpPrinter(const std::string& deviceId);

// n zeroed bytes; null when they cannot be had.
std::unique_ptr<uint8_t[]> AllocZeroedArray(size_t n);

// The failure answers of the roll operations: every member of the print
// area empty (none for the roll widths), and the code's text.
std::string RollFitFailureAnswer(int32_t code);
std::string RollWidthFailureAnswer(int32_t code);
// Appends the integers of member `name` of `object` to `list` when the member
// is there; throws std::runtime_error when it is not an array of 32-bit integers.
void ReadIntList(json::CJsonObject& object, const std::string& name, std::vector<int32_t>& list);

class CPrinterCapability : public json::IJsonSerializable {
 public:
  CPrinterCapability();
  // A job prints from its own copy, whatever becomes of the printer's record.
  CPrinterCapability(const CPrinterCapability&) = default;
  CPrinterCapability& operator=(const CPrinterCapability&) = default;
  ~CPrinterCapability() override;

  std::string toJsonString() override;
  // A new answer object on every call, so no member of an earlier answer stays.
  std::shared_ptr<json::CJsonObject> toJsonObject() override;
  void parseJson() override {}

  bool isLargeFormat() const;
  // LARGE, CONSUMER or NON_SUPPORT, by the table the judgement left.
  Judgement judgement() const;

  // Reads the device id and both responses over the printer's command
  // channel (or parses the ones given when all three are there) and fills
  // the record. True when the capability was read and judged supported.
  // Each of the two ends within the configuration's "acquisitionTimeLimit"
  // (ms, 30 s when absent) on the wait clock, and at once after cancelWaits.
  bool Acquire(const std::string& printerName, int32_t& connectType, std::string& deviceID,
               std::string& capabilityResponse, std::string& configurationResponse);
  // The printer's GetStatus response over the same kind of channel.
  bool AcquireStatus(const std::string& printerName, int32_t& connectType, std::string& statusResponse);
  // Empties the lists and parses a capability response; false (the table
  // null) when the printer is not supported.
  bool ParseCapability(const std::string& response);

  void ParseCapabilityDicListJudgment(const char* text, uint32_t length);
  bool ParsePapersizeDependentInfo(const char* text, uint32_t length);
  bool ParsePapertypeDependentInfo(const char* text, uint32_t length);
  bool ParseMultiTrayObjPosList(const char* text, uint32_t length);
  bool ParseInputbinDependentInfo(const char* text, uint32_t length);
  void SetSizeList(std::vector<int32_t> ids);
  // Empties the value lists and the per-paper and per-media records, then
  // fills them from a driver capability text (the driver cache).
  bool acquire(const std::string& driverCapability);
  bool ParseDriverCapability(const std::string& text);

  // Refills the four roll lists from a GetStatus response; false (the lists
  // as they were) when the response does not parse.
  bool ParseRollStatus(const char* text, uint32_t length);
  // The answers about the loaded rolls, from a fresh status response: the
  // roll-fit print area (in dots at `dpi`) of a width x height image on the
  // roll of `inputbinid`, and the widths of the loaded rolls.
  std::string GetPrintAreaForRollFit(const std::string& status, uint32_t width, uint32_t height, int32_t inputbinid,
                                     int32_t borderless, int32_t dpi);
  std::string GetRollWidthList(const std::string& status);
  // The print area of a large-format job into its settings record (1/100 mm).
  bool SetPrintareaSetting(VESK_PRINT_SETTINGS& settings) const;

  std::vector<int32_t> sizeList;
  std::vector<int32_t> mediaList;
  std::vector<int32_t> marginWideRecommendMediaList;
  std::vector<int32_t> colorModeList;
  std::vector<int32_t> duplexList;
  std::vector<int32_t> borderlessList;
  std::vector<int32_t> printQualityList;
  std::vector<int32_t> inputbinidList;
  std::vector<int32_t> papergapList;
  std::vector<int32_t> loadmediaList;
  std::vector<int32_t> multiTrayTypeList;
  std::vector<int32_t> multiTrayObjPosList;
  std::vector<VESK_PAPERSIZE_DEPENDENT_INFO> m_PapersizeInfoList;
  std::vector<VESK_PAPERTYPE_DEPENDENT_INFO> m_PapertypeInfoList;
  // Replaced whole by each parse, never changed in place: copies may share it.
  std::shared_ptr<CommandSupportInfo> m_CommandSupportInfo;
  std::shared_ptr<json::CJsonObject> m_JsonObject;
  const VESK_PAPERSIZE_TABLE* m_PaperSizeTable = nullptr;
  std::vector<int32_t> customPapertypeList;
  std::vector<int32_t> printPurposeList;
  std::vector<int32_t> printcolormodeIntentList;
  std::vector<int32_t> paperOrientList;
  std::vector<int32_t> rollfitList;
  std::vector<int32_t> paperSaveList;
  std::vector<int32_t> grayscaleThroughModeList;
  std::vector<int32_t> rotateList;
  std::vector<int32_t> fitPageList;
  std::vector<int32_t> renderingResolutionList;
  std::vector<VESK_INPUTBIN_DEPENDENT_INFO> m_RollInputbinInfoList;
  std::vector<int32_t> m_RollPapertypeList;
  std::vector<int32_t> m_RollPapersizeList;
  std::vector<int32_t> m_RollWidthList;
  std::vector<int32_t> m_RollInputbinidList;
  bool m_UserDefinedSizeSupported = false;
};

}  // namespace orvane::sdk::rendering::printer
