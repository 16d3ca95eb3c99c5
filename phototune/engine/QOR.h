#pragma once
#include <memory>

#include "phototune/engine/QORParam.h"
#include "phototune/image/Export.h"
#include "phototune/image/QORImageBase.h"

class QORImageRAW8_8;
struct QORAnalysisBuffer;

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

  __attribute__((visibility("hidden"))) const QORStageReport& LastStageReport() const { return m_report; }

protected:
  void ClearBuffer();

private:
  template <class F>
  bool Guarded(F&& body);
  bool RunPreview(QORParam& param, QORImageBase& output, bool enter);

  std::unique_ptr<QORImageRAW8_8> m_working;
  std::unique_ptr<QORAnalysisBuffer> m_analysis;
  int m_shortSide = 0;
  tagTQRESULT m_lastError = TQR_SUCCESS;
  bool (*m_progress)(int, void*) = nullptr;
  void* m_progressData = nullptr;
  QORStageReport m_report;
};
