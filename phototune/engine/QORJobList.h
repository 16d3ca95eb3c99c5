#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "phototune/engine/JobTable.h"
#include "phototune/engine/QORParamJobInfo.h"
#include "phototune/image/QORTransPosition.h"

// The jobs of one correction context: those queued since the last run, and per feature the
// history of entered jobs with a current entry, which gives undo and redo feature by feature.
// The pending and entered masks tell the pipeline what a run must add and what the cached
// stage images already hold.
using phototune::engine::StageMasks;

class QORJobList {
public:
  static constexpr int kPendingSlots = 35;

  QORJobList() { Reset(); }

  void Reset();
  // As Reset, but the entered sensing mask stays: faces already found are not searched again.
  void RemoveAll();

  // Queues a copy of job. A full queue refuses it with 3 and changes nothing, so that the
  // caller learns that the correction was not queued.
  void AddJob(const QORParamJobInfo& job);
  void EnterPendingJobs();
  void DropPendingJobs();

  const QORParamJobInfo* FindCurrentJob(int id) const;
  void CollectJobs(int id, std::vector<QORParamJobInfo>& out) const;
  void CollectHistory(int id, std::vector<QORParamJobInfo>& out) const;
  void CollectEnabledJobs(std::vector<QORParamJobInfo>& out) const;

  // The regions of the manual features' history entries moved into the frame of a turned,
  // cut or scaled picture; pending jobs keep theirs.
  void TransPosition(const QORTransPosition& transform);

  void JobBack(int id);
  void JobForward(int id);
  void Off(int id);
  void On(int id);
  bool CanJobBack(int id) const;
  bool CanJobForward(int id) const;
  const int* CurrentParams(int id) const;
  const QORParamJobInfo* CurrentEntry(int id) const;

  bool IsEnabled(int id) const { return Valid(id) && m_enabled[id] != 0; }
  int PendingCount() const { return m_pendingCount; }
  const StageMasks& Pending() const { return m_pendingMasks; }
  const StageMasks& Entered() const { return m_enteredMasks; }
  StageMasks& Pending() { return m_pendingMasks; }
  StageMasks& Entered() { return m_enteredMasks; }
  int HistorySize(int id) const { return Valid(id) ? static_cast<int>(m_history[id].entries.size()) : 0; }

private:
  // Entries oldest first; current is an index into them, -1 for none.
  struct History {
    std::vector<QORParamJobInfo> entries;
    int current = -1;
    void DiscardNewerThanCurrent() { entries.resize(static_cast<size_t>(current + 1)); }
  };
  static bool Valid(int id) { return id >= 0 && id < phototune::engine::kFeatureCount; }

  std::array<QORParamJobInfo, kPendingSlots> m_pending{};
  int m_pendingCount = 0;
  StageMasks m_pendingMasks;
  std::array<History, phototune::engine::kFeatureCount> m_history;
  StageMasks m_enteredMasks;
  std::array<unsigned char, phototune::engine::kFeatureCount> m_enabled{};
};
