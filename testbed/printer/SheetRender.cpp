#include "testbed/printer/SheetRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/imaging/ImageFiles.h"
#include "platform/imaging/JpegCodec.h"

namespace testbed::printer {

std::optional<Sheet> sheetOfPaperSize(const std::string& paperSize, bool borderless) {
  const size_t last = paperSize.rfind('_');
  if (last == std::string::npos) return std::nullopt;
  const std::string size = paperSize.substr(last + 1);
  const size_t unit = size.size() >= 2 ? size.size() - 2 : 0;
  const std::string suffix = size.substr(unit);
  if (suffix != "mm" && suffix != "in") return std::nullopt;
  const size_t by = size.find('x');
  if (by == std::string::npos || by == 0 || by + 1 >= unit) return std::nullopt;
  char* end = nullptr;
  const double a = std::strtod(size.c_str(), &end);
  if (end != size.c_str() + by) return std::nullopt;
  const double b = std::strtod(size.c_str() + by + 1, &end);
  if (end != size.c_str() + unit || !(a > 0) || !(b > 0) || a > 10000 || b > 10000) return std::nullopt;
  const double scale = suffix == "in" ? 25.4 : 1.0;
  return Sheet{std::min(a, b) * scale, std::max(a, b) * scale, borderless};
}

namespace {

// The text of the first element of that local name, whatever its prefix.
std::string elementText(const std::string& xml, const std::string& name) {
  for (size_t at = xml.find(name + ">"); at != std::string::npos; at = xml.find(name + ">", at + 1)) {
    const char before = at > 0 ? xml[at - 1] : '\0';
    if (before != ':' && before != '<') continue;
    const size_t open = xml.rfind('<', at);
    if (open == std::string::npos || xml.compare(open, 2, "</") == 0) continue;
    const size_t from = at + name.size() + 1, to = xml.find('<', from);
    if (to == std::string::npos) return "";
    return xml.substr(from, to - from);
  }
  return "";
}

double pixelsPerMm(const Sheet& sheet) { return std::min(kPixelsPerMm, kMaxSide / sheet.heightMm); }

}  // namespace

std::optional<Sheet> sheetOfConfiguration(const std::string& command) {
  return sheetOfPaperSize(elementText(command, "papersize"), elementText(command, "borderlessprint") == "ON");
}

void sheetPixels(const Sheet& sheet, uint32_t& width, uint32_t& height) {
  const double scale = pixelsPerMm(sheet);
  width = std::max(1u, static_cast<uint32_t>(std::lround(sheet.widthMm * scale)));
  height = std::max(1u, static_cast<uint32_t>(std::lround(sheet.heightMm * scale)));
}

bool renderSheet(const std::string& pagePath, const Sheet& sheet, const std::string& pngPath, std::string& error) {
  platform::imaging::JpegReader reader;
  if (!reader.open(pagePath) || reader.readHeader() != platform::imaging::JpegReader::Header::Ok) {
    error = "the page cannot be read: " + reader.error();
    return false;
  }
  uint32_t sheetW = 0, sheetH = 0;
  sheetPixels(sheet, sheetW, sheetH);
  // A page far larger than its sheet is decoded at the smallest of the
  // decoder's scales that still gives every sheet pixel a page pixel or
  // more: a photo of many megapixels is drawn without decoding it whole.
  const bool wide = reader.width() > reader.height();
  const double need = std::max(double(sheetW) / (wide ? reader.height() : reader.width()),
                               double(sheetH) / (wide ? reader.width() : reader.height()));
  constexpr uint32_t kDenom = 1u << 16;
  if (need < 1 && !reader.setScale(uint32_t(std::ceil(need * kDenom)), kDenom)) {
    error = "the page cannot be read: " + reader.error();
    return false;
  }
  if (!reader.start(platform::imaging::JpegReader::Output::Rgb)) {
    error = "the page cannot be read: " + reader.error();
    return false;
  }
  const uint32_t pageW = reader.outputWidth(), pageH = reader.outputHeight();
  // A landscape page on the portrait sheet is turned clockwise.
  const bool turned = pageW > pageH;
  const double placedW = turned ? pageH : pageW, placedH = turned ? pageW : pageH;
  const double border = sheet.borderless ? 0.0 : kBorderMm * pixelsPerMm(sheet);
  const double areaW = std::max(1.0, sheetW - 2 * border), areaH = std::max(1.0, sheetH - 2 * border);
  const double fit = sheet.borderless ? std::max(areaW / placedW, areaH / placedH)
                                      : std::min(areaW / placedW, areaH / placedH);
  // Where the placed page's top left corner lands on the sheet.
  const double left = border + (areaW - placedW * fit) / 2, top = border + (areaH - placedH * fit) / 2;

  // Each sheet pixel averages the page pixels that land on it, so the page is
  // read once, row by row, whatever its size. A page pixel covers the sheet
  // pixels whose centres fall inside it, or (smaller than one) the one its
  // centre falls in.
  struct Span { long from, to; };
  const auto spans = [&](uint32_t count, double origin, long limit) {
    std::vector<Span> out(count);
    for (uint32_t i = 0; i < count; ++i) {
      const double a = origin + i * fit, b = origin + (i + 1) * fit;
      long from = long(std::ceil(a - 0.5)), to = long(std::ceil(b - 0.5));
      if (from == to) from = long(std::floor((a + b) / 2)), to = from + 1;
      out[i] = {std::max(0L, from), std::min(limit, to)};
    }
    return out;
  };
  const std::vector<Span> across = spans(uint32_t(placedW), left, long(sheetW));
  const std::vector<Span> down = spans(uint32_t(placedH), top, long(sheetH));
  struct Sum { uint64_t r = 0, g = 0, b = 0; uint32_t n = 0; };
  std::vector<Sum> sums(size_t(sheetW) * sheetH);
  std::vector<uint8_t> row(size_t(pageW) * 3);
  for (uint32_t y = 0; y < pageH; ++y) {
    if (!reader.readRow(row.data())) {
      error = "the page cannot be read: " + reader.error();
      return false;
    }
    for (uint32_t x = 0; x < pageW; ++x) {
      // Where the pixel lies on the placed (turned) page.
      const Span& cols = across[turned ? pageH - 1 - y : x];
      const Span& rows = down[turned ? x : y];
      for (long sy = rows.from; sy < rows.to; ++sy) {
        for (long sx = cols.from; sx < cols.to; ++sx) {
          Sum& s = sums[size_t(sy) * sheetW + size_t(sx)];
          s.r += row[x * 3], s.g += row[x * 3 + 1], s.b += row[x * 3 + 2], ++s.n;
        }
      }
    }
  }
  // White paper where no page pixel landed.
  std::vector<uint8_t> bgr(size_t(sheetW) * sheetH * 3, 255);
  for (size_t i = 0; i < sums.size(); ++i) {
    const Sum& s = sums[i];
    if (s.n == 0) continue;
    bgr[i * 3] = uint8_t(s.b / s.n), bgr[i * 3 + 1] = uint8_t(s.g / s.n), bgr[i * 3 + 2] = uint8_t(s.r / s.n);
  }
  if (!platform::imaging::writeBgrPng(pngPath, sheetW, sheetH, bgr.data(), size_t(sheetW) * 3)) {
    error = "the sheet cannot be written to " + pngPath;
    return false;
  }
  return true;
}

}  // namespace testbed::printer
