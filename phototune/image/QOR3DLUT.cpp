/*
 * Allocates, fills and copies the colour grids that the tetrahedral kernels read. Construction,
 * Init and copying all get their memory through SetUpLUT, and Release is its counterpart. A
 * producer then either writes the straight table in one go, or walks the grid with the cursor,
 * reading a node's colour as YCC and storing the changed colour at the same position before
 * stepping on. Both YCC calls throw unless the colour space has been set to sRGB or Adobe RGB.
 */
#include "phototune/image/QOR3DLUT.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "phototune/image/ColorTransform.h"

template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::QOR3DLUT() {
  // The colour space stays Unset here, so setColorSpace has to come before either YCC call.
  SetUpLUT();
}

template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::QOR3DLUT(colorSpace_t space) {
  SetUpLUT();
  m_space = space;
}

// Copies get blocks of their own, so each block is released exactly once.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::QOR3DLUT(const QOR3DLUT& o) {
  CopyFrom(o);
}

template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>& QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::operator=(
    const QOR3DLUT& o) {
  if (this != &o) {
    Release();
    CopyFrom(o);
  }
  return *this;
}

template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::~QOR3DLUT() {
  Release();
}

// Expects an object that holds no blocks, since a source without nodes ends the copy early and
// must leave this one empty too. The index tables are not copied but recomputed by SetUpLUT,
// because they depend on the template parameters alone.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::CopyFrom(const QOR3DLUT& o) {
  std::memcpy(m_offsets, o.m_offsets, sizeof m_offsets);
  m_valueSet = o.m_valueSet;
  m_curR = o.m_curR;
  m_curG = o.m_curG;
  m_curB = o.m_curB;
  m_space = o.m_space;
  m_scale = o.m_scale;
  m_setUp = false;
  if (!o.m_nodes) return;
  SetUpLUT();
  std::memcpy(m_nodes, o.m_nodes, sizeof(T) * kNodeSamples);
}

// Also works on an empty or half-allocated object: free accepts null, and resetting the pointers
// makes a repeated call harmless.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::Release() {
  std::free(m_nodes);
  std::free(m_gap);
  std::free(m_num);
  m_nodes = nullptr;
  m_gap = m_num = nullptr;
  m_setUp = false;
}

// Starts a fresh table: earlier node values are lost, while the colour space, the cursor and the
// value flag keep their state.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::SetUpLUT() {
  Release();
  // One spare sample after the nodes, for the 32-bit loads of the vector path.
  m_nodes = static_cast<T*>(std::malloc(sizeof(T) * (kNodeSamples + 1)));
  // Each allocation is tried only if the one before it succeeded, so testing m_num alone covers
  // all three.
  m_gap = m_nodes ? static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kEntries)) : nullptr;
  m_num = m_gap ? static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kEntries)) : nullptr;
  if (!m_num) {
    // Needed before the throw because a constructor that throws gets no destructor call.
    Release();
    throw QORException(QORException::QOREX_MEMORY);
  }
  // Node samples are zero rather than heap contents until a producer writes them.
  std::memset(m_nodes, 0, sizeof(T) * (kNodeSamples + 1));
  const int g3 = GRID * 3, gg3 = GRID * GRID * 3;
  // Distances in samples from a cell's base node to its other corners, in the order B, R+B, R,
  // G+B, G, R+G, R+G+B. With 17 nodes a step in B is 3, in G 51 and in R 867. The kernels pick
  // corners by position in this array, so the order is fixed.
  const int32_t offsets[7] = {3, gg3 + 3, gg3, g3 + 3, g3, gg3 + g3, gg3 + g3 + 3};
  std::memcpy(m_offsets, offsets, sizeof offsets);

  constexpr int cell = kSpacing * kScale;            // units of a regular cell
  constexpr int lastStart = (GRID - 2) * cell;        // first entry of the last cell
  constexpr int lastUnits = (kSpacing - 1) * kScale;  // the last cell is one step shorter
  // With the 33-node short table a cell has 1024 units and the last one starts at 31744 with 960
  // units. Entry 14592 gives cell 14 and fraction 256; the final entry 32704 gives cell 31 and
  // fraction 1024, which lands fully on the last node.
  for (int i = 0; i < kEntries; ++i) {
    if (i < lastStart) {
      m_num[i] = i / cell;
      m_gap[i] = (i % cell) * 1024 / cell;
    } else {
      // The cell number stops at GRID - 2 so that the corner one node further on still lies inside
      // the grid.
      m_num[i] = GRID - 2;
      m_gap[i] = ((i - lastStart) * 1024) / lastUnits;
    }
  }
  m_setUp = true;
}

