#pragma once
#include <cstdint>
#include <memory>

#include "phototune/engine/QORParam.h"
#include "phototune/image/Export.h"
#include "phototune/image/QORImageBase.h"

class QORImageRAW8_8;
struct QORAnalysisBuffer;

// A caller's picture handed to the engine in rows, top down, each row once: Read fills
// `count` rows of 8-bit R, G, B at `stride` bytes apart with the next rows; false stops the run.
class QORRowSource {
public:
  virtual ~QORRowSource() = default;
  virtual bool Read(uint8_t* rows, int64_t stride, int count) = 0;
};

// Where the engine's result goes in rows, top down, in the same form; false stops the run.
class QORRowSink {
public:
  virtual ~QORRowSink() = default;
  virtual bool Write(const uint8_t* rows, int64_t stride, int count) = 0;
};

// What each stage of the last run did, for a person watching the engine.
struct QORStageReport {
  enum Action { kSkipped, kRan, kCopied, kReused };
  int sensing = 0;    // mask run, 0 for none
  int producing = 0;  // mask run, 0 for none
  struct Image {
    Action action = kSkipped;
    int flags = 0;
  } correction, effect, tone;
};

// The correction engine of one photo: SetImage takes the input, the Exec family runs the
// five stages on it (a preview on a reduced working image, with caches, or the final run at
// full size) and writes the result into the caller's image. Methods answer false with the
// code kept in GetErrorCode.
class PHOTOTUNE_API QOR {
public:
  QOR();
  ~QOR();
  QOR(const QOR&) = delete;
  QOR& operator=(const QOR&) = delete;

  bool Init();
  void GetVersion(int& major, int& minor, int& revision);
  void SetQORShortSize(int shortSide);
  tagTQRESULT GetErrorCode();
  void GetOutputImageSize(int& width, int& height);
  void GetOutputMemorySize(QORImageBase::colorFormat_t format, unsigned int& size, int& stride);
  void SetProgressFunction(bool (*progress)(int, void*), void* data);

  bool SetImage(QORParam& param, QORImageBase& input);
  bool Exec(QORParam& param);
  bool Exec(QORParam& param, QORImageBase& output);
  bool ExecNoEntry(QORParam& param, QORImageBase& output);
  bool ExecFinal(QORParam& param, QORImageBase& input, QORImageBase& output);
  // Whether the final run of the queued jobs can take its input in rows and give its result
  // in rows, holding neither whole: their stages map each pixel alone, or read only a few
  // rows round it, and need nothing found in the whole picture first.
  bool FinalRunsInRows(QORParam& param);
  // That final run, on a width × height picture in the colour space given; the result is
  // the one ExecFinal gives for the same picture. Refused (3) when FinalRunsInRows is false.
  bool ExecFinalInRows(QORParam& param, int width, int height, QORImageBase::colorSpace_t space,
                       QORRowSource& source, QORRowSink& sink);

  __attribute__((visibility("hidden"))) const QORStageReport& LastStageReport() const { return m_report; }

protected:
  void ClearBuffer();

private:
  template <class F>
  bool Guarded(F&& body);
  bool RunPreview(QORParam& param, QORImageBase& output, bool enter);
  void BeginFinal();

  std::unique_ptr<QORImageRAW8_8> m_working;
  std::unique_ptr<QORAnalysisBuffer> m_analysis;
  int m_shortSide = 0;
  tagTQRESULT m_lastError = TQR_SUCCESS;
  bool (*m_progress)(int, void*) = nullptr;
  void* m_progressData = nullptr;
  QORStageReport m_report;
};
