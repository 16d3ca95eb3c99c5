#pragma once
// Translates print-setting values between the SDK's numbering and the
// printer driver's item values, through seven ordered tables of pairs. A
// table is searched from the front and the first match wins; one SDK value
// may stand beside several driver values.
#include <cstdint>
#include <utility>
#include <vector>

namespace orvane::sdk::rendering::driver {

using MapperTable = std::vector<std::pair<int32_t, int32_t>>;  // (SDK value, driver value)

// What no pair matches answers.
inline constexpr int32_t kNoMatch = 0xFFFF;
// The driver value that stands for the disc paper.
inline constexpr int32_t kDiscPaperValue = 2147483647;

class CPrinterMapper {
 public:
  virtual ~CPrinterMapper() = default;
  virtual void setDirection(int32_t direction) = 0;
  virtual bool convertWithKey(const MapperTable& table, const std::vector<int32_t>& keys, int32_t value,
                              int32_t& out) const = 0;
  virtual bool convert(const MapperTable& table, int32_t value, int32_t& out) const = 0;
  virtual std::vector<int32_t> convertListWithKey(const MapperTable& table, const std::vector<int32_t>& keys,
                                                  const std::vector<int32_t>& values) const = 0;
  virtual std::vector<int32_t> convertList(const MapperTable& table, const std::vector<int32_t>& values) const = 0;
};

class CDriverSettingsMapper : public CPrinterMapper {
 public:
  CDriverSettingsMapper();

  void setDirection(int32_t d) override { direction = d; }
  bool convertWithKey(const MapperTable& table, const std::vector<int32_t>& keys, int32_t value,
                      int32_t& out) const override;
  bool convert(const MapperTable& table, int32_t value, int32_t& out) const override;
  std::vector<int32_t> convertListWithKey(const MapperTable& table, const std::vector<int32_t>& keys,
                                          const std::vector<int32_t>& values) const override;
  std::vector<int32_t> convertList(const MapperTable& table, const std::vector<int32_t>& values) const override;
  // Two conversions in a row: first then second SDK to driver, the other way round back.
  bool convertThrough(const MapperTable& first, const MapperTable& second, int32_t value, int32_t& out) const;

  MapperTable paperSizeTable;
  MapperTable mediaTypeTable;
  MapperTable inputBinTable;
  MapperTable printQualityTable;
  MapperTable borderlessTable;
  MapperTable colorModeTable;
  MapperTable duplexTable;
  int32_t direction = 0;  // 0 SDK to driver, else driver to SDK
};

// The driver values of every pair, in table order, repeats included.
std::vector<int32_t> getDriverValues(const MapperTable& table);

}  // namespace orvane::sdk::rendering::driver
