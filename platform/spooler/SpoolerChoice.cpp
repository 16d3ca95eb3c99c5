/*
 * Routes each printer query to CUPS or to the test bed by asking spoolerKind anew, so no choice is
 * kept here between calls.
 */
#include "platform/spooler/SpoolerChoice.h"

#include <unistd.h>

#include <string>

#include "platform/settings/LayerSettings.h"
#include "platform/spooler/CupsServer.h"
#include "platform/spooler/PrinterDatabase.h"

namespace platform::spooler {

SpoolerKind spoolerKind() {
  // Only these two exact spellings decide; another value, such as "CUPS", falls through to the
  // folder tests as if the setting were absent.
  if (const auto chosen = settings::layerSettingText("spooler")) {
    if (*chosen == "testbed") return SpoolerKind::TestBed;
    if (*chosen == "cups") return SpoolerKind::Cups;
  }
  if (settings::layerSettingText("spoolerFolder")) return SpoolerKind::TestBed;
  const std::string folder = settings::settingPath("spoolerFolder", "spooler");
  // F_OK asks only whether the file exists, so a printers.json that cannot be read or parsed still
  // selects the test bed.
  return !folder.empty() && ::access((folder + "/printers.json").c_str(), F_OK) == 0 ? SpoolerKind::TestBed
                                                                                     : SpoolerKind::Cups;
}

std::optional<std::vector<PrinterRecord>> loadPrinters() {
  return spoolerKind() == SpoolerKind::Cups ? cups::printers() : loadTestBedPrinters();
}

std::optional<PrinterRecord> findPrinter(const std::string& name) {
  return spoolerKind() == SpoolerKind::Cups ? cups::findPrinter(name) : findTestBedPrinter(name);
}

std::optional<PrinterRecord> defaultPrinter() {
  return spoolerKind() == SpoolerKind::Cups ? cups::defaultPrinter() : defaultTestBedPrinter();
}

}  // namespace platform::spooler
