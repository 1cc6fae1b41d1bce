/*
 * Tests the task pool, the task tree and the order in which messages reach callbacks. The fixture
 * starts the system before each test and shuts it down afterwards, so a test begins with 112 free
 * records and sixteen layer roots. Tasks made with Recorder write what they receive to the shared
 * g_log, which tests clear once their setup is done so that only the messages under test remain.
 * Many tests end by checking the free count, which shows that no record was lost.
 */
#include "scene/act.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace {

// Records every message as "<name>:<message>[:<child name>]".
std::vector<std::string> g_log;

// user_object must point to a terminated string here; a null task or a null user_object is logged
// as "?".
const char* NameOf(ACT* t) {
  return t && t->user_object ? static_cast<const char*>(t->user_object) : "?";
}

int Recorder(ACT* task, ACTMessage message, intptr_t a, intptr_t) {
  std::string line = std::string(NameOf(task)) + ":";
  switch (message) {
    case ACTMessage::Create:
      line += "Create";
      break;
    case ACTMessage::Destroy:
      line += "Destroy";
      break;
    case ACTMessage::ChildGone:
      // The first argument of ChildGone carries the child's pointer, and the child's record must
      // still be intact at that moment for its name to be read.
      line += std::string("ChildGone:") + NameOf(reinterpret_cast<ACT*>(a));
      break;
    case ACTMessage::Attach:
      line += "Attach";
      break;
    case ACTMessage::Run:
      line += "Run";
      break;
    case ACTMessage::RunDone:
      line += "RunDone";
      break;
    default:
      // Messages without a case are logged by number, which is how the Skip message shows up as
      // "A:32768" in a later test.
      line += std::to_string(static_cast<int>(message));
      break;
  }
  g_log.push_back(line);
  return task->state;  // RunDone answers with the state, so tests can tell runs apart
}

class ActTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitACTSystem();
    // Shutting down the previous test may have logged Destroy messages, so the log is emptied
    // here.
    g_log.clear();
  }
  void TearDown() override { ExitACTSystem(); }
};

TEST_F(ActTest, PoolHolds112TasksThenThrowsEmptyMemory) {
  EXPECT_EQ(ACTFreeCount(), 112);
  for (int i = 0; i < 16; ++i) EXPECT_NE(ACTLayers[i], nullptr);
  std::vector<ACT*> tasks;
  for (int i = 0; i < 112; ++i) tasks.push_back(MakeACT(nullptr, nullptr));
  EXPECT_EQ(ACTFreeCount(), 0);
  // A try block instead of EXPECT_THROW, because the fields of the exception are checked as well.
  try {
    MakeACT(nullptr, nullptr);
    FAIL() << "the 113th task was made";
  } catch (const ExceptionHandle& e) {
    EXPECT_STREQ(e.message, "MakeACT: Empty Memory!!");
    EXPECT_STREQ(e.source, "act");
    EXPECT_EQ(e.line, 224);
    EXPECT_EQ(e.type, 0);
  }
  for (ACT* t : tasks) FreeACT(t);
  EXPECT_EQ(ACTFreeCount(), 112);
}

TEST_F(ActTest, MakeSetsUpTheRecordAndFreeReturnsItToTheHead) {
  static char owner[] = "T";
  ACT* t = MakeACT(Recorder, owner);
  EXPECT_EQ(t->state, 0);
  EXPECT_EQ(t->flags, kACTActive);
  EXPECT_EQ(t->user_object, owner);
  EXPECT_EQ(t->parent, nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"T:Create"}));
  FreeACT(t);
  // The pool works last in, first out, so t is valid again after this call and the next lines can
  // read it to see that the old callback and user_object were overwritten.
  EXPECT_EQ(MakeACT(nullptr, nullptr), t);  // the freed record is reused first
  EXPECT_EQ(t->callback, nullptr);
  EXPECT_EQ(t->user_object, nullptr);
  FreeACT(t);
}

