// ACT: small per-frame tasks. Every record comes from one static pool of 128; 16 of them are
// the permanent roots (ACTLayers) that the frame pump runs at fixed points of every frame.
// A task's callback is called with a message and two arguments; tasks form trees through a
// circular child list (the last child's next is the first child).
//
// Stepping a wait: task = MakeACT(cb, owner); while (task->state != -1) { RunACT(task);
// PumpFrame(); } then FreeACT(task). Hold the task in a ScopedACT so that an exception thrown
// by the frame pump (ScriptException, ExceptionHandle) still returns the record to the pool.
#pragma once

#include <cstdint>

struct ACT;

enum class ACTMessage : int32_t {
  Create = 1,     // sent by MakeACT after the record is set up
  Destroy = 2,    // sent by DestroyACT, last
  ChildGone = 3,  // to the parent when a child is destroyed; a = the child (ACT*)
  Attach = 4,     // sent by AttachACT after linking
  Run = 5,        // sent by RunACT before the children run
  RunDone = 6,    // sent by RunACT after the children ran; its result is RunACT's result
  Result = 7,     // no sender here; answered by tasks that hand back a result
  Skip = 0x8000,  // sent while the skip keys are held
};

using ACTCallback = int (*)(ACT* task, ACTMessage message, intptr_t a, intptr_t b);

constexpr uint32_t kACTActive = 1;    // flags bit 0: a child runs only while set
constexpr int32_t kACTFinished = -1;  // state value a callback sets when the task is done

struct ACT {
  ACT* parent;           // null for a root or a free-standing task
  ACT* next;             // next sibling (circular); in a free record, the next free record
  ACT* last_child;       // null when none; the first child is last_child->next
  ACTCallback callback;  // may be null
  void* user_object;     // the owner given to MakeACT
  void* user_word;       // free for the callback (usually its own data block)
  uint32_t flags;        // kACTActive after MakeACT
  int32_t state;         // 0 after MakeACT; kACTFinished when the task has finished
};

constexpr int kACTPoolSize = 128;
constexpr int kACTLayerCount = 16;

// The root slots, in the order the frame pump runs them each frame. Only the hot-key task
// (root 0) and the frame-counter task (root 15) are attached, at the game start; the others
// stay empty.
constexpr int kACTSlotHotKeys = 0;           // the hot-key task (F12 quits)
constexpr int kACTSlotBeforeUpdate = 1;      // run after the hot keys, before the scene update
constexpr int kACTSlotAfterUpdate = 2;       // after the scene root's update pass
constexpr int kACTSlotAfterRenderFirst = 3;  // after the render: 3 and 4
constexpr int kACTSlotAfterRenderLast = 4;
constexpr int kACTSlotLateFirst = 5;  // the late slots: 5 to 14
constexpr int kACTSlotLateLast = 14;
constexpr int kACTSlotFrameCounter = 15;  // the frame-counter task, last of every frame
static_assert(kACTSlotFrameCounter == kACTLayerCount - 1);

// The 16 root tasks (null before InitACTSystem and after ExitACTSystem).
extern ACT* ACTLayers[kACTLayerCount];

// Links the 128 records into the free list in array order and makes the 16 roots. Calling it
// again starts over with a clean pool (nothing of the old tasks is called).
void InitACTSystem();
// Destroys every root's subtree and returns the roots to the pool.
void ExitACTSystem();

// Takes a record from the pool; throws ExceptionHandle ("act", 224, type 0,
// "MakeACT: Empty Memory!!") when the pool is empty. With a callback, sends Create.
ACT* MakeACT(ACTCallback callback, void* user_object);
// Appends a free-standing task as the last child of root `index` (0..15), then sends Attach.
void AttachACT(int index, ACT* task);
// Appends a free-standing task as the last child of another task, then sends Attach.
void AttachChildACT(ACT* parent, ACT* task);
// Run, then every Active child (first to last, recursively), then RunDone; RunDone's result
// (0 without a callback).
int RunACT(ACT* task);
// RunACT on each non-empty root from `first` to `last` inclusive (last -1 means 15); the
// result of the last run, 0 when none ran.
int RunACTLayers(int first, int last);
// Calls the task's callback with these arguments when it has one; its result, else 0.
int SendACT(ACT* task, ACTMessage message, intptr_t a, intptr_t b);
// Removes `child` from `parent`'s child list; a task that is not a child is ignored.
void UnlinkACT(ACT* parent, ACT* child);
// Destroys the subtree (children last to first), detaches the task from its parent
// (ChildGone to the parent), then sends Destroy. The task's own record stays allocated.
void DestroyACT(ACT* task);
// DestroyACT, then clears the record and returns it to the head of the free list.
void FreeACT(ACT* task);

// Number of records on the free list (112 right after InitACTSystem).
int ACTFreeCount();

// Owns a free-standing task and frees it when it goes out of scope, also when an exception
// passes through.
class ScopedACT {
 public:
  ScopedACT() = default;
  explicit ScopedACT(ACT* task) : task_(task) {}
  ScopedACT(ACTCallback callback, void* user_object) : task_(MakeACT(callback, user_object)) {}
  ~ScopedACT() { reset(); }
  ScopedACT(const ScopedACT&) = delete;
  ScopedACT& operator=(const ScopedACT&) = delete;
  ACT* get() const { return task_; }
  ACT* operator->() const { return task_; }
  // Gives up ownership without freeing.
  ACT* release() {
    ACT* t = task_;
    task_ = nullptr;
    return t;
  }
  // Frees the task now (if any) and takes `task`.
  void reset(ACT* task = nullptr) {
    if (task_) FreeACT(task_);
    task_ = task;
  }

 private:
  ACT* task_ = nullptr;
};
