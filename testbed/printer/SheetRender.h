#pragma once
// What a page looks like on paper: the page's JPEG placed on a sheet of the
// job's paper size as the printer lays it out, drawn as a PNG a person can
// open. Borderless, the picture covers the whole sheet and what overhangs is
// cut off; with borders it fits inside the printable area, centred.
#include <cstdint>
#include <optional>
#include <string>

namespace testbed::printer {

struct Sheet {
  double widthMm = 0, heightMm = 0;  // portrait: width <= height
  bool borderless = false;
};

// The margin of every edge of a bordered sheet.
inline constexpr double kBorderMm = 3.0;
// Pixels per millimetre of the drawing (100 per inch), less for sheets whose
// long side would pass kMaxSide pixels.
inline constexpr double kPixelsPerMm = 100.0 / 25.4;
inline constexpr uint32_t kMaxSide = 2400;

// The sheet of a paper size word of the command protocol, which names its
// size at its end ("iso_a4_210x297mm", "na_index-4x6_4x6in"); nullopt for a
// word that names none (a roll).
std::optional<Sheet> sheetOfPaperSize(const std::string& paperSize, bool borderless);

// The sheet a SetConfiguration command sets (its papersize and
// borderlessprint elements); nullopt when it names no sized paper.
std::optional<Sheet> sheetOfConfiguration(const std::string& command);

// The sheet's size in pixels.
void sheetPixels(const Sheet& sheet, uint32_t& width, uint32_t& height);

// Draws the page JPEG at `pagePath` on the sheet into the PNG at `pngPath`. A
// page whose long side runs across a portrait sheet is turned a quarter, as
// the printer feeds it. False (with `error`) when the page cannot be read.
bool renderSheet(const std::string& pagePath, const Sheet& sheet, const std::string& pngPath, std::string& error);

}  // namespace testbed::printer