TEST_F(ActTest, ACreateThatThrowsGivesTheRecordBack) {
  auto thrower = [](ACT*, ACTMessage m, intptr_t, intptr_t) -> int {
    // Create is sent from inside MakeACT, when the record has already left the pool. The caller
    // never gets a pointer to free, so MakeACT itself has to return the record when the callback
    // throws.
    if (m == ACTMessage::Create) throw ScriptException{2};
    return 0;
  };
  EXPECT_THROW(MakeACT(thrower, nullptr), ScriptException);
  EXPECT_EQ(ACTFreeCount(), 112);
}

TEST_F(ActTest, DestroyGoesFromTheLastChildToTheFirstEachSubtreeFirst) {
  static char p[] = "P", t[] = "T", c1[] = "C1", c2[] = "C2", g[] = "G";
  ACT* parent = MakeACT(Recorder, p);
  ACT* task = MakeACT(Recorder, t);
  ACT* child1 = MakeACT(Recorder, c1);
  ACT* child2 = MakeACT(Recorder, c2);
  ACT* grandchild = MakeACT(Recorder, g);
  // Builds P > T > (C1, C2 > G). Each parent hears ChildGone before the child gets its own
  // Destroy, and C2 goes before C1 because it was attached last.
  AttachChildACT(parent, task);
  AttachChildACT(task, child1);
  AttachChildACT(task, child2);
  AttachChildACT(child2, grandchild);
  g_log.clear();
  DestroyACT(task);
  EXPECT_EQ(g_log, (std::vector<std::string>{"C2:ChildGone:G", "G:Destroy", "T:ChildGone:C2",
                                             "C2:Destroy", "T:ChildGone:C1", "C1:Destroy",
                                             "P:ChildGone:T", "T:Destroy"}));
  EXPECT_EQ(parent->last_child, nullptr);
  EXPECT_EQ(task->parent, nullptr);
  // DestroyACT returns the records of the descendants but not that of the task it was given, so T
  // still needs the FreeACT below.
  EXPECT_EQ(ACTFreeCount(), 112 - 2);  // the three below went back; P and T stay allocated
  FreeACT(task);
  FreeACT(parent);
  EXPECT_EQ(ACTFreeCount(), 112);
}

TEST_F(ActTest, RunVisitsActiveChildrenInOrderAndSkipsInactiveOnes) {
  static char t[] = "T", a[] = "A", b[] = "B", c[] = "C";
  ACT* task = MakeACT(Recorder, t);
  ACT* ca = MakeACT(Recorder, a);
  ACT* cb = MakeACT(Recorder, b);
  ACT* cc = MakeACT(Recorder, c);
  for (ACT* x : {ca, cb, cc}) AttachChildACT(task, x);
  // Clearing the flags removes kACTActive, so B is passed over while A and C still run.
  cb->flags = 0;
  task->state = 7;
  g_log.clear();
  // The result is the callback's answer to RunDone, here the state 7. The children run between the
  // parent's Run and its RunDone.
  EXPECT_EQ(RunACT(task), 7);
  EXPECT_EQ(g_log, (std::vector<std::string>{"T:Run", "A:Run", "A:RunDone", "C:Run", "C:RunDone",
                                             "T:RunDone"}));
  g_log.clear();
  FreeACT(task);  // the inactive child goes too
  // Three children give a ChildGone to T and a Destroy each, which makes six, and T's own Destroy
  // is the seventh. T has no parent to notify.
  EXPECT_EQ(g_log.size(), 7u);
  EXPECT_EQ(ACTFreeCount(), 112);
}

