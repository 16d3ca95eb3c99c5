#pragma once
#include <cstdint>
#include <memory>

#include "phototune/image/QORImagesRGB16.h"

// One 16-bit entry per possible sample value (65,536, so that any sample indexes it).
class QORToneTable {
public:
  static constexpr int kEntries = 65536;
  // Replaces the entries with a fresh block; no memory raises 2.
  void Allocate();
  void Release() { m_entries.reset(); }
  bool IsAllocated() const { return m_entries != nullptr; }
  uint16_t* Entries() { return m_entries.get(); }
  const uint16_t* Entries() const { return m_entries.get(); }

private:
  std::unique_ptr<uint16_t[]> m_entries;
};

// Fills the table from contrast and brightness, each -100..100 (else 3).
void TQBrightnessContrast_Produce(int contrast, int brightness, QORToneTable& table);
// Maps every sample of input through the table into output (which may be the same pixels).
void TQBrightnessContrast_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORToneTable& table);
