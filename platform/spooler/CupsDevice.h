#pragma once
// What a CUPS printer can do, from the device's own IPP attributes: a
// driverless queue's copy of them is lossy (copies 1-9999 and one resolution
// where the device offers 1-99 and three), so an ipp:// or ipps:// device is
// asked itself, and only a queue with another backend answers for its
// device. The answers are kept per device for the life of the process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/DriverModel.h"
#include "platform/spooler/PrinterDatabase.h"

typedef struct _ipp_s ipp_t;

namespace platform::spooler::cups {

struct DevicePaper {
  std::string name;           // the PWG self-describing name
  int32_t width = 0, height = 0;  // 1/100 mm
  int32_t margins[4] = {0, 0, 0, 0};  // bottom, left, right, top of the bordered variant
  bool bordered = false, borderless = false;
};

struct DeviceInfo {
  std::string makeAndModel, deviceId;
  std::vector<DevicePaper> papers;  // each size once, borderless folded into a flag
  std::string defaultPaper;
  std::vector<std::string> bins;     // media-source-supported
  std::vector<std::string> mediaTypes;  // media-type-supported
  std::string defaultMediaType;
  std::vector<int32_t> resolutions;  // dots per inch, ascending
  int32_t defaultResolution = 0;
  bool duplex = false, color = false;
  int32_t maxCopies = 1;
  std::vector<std::string> formats;  // document-format-supported

  const DevicePaper* paperNamed(const std::string& name) const;
  bool takes(const std::string& format) const;
};

// The device's capabilities from a Get-Printer-Attributes answer.
DeviceInfo deviceInfoOf(ipp_t* attributes);
// The printer's device, asked once; nullopt when neither it nor its queue answers.
std::optional<DeviceInfo> deviceAttributes(const PrinterRecord& printer);
// Forgets what devices said (a test that changes a device between cases).
void forgetDevices();

// The device's capabilities as the model that the layer's document
// properties and device capabilities answer from: paper numbers of the
// device mode for the sizes it has one for, numbers above DMPAPER_USER in
// the device's order for the others.
DriverModel modelOf(const DeviceInfo& device);
// The model of any printer of the spooler in use: a CUPS printer's from its
// device, a stand-in printer's from its driver's model file; nullopt when
// there is none.
std::optional<DriverModel> printerModel(const PrinterRecord& printer);
// The device's paper of a device mode's paper number (or its size, for
// DMPAPER_USER); null when the device has none.
const DevicePaper* paperOfNumber(const DeviceInfo& device, int16_t number, int32_t width, int32_t height);

}  // namespace platform::spooler::cups
