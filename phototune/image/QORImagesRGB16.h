#pragma once
#include <memory>

#include "phototune/image/QOR3DLUT.h"
#include "phototune/image/QORImage.h"

class QORImageY8;
class QORImageYCC24;
class QORImagesRAW8_0;
class QORImagesDIB8_0;
class QORImagesRGBA8_0;
class QORImagesBGRA8_0;
class QORRect;

// Extended-range 16-bit RGB: 64 units per 8-bit step. Only a target of conversions.
class PHOTOTUNE_API QORImageEXSRGB48 : public QORImageInstRGB48 {
public:
  QORImageEXSRGB48() { m_format = INTERNAL; m_space = sRGB; }
  explicit QORImageEXSRGB48(colorSpace_t space) { m_format = INTERNAL; m_space = space; }
};

// The 33-node table a 16-bit image carries. Nothing of the image reads it, so its
// 477 KB are allocated only when someone asks for it.
class LazyExsTable {
public:
  LazyExsTable() = default;
  LazyExsTable(const LazyExsTable& o) : m_table(o.m_table ? new QOR3DexsRGB(*o.m_table) : nullptr) {}
  LazyExsTable& operator=(const LazyExsTable& o) {
    if (this != &o) m_table.reset(o.m_table ? new QOR3DexsRGB(*o.m_table) : nullptr);
    return *this;
  }
  QOR3DexsRGB& Get() {
    if (!m_table) m_table.reset(new QOR3DexsRGB());
    return *m_table;
  }
  bool Allocated() const { return m_table != nullptr; }

private:
  std::unique_ptr<QOR3DexsRGB> m_table;
};

// 16-bit R, G, B in 8.8 fixed point, sRGB.
class PHOTOTUNE_API QORImagesRAW8_8 : public QORImageInstRGB48 {
public:
  QORImagesRAW8_8() { m_format = RAW8_8; m_space = sRGB; }
  ~QORImagesRAW8_8() override;
  QOR3DexsRGB& GetLUT() { return m_lut.Get(); }
  bool HasLUT() const { return m_lut.Allocated(); }

  bool CreateImageBuffer(int width, int height);
  void CopyTo(QORImagesRAW8_8* target);
  void CopyTo(QORImagesRAW8_0* target);
  void CopyTo(QORImagesDIB8_0* target);
  void CopyTo(QORImagesRGBA8_0* target);
  void CopyTo(QORImagesBGRA8_0* target);
  void ResizeNN(QORImagesRAW8_8* target, int width, int height);
  void ResizeNN(QORImagesRAW8_0* target, int width, int height);
  void ResizeAve(QORImagesRAW8_8* target, int width, int height);
  void ResizeNNShortFix(QORImagesRAW8_8* target, int n);
  void ResizeNNShortFix(QORImagesRAW8_0* target, int n);
  void ResizeAveShortFix(QORImagesRAW8_0* target, int n);
  void Rotation(QORImagesRAW8_8* target, double angle);
  void Apply3DLUT(QORImagesRAW8_8* target, QOR3DRGB* table);
  void Apply3DLUT(QORImagesRAW8_8* target, QOR3DRGB* table, QORRect* rect);
  void Apply3DLUT(QORImagesRAW8_8* target, QOR3DexsRGB* table);
  void Apply3DLUT(QORImagesRAW8_8* target, QOR3DexsRGB* table, QORRect* rect);

private:
  LazyExsTable m_lut;
};

// 16-bit R, G, B in 8.8 fixed point, Adobe RGB.
class PHOTOTUNE_API QORImageaRAW8_8 : public QORImageInstRGB48 {
public:
  QORImageaRAW8_8() { m_format = RAW8_8; m_space = AdobeRGB; }
  QORImageaRAW8_8(const QORImageaRAW8_8&) = default;
  QORImageaRAW8_8& operator=(const QORImageaRAW8_8&) = default;
  ~QORImageaRAW8_8() override;

  bool CreateImageBuffer(int width, int height);
  void CopyTo(QORImageaRAW8_8* target);
  void CopyTo(QORImagesRAW8_8* target);
  void CopyTo(QORImagesRAW8_0* target);
  void CopyTo(QORImageEXSRGB48* target);
  void CopyTo(QORImageY8* target);
  void CopyTo(QORImageYCC24* target);
  void ResizeNN(QORImageaRAW8_8* target, int width, int height);
  void ResizeNN(QORImagesRAW8_8* target, int width, int height);
  void ResizeNN(QORImagesRAW8_0* target, int width, int height);
  void ResizeAve(QORImagesRAW8_8* target, int width, int height);
  void ResizeNNShortFix(QORImagesRAW8_0* target, int n);
  void ResizeNNShortFix(QORImageEXSRGB48* target, int n);
  void ResizeAveShortFix(QORImagesRAW8_0* target, int n);
  void Rotation(QORImageaRAW8_8* target, double angle);
};

// The engine's working image: 16-bit R, G, B of the caller's colour space.
class QORImageRAW8_8 : public QORImageInstRGB48 {
public:
  QORImageRAW8_8() { m_format = RAW8_8; m_space = NotFixed; }
  explicit QORImageRAW8_8(colorSpace_t space) { m_format = RAW8_8; m_space = space; }
  QOR3DexsRGB& GetLUT() { return m_lut.Get(); }
  bool HasLUT() const { return m_lut.Allocated(); }

private:
  LazyExsTable m_lut;
};

void TQConv_RAW8_8ToRAW8_8(QORImageInstRGB48* source, QORImageInstRGB48* target);
void TQConv_RAW8_8ToAny(QORImageInstRGB48* source, QORImageBase* target);
void TQResizeNN_RAW8_8(QORImageInstRGB48* source, QORImageInstRGB48* target, int width, int height);
void TQResizeNN_RAW8_8TosRAW8_0(QORImageInstRGB48* source, QORImagesRAW8_0* target, int width,
                                int height);
void TQApply3DLUT_RGB17(QORImageInstRGB48* source, QORImageInstRGB48* target, QOR3DRGB* table,
                        QORRect* rect);
void TQApply3DLUT_exsRGB33(QORImageInstRGB48* source, QORImageInstRGB48* target,
                           QOR3DexsRGB* table, QORRect* rect);
