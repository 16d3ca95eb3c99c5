#pragma once
// What an installed driver of the embedded spooler reports, as the stand-in
// driver's data file ("model" of the driver record) describes it:
//   { "interfaceVersion": 65536,
//     "escape": { "pathQuery": true, "mapping": false,
//                 "extension": "libORVXEXT.so", "pathBytes": 0 },
//     "openKinds": [1, 2],
//     "devMode": { "paperSize": 9, "orientation": 1, "duplex": 1, "copies": 1,
//                  "extensionPrivateBytes": 16 },
//     "papers": [ { "number": 9, "driver": 2, "width": 2100, "height": 2970,
//                   "listed": true } ],
//     "reportedPaperSizes": 3, "maxCopies": 99, "resolution": 360, "hardMargin": 30,
//     "personalities": ["ESC/P-R"],
//     "items": { "4": { "choices": [0, 1, 2], "default": 0,
//                       "when": [ { "if": { "54": 1 }, "choices": [0, 1] } ] },
//                "22": { "record": [0, 0, 21000, 29700], "byPaper": { "9": [...] } },
//                "87": { "any": true, "default": 0 } },
//     "qualityResolution": { "0": 360, "1": 720 }, "qualityItem": 5 }
// An item's "when" rules give its choices in a state of the device mode: the
// first rule whose conditions all hold ("paper" names dmPaperSize, any other
// key an item's current value) wins. A paper may be offered only without
// borders or only in two-sided printing ("borderless": false, "duplex": false).
// The device context's resolution follows the quality item, and without
// borders (item 21 on) the printable area is the whole paper.
// The spooler's device calls and the drivers' libraries (the test bed's
// stand-in, from its model file; the layer's driver of CUPS queues, from the
// device, CupsDevice.h) all read it here, so they always agree. Lengths are
// in tenths of a millimetre.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/DevMode.h"

namespace platform::spooler {

struct DriverPaper {
  int16_t number = 0;       // DEVMODE paper number
  int32_t driverValue = 0;  // the driver's own paper value
  int32_t width = 0, height = 0;
  bool listed = true;       // reported by DC_PAPERS
  bool borderless = true;   // offered while item 21 (edge to edge) is on
  bool duplex = true;       // offered while item 41 (duplex) is on
};

struct ChoiceRule {
  std::map<std::string, int32_t> conditions;  // "paper" or an item number
  std::vector<int32_t> choices;
};

struct DriverItem {
  std::vector<int32_t> choices;
  int32_t defaultValue = 0;
  bool anyValue = false;  // takes any value (sizes), not only a choice
  std::vector<ChoiceRule> rules;
  // A record item answers these ints to a get (by paper when listed), and a
  // count of `recordCount`.
  std::vector<int32_t> record;
  std::map<int32_t, std::vector<int32_t>> recordByPaper;
  int32_t recordCount = 1;
  int32_t reportedCount = -1;  // a count that is not the list's (a broken driver); -1 none
  bool isRecord() const { return !record.empty() || !recordByPaper.empty(); }
};

struct DriverModel {
  std::string folder;  // the driver folder: where the model file lies
  uint32_t interfaceVersion = 0x00010000;
  bool answersPathQuery = false;
  bool answersMapping = false;
  std::string extensionPath;     // absolute; "" when the escape names none
  size_t extensionPathBytes = 0;  // the answered path is padded to this many UTF-16 bytes
  std::vector<int32_t> openKinds{1};
  int16_t paperSize = win32::DMPAPER_A4;
  int16_t orientation = win32::DMORIENT_PORTRAIT;
  int16_t duplex = win32::DMDUP_SIMPLEX;
  int16_t copies = 1;
  int32_t extensionPrivateBytes = -1;  // private bytes of the extension's device mode; -1 all
  std::vector<DriverPaper> papers;
  int32_t reportedPaperSizes = -1;  // DC_PAPERSIZE answers only this many; -1 one per paper
  int32_t maxCopies = 99;
  int32_t resolution = 360;
  int32_t hardMargin = 30;
  std::vector<std::string> personalities;
  std::map<int32_t, DriverItem> items;  // by driver item number
  std::map<int32_t, int32_t> qualityResolution;  // quality value -> dots per inch
  int32_t qualityItem = 5;
  // What a CUPS printer's device lists besides (CupsDevice.h); a model file
  // gives none of them, and then its resolutions are its quality's.
  std::vector<std::string> bins;
  std::vector<int32_t> resolutions;
  bool duplexCapable = false;
  bool colorCapable = true;

  const DriverPaper* paperByNumber(int32_t number) const;
  const DriverPaper* paperByDriverValue(int32_t value) const;
  std::vector<const DriverPaper*> listedPapers() const;
  // The papers offered in the state of `devMode` (all listed ones for null).
  std::vector<const DriverPaper*> offeredPapers(const win32::DEVMODEW* devMode) const;
  // An item's current value in a device mode, else its default.
  int32_t currentValue(const win32::DEVMODEW* devMode, int32_t item) const;
  // An item's choices in the state of `devMode`.
  const std::vector<int32_t>& choicesIn(const DriverItem& item, const win32::DEVMODEW* devMode) const;
  // The record of a record item in the state of `devMode`; null when none.
  const std::vector<int32_t>* recordIn(const DriverItem& item, const win32::DEVMODEW* devMode) const;
  // Whether the device mode prints edge to edge (item 21 on).
  bool edgeToEdgeIn(const win32::DEVMODEW* devMode) const;
  // Dots per inch for the device mode's quality.
  int32_t resolutionIn(const win32::DEVMODEW* devMode) const;
  // The path the private escape answers, padded with extra separators to
  // extensionPathBytes, as UTF-16 with its NUL.
  std::u16string escapePath() const;
};

std::optional<DriverModel> parseDriverModel(const std::string& json, const std::string& folder);
// The model file of a driver; nullopt when it is missing or not a model.
std::optional<DriverModel> loadDriverModel(const std::string& modelFile);

// The private part of the stand-in driver's device mode: a tag, a count and
// one (item, value) pair per item of the model, in item order.
inline constexpr uint32_t kPrivateTag = 0x5856524F;  // "ORVX"
size_t privatePartBytes(const DriverModel& model);
// The model's default device mode with `privateBytes` of private part (as
// many pairs as fit): sizeof(DEVMODEW) + privateBytes bytes.
std::vector<uint8_t> defaultDevMode(const DriverModel& model, const std::u16string& deviceName,
                                    size_t privateBytes);
// The value of `item` in a device mode's private part, null when absent.
int32_t* privateValue(win32::DEVMODEW* devMode, int32_t item);

}  // namespace platform::spooler
