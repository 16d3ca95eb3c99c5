/*
 * Checks the engine's job list without running a pipeline. A job waits as pending after AddJob,
 * becomes a history entry of its feature with EnterPendingJobs, and JobBack and JobForward then
 * choose which entry counts as current. Alongside, the list keeps one set of masks for pending
 * work and one for entered work, and the tests read both to see that they follow the history.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phototune/engine/QORJobList.h"
#include "phototune/image/QORException.h"

using namespace phototune::engine;

namespace {

// The level doubles as a tag: the tests tell entries of one feature apart by it.
QORParamJobInfo Job(int id, int level) {
  QORParamJobInfo j;
  j.id = id;
  j.level = level;
  return j;
}

std::vector<int> Levels(const std::vector<QORParamJobInfo>& jobs) {
  std::vector<int> out;
  for (const QORParamJobInfo& j : jobs) out.push_back(j.level);
  return out;
}

}  // namespace

// Each row applies one operation to the list the rows before it built, then checks the
// feature's state: enabled, current level (-1 for none), can step back and forward, and the
// masks that tell the pipeline what to do.
TEST(QORJobList, OperationsMoveHistoryAndMasksAsATable) {
  // The id is the feature operated on and the level matters to "add" alone. The state columns
  // describe brightness even in the row that adds G, while the mask columns cover the whole list.
  struct Row {
    const char* op;
    int id, level;
    bool enabled;
    int current;
    bool back, forward;
    int pendingTone, enteredTone, enteredProducing;
  };
  const int B = kAdjustImageBrightness, G = kAdjustImageRemoveGraundwork;
  // Brightness owns tone bit 0x8: adding 10 sets it in the pending mask, and entering moves it to
  // the entered one. Stepping back or forward makes it pending again, because the image must be
  // toned anew with another level. Adding G gives 0x48, so 0x40 is its share. The entered
  // producing bit 0x80 outlives "off" and goes with "removeAll".
  const Row rows[] = {
      {"add", B, 10, false, -1, false, false, 0x8, 0, 0},
      {"enter", B, 0, true, 10, true, false, 0, 0x8, 0x80},
      {"add", B, 20, true, 10, true, false, 0x8, 0x8, 0x80},
      {"enter", B, 0, true, 20, true, false, 0, 0x8, 0x80},
      {"back", B, 0, true, 10, true, true, 0x8, 0x8, 0x80},
      {"back", B, 0, true, -1, false, true, 0x8, 0, 0x80},  // past the oldest: its bits leave the image
      {"back", B, 0, true, -1, false, true, 0x8, 0, 0x80},  // nothing older: no change
      {"forward", B, 0, true, 10, true, true, 0x8, 0x8, 0x80},
      {"enter", B, 0, true, 10, true, true, 0, 0x8, 0x80},
      {"add", B, 30, true, 10, true, true, 0x8, 0x8, 0x80},
      {"enter", B, 0, true, 30, true, false, 0, 0x8, 0x80},  // the undone 20 is gone
      {"forward", B, 0, true, 30, true, false, 0, 0x8, 0x80},
      {"off", B, 0, false, -1, false, false, 0, 0, 0x80},
      {"back", B, 0, false, -1, false, false, 0, 0, 0x80},  // a disabled feature does not move
      {"on", B, 0, true, 30, true, false, 0x8, 0x8, 0x80},
      {"add", G, 5, true, 30, true, false, 0x48, 0x8, 0x80},
      {"drop", B, 0, true, 30, true, false, 0, 0x8, 0x80},  // dropped jobs leave no history
      {"removeAll", B, 0, false, -1, false, false, 0, 0, 0},
  };
  QORJobList list;
  for (const Row& r : rows) {
    const std::string op = r.op;
    // A name that matches no branch leaves the list untouched, so a new operation needs a branch
    // here.
    if (op == "add") list.AddJob(Job(r.id, r.level));
    else if (op == "enter") list.EnterPendingJobs();
    else if (op == "drop") list.DropPendingJobs();
    else if (op == "back") list.JobBack(r.id);
    else if (op == "forward") list.JobForward(r.id);
    else if (op == "off") list.Off(r.id);
    else if (op == "on") list.On(r.id);
    else if (op == "removeAll") list.RemoveAll();
    SCOPED_TRACE(op + " " + std::to_string(r.id));
    // Null when the feature is off or stepped back past its oldest entry; the table writes that as
    // -1.
    const QORParamJobInfo* cur = list.CurrentEntry(B);
    EXPECT_EQ(list.IsEnabled(B), r.enabled);
    EXPECT_EQ(cur ? cur->level : -1, r.current);
    EXPECT_EQ(list.CanJobBack(B), r.back);
    EXPECT_EQ(list.CanJobForward(B), r.forward);
    EXPECT_EQ(list.Pending().tone, r.pendingTone);
    EXPECT_EQ(list.Entered().tone, r.enteredTone);
    EXPECT_EQ(list.Entered().producing, r.enteredProducing);
  }
  EXPECT_FALSE(list.IsEnabled(G));
}

TEST(QORJobList, ManualRegionsAreCollectedNewestFirstAndPendingBeforeHistory) {
  QORJobList list;
  list.AddJob(Job(kManualRedeyeRemoval, 1));
  list.EnterPendingJobs();
  list.AddJob(Job(kManualRedeyeRemoval, 2));
  list.EnterPendingJobs();
  list.AddJob(Job(kManualRedeyeRemoval, 3));
  std::vector<QORParamJobInfo> jobs, history;
  list.CollectJobs(kManualRedeyeRemoval, jobs);
  list.CollectHistory(kManualRedeyeRemoval, history);
  EXPECT_EQ(Levels(jobs), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Levels(history), (std::vector<int>{2, 1}));
  // A pending job takes precedence over the history, where level 2 is current.
  EXPECT_EQ(list.FindCurrentJob(kManualRedeyeRemoval)->level, 3);

  list.DropPendingJobs();
  list.JobBack(kManualRedeyeRemoval);
  jobs.clear();
  list.CollectJobs(kManualRedeyeRemoval, jobs);
  // Level 2 has been undone, so it is not collected, although level 1 before it is.
  EXPECT_EQ(Levels(jobs), (std::vector<int>{1}));
}

TEST(QORJobList, LockedEntriesAreNeitherFoundNorSwitchedOff) {
  QORJobList list;
  QORParamJobInfo locked = Job(kAdjustImageSharpness, 4);
  // The lock does not keep the job out of the history: it still enables the feature and is still
  // collected below, but the lookup, the step back and Off pass over it.
  locked.locked = 1;
  list.AddJob(locked);
  list.EnterPendingJobs();
  EXPECT_EQ(list.FindCurrentJob(kAdjustImageSharpness), nullptr);
  EXPECT_FALSE(list.CanJobBack(kAdjustImageSharpness));
  list.Off(kAdjustImageSharpness);
  EXPECT_TRUE(list.IsEnabled(kAdjustImageSharpness));
  std::vector<QORParamJobInfo> history;
  list.CollectHistory(kAdjustImageSharpness, history);
  EXPECT_EQ(history.size(), 1u);
}

// A 36th job used to vanish without a word; now it is refused and the queue stays as it was.
TEST(QORJobList, AJobBeyondTheFullQueueIsRefused) {
  QORJobList list;
  for (int i = 0; i < QORJobList::kPendingSlots; ++i) list.AddJob(Job(kAdjustImageShadeoff, i));
  try {
    list.AddJob(Job(kAdjustImageBrightness, 1));
    FAIL() << "the 36th job was queued";
  } catch (const QORException& e) {
    EXPECT_EQ(e.code(), 3);
  }
  EXPECT_EQ(list.PendingCount(), QORJobList::kPendingSlots);
  // Brightness would have set 0x8 here, so a refused job must leave no trace in the masks either.
  EXPECT_EQ(list.Pending().tone, 0);
  EXPECT_EQ(list.FindCurrentJob(kAdjustImageShadeoff)->level, 34);
}

TEST(QORJobList, RemoveAllKeepsWhatSensingFound) {
  QORJobList list;
  list.AddJob(Job(kFaceDetect, 0));
  list.AddJob(Job(kAdjustImageBrightness, 5));
  list.EnterPendingJobs();
  // Brightness loses its producing bits, while the sensing bit 0x1 of the face detection stays
  // until Reset.
  list.RemoveAll();
  EXPECT_EQ(list.Entered().sensing, 0x1);
  EXPECT_EQ(list.Entered().producing, 0);
  list.Reset();
  EXPECT_EQ(list.Entered().sensing, 0);
}
