/*
 * Builds a 65,536-entry table from brightness and contrast and maps samples through it. Brightness
 * shifts the value first and contrast then scales its distance from 32768. Produce must have
 * filled the table before Apply, which rejects one without entries.
 */
#include "phototune/correction/ToneTable.h"

#include <algorithm>
#include <new>

#include "phototune/image/StepArguments.h"

void QORToneTable::Allocate() {
  m_entries.reset();
  m_entries.reset(new (std::nothrow) uint16_t[kEntries]);
  if (!m_entries) throw QORException(QORException::QOREX_MEMORY);
}

void TQBrightnessContrast_Produce(int contrast, int brightness, QORToneTable& table) {
  if (!phototune::StepAllows(phototune::Step::Contrast, 0, contrast) ||
      !phototune::StepAllows(phototune::Step::Brightness, 0, brightness))
    throw QORException(QORException::QOREX_PARAMETER);
  table.Allocate();
  // Contrast 50 gives d = 32767 and nearly doubles the distance from the middle; -50 nearly halves
  // it. At 100 d is 65535, so the divisor below is still 1, and at -100 every entry becomes 32768.
  const int64_t d = static_cast<int64_t>(contrast) * 65535 / 100;
  uint16_t* out = table.Entries();
  for (int64_t i = 0; i < QORToneTable::kEntries; ++i) {
    int64_t v = std::clamp<int64_t>(brightness * 256 + i, 0, 65535) - 32768;
    if (contrast > 0)
      v = v * 65536 / (65536 - d);
    else if (contrast < 0)
      v = v * (d + 65536) / 65536;
    out[i] = static_cast<uint16_t>(std::clamp<int64_t>(v + 32768, 0, 65280));
  }
}

void TQBrightnessContrast_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORToneTable& table) {
  const uint16_t* map = table.Entries();
  if (!map || !input.GetImagePtr() || !output.GetImagePtr() || input.GetWidth() != output.GetWidth() ||
      input.GetHeight() != output.GetHeight())
    throw QORException(QORException::QOREX_PARAMETER);
  const size_t samples = static_cast<size_t>(input.GetWidth()) * 3;
  for (int y = 0; y < input.GetHeight(); ++y) {
    const uint16_t* s = input.RowPtr(y);
    uint16_t* d = output.RowPtr(y);
    for (size_t i = 0; i < samples; ++i) d[i] = map[s[i]];
  }
}