template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::Init() {
  SetUpLUT();
}

template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::Delete() {
  Release();
}

// Blue runs fastest, then green, then red: with 33 nodes (0, 0, 32) is followed by (0, 1, 0).
// After false the cursor stands past the last node, so clearCurrent must come before it is used
// again.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
bool QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::NextCurrentGridPos() {
  if (++m_curB < GRID) return true;
  m_curB = 0;
  if (++m_curG < GRID) return true;
  m_curG = 0;
  return ++m_curR < GRID;
}

// Gives the nominal colour of the cursor's position, not the stored node value. Cb and Cr are
// centred on 0 without an added 128, so a grey of 100 gives Y = 100 and both others close to 0.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::GetCurrentsYCC(double& Y, double& Cb,
                                                                 double& Cr) const {
  // Nominal is not capped here, so the last node counts as MAXV + 1, for example 256 rather than
  // 255.
  double R = Nominal(m_curR), G = Nominal(m_curG), B = Nominal(m_curB);
  if (m_space == AdobeRGB) {
    double r, g, b;
    TQAdobeRGBTosRGB(R, G, B, &r, &g, &b);
    R = r;
    G = g;
    B = b;
  } else if (m_space != sRGB) {
    throw QORException(QORException::QOREX_COLOR_SPACE);
  }
  Y = 0.299 * R + 0.587 * G + 0.114 * B;
  Cb = 0.5 * B - (0.1687 * R + 0.3312 * G);
  Cr = 0.5 * R - 0.4187 * G - 0.0813 * B;
}

// Inverse path of GetCurrentsYCC: YCC to sRGB, then to the table's colour space, then to node
// units. The cursor must be inside the grid, and the value flag is left for the caller to set.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::SetCurrentsYCC(double Y, double Cb, double Cr) {
  double R = Y + 1.401978 * Cr;
  double G = Y - 0.34412 * Cb - 0.71411 * Cr;
  double B = Y + 1.771973 * Cb;
  if (m_space == AdobeRGB) {
    double r, g, b;
    TQsRGBToAdobeRGB(R, G, B, &r, &g, &b);
    R = r;
    G = g;
    B = b;
  } else if (m_space != sRGB) {
    throw QORException(QORException::QOREX_COLOR_SPACE);
  }
  // Clamped before the conversion, which is undefined outside int; a sample that
  // is not a number (a gamma curve's NaN or infinity) has no node value at all.
  auto cut = [this](double v) {
    // Adding 0.5 before the truncating cast rounds positive values to nearest: 100.3 at 64 units
    // per step is 6419.2, then 6419.7, stored as 6419.
    const double n = m_scale * v + 0.5;
    if (!std::isfinite(n)) throw QORException(QORException::QOREX_PARAMETER);
    return n < kMinSample ? kMinSample : (n > kMaxSample ? kMaxSample : static_cast<int>(n));
  };
  const int index = ((m_curR * GRID + m_curG) * GRID + m_curB) * 3;
  // All three samples are converted before the call, so a throw from cut leaves the node as it
  // was.
  SetGridDataRaw(index, cut(R), cut(G), cut(B));
}

// Fills the grid so that each node holds its own nominal colour, which makes applying the table
// change colours by no more than rounding.
template <typename T, int GRID, int BITS, int MAXV, int OFFSET, int LOG2>
void QOR3DLUT<T, GRID, BITS, MAXV, OFFSET, LOG2>::SetStraightTable() {
  int index = 0;
  auto node = [](int k) {
    const int v = Nominal(k);
    // The last node would be one step too high (384 in the 33-node short table) and is capped at
    // 383. This matches the last cell being 15 steps wide there instead of 16.
    return (v > MAXV ? MAXV : v) * kScale;
  };
  // The loop nesting follows the index formula, red outermost, so a running index replaces
  // computing it per node.
  for (int r = 0; r < GRID; ++r)
    for (int g = 0; g < GRID; ++g)
      for (int b = 0; b < GRID; ++b, index += 3) SetGridDataRaw(index, node(r), node(g), node(b));
  m_valueSet = true;
}

// The member definitions live here, so only these parameter sets can be linked; a new one needs a
// line here and an extern declaration in the header.
template class QOR3DLUT<short, 33, 16, 383, -128, 6>;
template class QOR3DLUT<unsigned short, 17, 16, 255, 0, 8>;
template class QOR3DLUT<unsigned char, 33, 8, 255, 0, 0>;
