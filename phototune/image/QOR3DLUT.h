/*
 * Declares the lookup table template, its three concrete layouts and the exported classes built on
 * them. Samples enter in table units, kScale of them per 8-bit step; the index tables turn each
 * channel into a cell and a fraction, and the cells give the base node whose neighbours are
 * reached through fixed offsets. Accessors work on the raw blocks without checks, so they need a
 * table that is set up and indexes within it.
 */
#pragma once
#include <cstdint>

#include "phototune/image/Export.h"
#include "phototune/image/QORException.h"

// A cubic grid of output colours with the index tables that turn an input sample into a
// cell and a fraction (0..1024), so that applying it needs no division.
// T: node sample; GRID: nodes per axis; BITS: sample width; MAXV: largest nominal value;
// OFFSET: nominal value of node 0; LOG2: log2 of the units per 8-bit step.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
class QOR3DLUT {
public:
  // Unset is the default and is refused by the YCC calls.
  enum colorSpace_t : int { sRGB = 0, AdobeRGB = 1, Unset = 2 };

  static constexpr int kGrid = GRID;
  static constexpr int kScale = 1 << LOG2;
  // MAXV + 1 makes the division even: (383 + 1 + 128) / 32 = 16.
  static constexpr int kSpacing = (MAXV + 1 - OFFSET) / (GRID - 1);  // 8-bit units between nodes
  // One entry for each unit from OFFSET to MAXV inclusive: 511 * 64 + 1 = 32705 for the 33-node
  // short table.
  static constexpr int kEntries = (MAXV - OFFSET) * kScale + 1;      // index-table entries
  static constexpr int kEntryBias = -OFFSET * kScale;                // table entry of sample v is v + bias
  static constexpr int kNodeSamples = GRID * GRID * GRID * 3;
  static constexpr int kMinSample = OFFSET * kScale;
  static constexpr int kMaxSample = MAXV * kScale;

  QOR3DLUT();
  explicit QOR3DLUT(colorSpace_t space);
  QOR3DLUT(const QOR3DLUT& o);
  QOR3DLUT& operator=(const QOR3DLUT& o);
  virtual ~QOR3DLUT();

  void SetUpLUT();
  void Init();
  // Frees the blocks early; the pointers are null until Init or SetUpLUT is called.
  void Delete();

  void setColorSpace(colorSpace_t s) { m_space = s; }
  colorSpace_t getColorSpace() const { return m_space; }
  void SetValueSettingFlag(bool f) { m_valueSet = f; }
  bool GetValueSettingFlag() const { return m_valueSet; }
  bool IsSetUp() const { return m_setUp; }

  // The table keeps ownership, and the pointer is invalid after Delete, a new set-up or an
  // assignment.
  T* GetTablePtr() const { return m_nodes; }
  const int32_t* GetGapTablePtr() const { return m_offsets; }
  int GetTableOffset(int i) const { return m_offsets[i]; }
  int32_t* GetGridGapPtr() const { return m_gap; }
  int32_t* GetGridNumPtr() const { return m_num; }
  // v must lie in kMinSample..kMaxSample; the bias maps the lowest sample to entry 0.
  int GetGridGap(int v) const { return m_gap[v + kEntryBias]; }
  int GetGridNum(int v) const { return m_num[v + kEntryBias]; }
  // Index of the first sample of the cell's lowest corner. Cells (1, 2, 3) in a 17-node grid give
  // ((1 * 17 + 2) * 17 + 3) * 3 = 978.
  int GetBaseGridOffset(int r, int g, int b) const {
    return ((GetGridNum(r) * GRID + GetGridNum(g)) * GRID + GetGridNum(b)) * 3;
  }

  // The index counts samples, not nodes, so a node starts at a multiple of 3.
  void GetGridDataRaw(int index, int& r, int& g, int& b) const {
    r = m_nodes[index];
    g = m_nodes[index + 1];
    b = m_nodes[index + 2];
  }
  T GetGridDataRaw(int index) const { return m_nodes[index]; }
  void SetGridDataRaw(int index, int r, int g, int b) {
    m_nodes[index] = static_cast<T>(r);
    m_nodes[index + 1] = static_cast<T>(g);
    m_nodes[index + 2] = static_cast<T>(b);
  }
  // Drops the fraction by shifting: 6419 with 6 fraction bits reads as 100.
  void GetGridDataInt(int index, int& r, int& g, int& b) const {
    r = static_cast<int>(m_nodes[index]) >> LOG2;
    g = static_cast<int>(m_nodes[index + 1]) >> LOG2;
    b = static_cast<int>(m_nodes[index + 2]) >> LOG2;
  }
  // Does not clamp, so r * kScale has to fit T: 256 at 256 units is 65536, which an unsigned short
  // stores as 0.
  void SetGridDataInt(int index, int r, int g, int b) {
    SetGridDataRaw(index, static_cast<T>(r * kScale), static_cast<T>(g * kScale),
                   static_cast<T>(b * kScale));
  }

  void clearCurrent() { m_curR = m_curG = m_curB = 0; }
  bool NextCurrentGridPos();
  void GetCurrentPos(int& r, int& g, int& b) const { r = m_curR; g = m_curG; b = m_curB; }
  void GetCurrentsYCC(double& Y, double& Cb, double& Cr) const;
  void SetCurrentsYCC(double Y, double Cb, double Cr);
  void SetStraightTable();

  // Node k's position in 8-bit steps; the last node gives MAXV + 1, which callers cap where they
  // need to.
  static int Nominal(int k) { return OFFSET + kSpacing * k; }

private:
  void Release();
  void CopyFrom(const QOR3DLUT& o);

  // Owned, with one sample more than kNodeSamples; null when not set up.
  T* m_nodes = nullptr;
  int32_t m_offsets[7] = {};
  // Fraction 0..1024 within the cell, one per entry.
  int32_t* m_gap = nullptr;
  // Cell number 0..GRID - 2, one per entry.
  int32_t* m_num = nullptr;
  bool m_setUp = false;
  // Set by SetStraightTable or the caller; SetUpLUT does not reset it.
  bool m_valueSet = false;
  int32_t m_curR = 0, m_curG = 0, m_curB = 0;
  colorSpace_t m_space = Unset;
  double m_scale = kScale;
};

using QOR3DexsRGBBase = QOR3DLUT<short, 33, 16, 383, -128, 6>;
using QOR3DRGBBase = QOR3DLUT<unsigned short, 17, 16, 255, 0, 8>;
using QOR3DaRGBBase = QOR3DLUT<unsigned char, 33, 8, 255, 0, 0>;

// Keeps including files from instantiating the members themselves; they link to the single set
// defined in the source file.
extern template class PHOTOTUNE_API QOR3DLUT<short, 33, 16, 383, -128, 6>;
extern template class PHOTOTUNE_API QOR3DLUT<unsigned short, 17, 16, 255, 0, 8>;
extern template class PHOTOTUNE_API QOR3DLUT<unsigned char, 33, 8, 255, 0, 0>;

// Adds no state, only a distinct exported type with the base's constructors.
class PHOTOTUNE_API QOR3DexsRGB : public QOR3DexsRGBBase {
public:
  using QOR3DexsRGBBase::QOR3DexsRGBBase;
};
class PHOTOTUNE_API QOR3DRGB : public QOR3DRGBBase {
public:
  using QOR3DRGBBase::QOR3DRGBBase;
};
class PHOTOTUNE_API QOR3DaRGB : public QOR3DaRGBBase {
public:
  using QOR3DaRGBBase::QOR3DaRGBBase;
};
