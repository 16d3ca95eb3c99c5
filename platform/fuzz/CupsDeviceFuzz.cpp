// Fuzzes what a printer's device answers to Get-Printer-Attributes: the IPP
// message as it comes off the wire, read by libcups and taken into the
// device's capabilities and the model the layer's device calls answer from.
// Seeds: platform/fuzz/corpus/CupsDeviceFuzz (the test bed's photo printer's
// answer, whole and cut short).
#include <cups/cups.h>

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "platform/spooler/CupsDevice.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at;
};

ssize_t readInput(void* context, ipp_uchar_t* buffer, size_t bytes) {
  auto* in = static_cast<Input*>(context);
  const size_t n = std::min(bytes, in->size - in->at);
  std::memcpy(buffer, in->data + in->at, n);
  in->at += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size, 0};
  ipp_t* answer = ippNew();
  if (ippReadIO(&in, readInput, 1, nullptr, answer) == IPP_STATE_DATA) {
    using namespace platform::spooler::cups;
    const DeviceInfo device = deviceInfoOf(answer);
    const auto model = modelOf(device);
    for (const auto& paper : model.papers) paperOfNumber(device, paper.number, paper.width, paper.height);
    device.takes("image/pwg-raster");
  }
  ippDelete(answer);
  return 0;
}
