/*
 * Keeps a queue of new jobs and, per feature, an undo history, along with two stage masks that
 * must move in step with them. A job enters the queue through AddJob and moves to its feature's
 * history in EnterPendingJobs, which also enables the feature. From then on, back, forward, off
 * and on only move the history's current index and update the masks. Lookups read newest first,
 * and some combine the queue with the history.
 */
#include "phototune/engine/QORJobList.h"

#include "phototune/image/QORException.h"

using phototune::engine::JobTableRow;
using phototune::engine::kFeatureCount;

void QORJobList::Reset() {
  for (History& h : m_history) h = History();
  m_enabled.fill(0);
  m_enteredMasks = StageMasks();
  m_pending.fill(QORParamJobInfo());
  m_pendingCount = 0;
  m_pendingMasks = StageMasks();
}

void QORJobList::RemoveAll() {
  const int sensing = m_enteredMasks.sensing;
  Reset();
  m_enteredMasks.sensing = sensing;
}

// The capacity check comes before any write, so a refused job leaves both queue and mask as they
// were.
void QORJobList::AddJob(const QORParamJobInfo& job) {
  if (m_pendingCount >= kPendingSlots) throw QORException(QORException::QOREX_PARAMETER);
  m_pending[static_cast<size_t>(m_pendingCount++)] = job;
  m_pendingMasks |= JobTableRow(job.id);
}

void QORJobList::EnterPendingJobs() {
  for (int i = 0; i < m_pendingCount; ++i) {
    const QORParamJobInfo& job = m_pending[static_cast<size_t>(i)];
    if (!Valid(job.id)) continue;
    History& h = m_history[job.id];
    // A new job ends the redo branch: with three entries and current 0, two are dropped and the
    // new one becomes index 1. After Off, current is -1, so the whole old history goes.
    h.DiscardNewerThanCurrent();
    h.entries.push_back(job);
    h.current = static_cast<int>(h.entries.size()) - 1;
    m_enteredMasks |= JobTableRow(job.id);
    m_enabled[job.id] = 1;
  }
  m_pendingCount = 0;
  m_pendingMasks = StageMasks();
}

// The queued jobs never reach a history, yet their sensing and producing bits still count as
// entered.
void QORJobList::DropPendingJobs() {
  m_enteredMasks.sensing |= m_pendingMasks.sensing;
  m_enteredMasks.producing |= m_pendingMasks.producing;
  m_pendingCount = 0;
  m_pendingMasks = StageMasks();
}

// The pointer leads into the history's vector, so entering jobs or switching the feature off can
// invalidate it.
const QORParamJobInfo* QORJobList::CurrentEntry(int id) const {
  if (!Valid(id)) return nullptr;
  const History& h = m_history[id];
  return h.current >= 0 ? &h.entries[static_cast<size_t>(h.current)] : nullptr;
}

const QORParamJobInfo* QORJobList::FindCurrentJob(int id) const {
  for (int i = m_pendingCount - 1; i >= 0; --i)
    if (m_pending[static_cast<size_t>(i)].id == id) return &m_pending[static_cast<size_t>(i)];
  const QORParamJobInfo* entry = CurrentEntry(id);
  // A locked entry is already in the image, so it counts as no job to apply.
  return entry && !entry->locked ? entry : nullptr;
}

void QORJobList::CollectJobs(int id, std::vector<QORParamJobInfo>& out) const {
  for (int i = m_pendingCount - 1; i >= 0; --i)
    if (m_pending[static_cast<size_t>(i)].id == id) out.push_back(m_pending[static_cast<size_t>(i)]);
  if (!Valid(id)) return;
  const History& h = m_history[id];
  for (int i = h.current; i >= 0; --i)
    if (!h.entries[static_cast<size_t>(i)].locked) out.push_back(h.entries[static_cast<size_t>(i)]);
}

// Unlike CollectJobs, this includes locked entries and leaves out the queue.
void QORJobList::CollectHistory(int id, std::vector<QORParamJobInfo>& out) const {
  if (!Valid(id)) return;
  const History& h = m_history[id];
  for (int i = h.current; i >= 0; --i) out.push_back(h.entries[static_cast<size_t>(i)]);
}

// A queued job of a feature not yet enabled is left out.
void QORJobList::CollectEnabledJobs(std::vector<QORParamJobInfo>& out) const {
  for (int id = 0; id < kFeatureCount; ++id)
    if (m_enabled[id]) CollectJobs(id, out);
}

bool QORJobList::CanJobBack(int id) const {
  const QORParamJobInfo* entry = CurrentEntry(id);
  return IsEnabled(id) && entry && !entry->locked;
}

bool QORJobList::CanJobForward(int id) const {
  if (!IsEnabled(id)) return false;
  const History& h = m_history[id];
  return h.current + 1 < static_cast<int>(h.entries.size());
}

void QORJobList::JobBack(int id) {
  if (!CanJobBack(id)) return;
  History& h = m_history[id];
  --h.current;
  // Stepping back from index 0 gives -1: no entry is left to render, so the entered image stages
  // are cleared instead of work being requested.
  if (h.current >= 0)
    m_pendingMasks |= JobTableRow(id);
  else
    m_enteredMasks.ClearImageStages(JobTableRow(id));
}

void QORJobList::JobForward(int id) {
  if (!CanJobForward(id)) return;
  History& h = m_history[id];
  const bool hadCurrent = h.current >= 0;
  ++h.current;
  m_pendingMasks |= JobTableRow(id);
  // Only a step from -1 needs this, as reaching -1 had cleared these stages.
  if (!hadCurrent) m_enteredMasks |= JobTableRow(id);
}

void QORJobList::Off(int id) {
  if (!IsEnabled(id)) return;
  History& h = m_history[id];
  // The oldest entry being locked means the image already contains it, so the feature can't be
  // switched off.
  if (!h.entries.empty() && h.entries.front().locked) return;
  // Trimming first makes the entry that was current the last one, which is where On resumes. If
  // current was already -1, nothing remains and On does nothing.
  h.DiscardNewerThanCurrent();
  h.current = -1;
  m_enteredMasks.ClearImageStages(JobTableRow(id));
  m_enabled[id] = 0;
}

void QORJobList::On(int id) {
  if (!Valid(id) || m_enabled[id] || m_history[id].entries.empty()) return;
  History& h = m_history[id];
  h.current = static_cast<int>(h.entries.size()) - 1;
  m_enteredMasks |= JobTableRow(id);
  m_pendingMasks |= JobTableRow(id);
  m_enabled[id] = 1;
}

const int* QORJobList::CurrentParams(int id) const {
  const QORParamJobInfo* entry = CurrentEntry(id);
  return entry ? entry->params : nullptr;
}

// Entries beyond current are moved too, so a later redo still lands in the right place.
void QORJobList::TransPosition(const QORTransPosition& transform) {
  using namespace phototune::engine;
  for (QORParamJobInfo& job : m_history[kManualRedeyeRemoval].entries) {
    QORRect r(job.position.p0, job.position.p3);
    transform.TransformRect(r);
    job.position.p0 = r.TopLeft();
    job.position.p3 = r.BottomRight();
  }
  for (int id : {kManualSmartSkin, kManualFaceSharpness, kManualBackLight})
    for (QORParamJobInfo& job : m_history[id].entries) transform.TransformQuadrangle(job.position);
  for (QORParamJobInfo& job : m_history[kCorrectionRemoveDust].entries) {
    transform.TransformPoint(job.position.p0);
    // The cast drops the fraction: level 5 at scale 0.5 becomes 2.
    job.level = static_cast<int>(job.level * transform.Scale());
  }
}