TEST_F(ActTest, UnlinkKeepsTheCircularListWhole) {
  ACT* parent = MakeACT(nullptr, nullptr);
  ACT* k[3];
  for (ACT*& x : k) {
    x = MakeACT(nullptr, nullptr);
    AttachChildACT(parent, x);
  }
  // The parent keeps only its last child, and that child's next leads back to the first, so both
  // ends of the list can be reached from one pointer.
  EXPECT_EQ(parent->last_child, k[2]);
  EXPECT_EQ(k[2]->next, k[0]);
  UnlinkACT(parent, k[2]);  // the last child: its predecessor becomes the last
  EXPECT_EQ(parent->last_child, k[1]);
  EXPECT_EQ(k[1]->next, k[0]);
  ACT* stranger = MakeACT(nullptr, nullptr);
  UnlinkACT(parent, stranger);  // not a child: ignored
  EXPECT_EQ(parent->last_child, k[1]);
  UnlinkACT(parent, k[0]);
  EXPECT_EQ(parent->last_child, k[1]);
  // A sole remaining child points to itself.
  EXPECT_EQ(k[1]->next, k[1]);
  UnlinkACT(parent, k[1]);
  EXPECT_EQ(parent->last_child, nullptr);
  for (ACT* x : {k[0], k[1], k[2], stranger}) {
    // The parent pointer is cleared by hand so that FreeACT handles each record as a task with no
    // parent.
    x->parent = nullptr;
    FreeACT(x);
  }
  FreeACT(parent);
  EXPECT_EQ(ACTFreeCount(), 112);
}

TEST_F(ActTest, RunLayersSkipsEmptySlotsAndAnswersTheLastRun) {
  EXPECT_EQ(RunACTLayers(5, 14), 0);  // nothing runs: roots have no callback
  static char a[] = "A", b[] = "B";
  ACT* ta = MakeACT(Recorder, a);
  ACT* tb = MakeACT(Recorder, b);
  // Layers 6 and 9 both lie within 5 to 14 and run in rising order, so A is logged before B. The
  // roots have no callback and log nothing.
  AttachACT(6, ta);
  AttachACT(9, tb);
  EXPECT_EQ(ta->parent, ACTLayers[6]);
  g_log.clear();
  RunACTLayers(5, 14);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:Run", "A:RunDone", "B:Run", "B:RunDone"}));
  g_log.clear();
  RunACTLayers(0, -1);  // -1 means up to 15
  EXPECT_EQ(g_log.size(), 4u);
  ACT* saved = ACTLayers[15];
  ACTLayers[15] = nullptr;  // an empty slot is skipped
  EXPECT_EQ(RunACTLayers(15, 15), 0);
  // The root has to be put back before TearDown, or the shutdown could not find it to release it.
  ACTLayers[15] = saved;
  // SendACT hands the message to the callback and returns its answer, which is A's state of 0.
  EXPECT_EQ(SendACT(ta, ACTMessage::Skip, 0, 0), 0);
  EXPECT_EQ(g_log.back(), "A:32768");
}

TEST_F(ActTest, ExitReturnsEveryRecordIncludingAttachedTasks) {
  static char a[] = "A";
  AttachACT(0, MakeACT(Recorder, a));
  AttachACT(15, MakeACT(nullptr, nullptr));
  g_log.clear();
  ExitACTSystem();
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:Destroy"}));
  // With the roots gone too, the count is the full pool size and not the 112 seen while the system
  // is running.
  EXPECT_EQ(ACTFreeCount(), kACTPoolSize);
  for (ACT* root : ACTLayers) EXPECT_EQ(root, nullptr);
  // Starts the system again so that TearDown has one to shut down.
  InitACTSystem();
}

TEST_F(ActTest, ScopedTaskIsFreedWhenAnExceptionPassesThrough) {
  try {
    ScopedACT task(nullptr, nullptr);
    // One record is in use inside the scope, 112 - 1 = 111. Stack unwinding runs the destructor
    // before the handler is entered, which brings the count back to 112.
    EXPECT_EQ(ACTFreeCount(), 111);
    throw ScriptException{0};
  } catch (const ScriptException&) {
  }
  EXPECT_EQ(ACTFreeCount(), 112);
}

}  // namespace
