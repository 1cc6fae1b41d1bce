/*
 * Keeps per-frame tasks in trees and runs them by sending messages to their callbacks. Records
 * move between a fixed pool's free list and the trees under ACTLayers, and `next` serves both
 * lists. InitACTSystem must come first, since MakeACT takes from the free list it links.
 * Destroying a task and returning its record are separate steps, which FreeACT joins.
 */
#include "scene/act.h"

#include <cstring>

#include "core/error.h"

ACT* ACTLayers[kACTLayerCount];

namespace {

ACT g_pool[kACTPoolSize];
ACT* g_free_head = nullptr;

void ClearAndPush(ACT* task) {
  std::memset(task, 0, sizeof(ACT));
  task->next = g_free_head;
  g_free_head = task;
}

int Call(ACT* task, ACTMessage message, intptr_t a = 0, intptr_t b = 0) {
  return task->callback ? task->callback(task, message, a, b) : 0;
}

}  // namespace

// The cleared last record ends the free list with null. The list must be complete before the loop
// that makes the roots, because MakeACT draws on it.
void InitACTSystem() {
  std::memset(g_pool, 0, sizeof(g_pool));
  for (int i = 0; i + 1 < kACTPoolSize; ++i) g_pool[i].next = &g_pool[i + 1];
  g_free_head = &g_pool[0];
  for (int i = 0; i < kACTLayerCount; ++i) ACTLayers[i] = MakeACT(nullptr, nullptr);
}

void ExitACTSystem() {
  for (int i = 0; i < kACTLayerCount; ++i) {
    ACT* root = ACTLayers[i];
    if (!root) continue;
    DestroyACT(root);
    ClearAndPush(root);
    ACTLayers[i] = nullptr;
  }
}

ACT* MakeACT(ACTCallback callback, void* user_object) {
  ACT* task = g_free_head;
  if (!task) ThrowError("act", 224, 0, "MakeACT: Empty Memory!!");
  // The record leaves the free list before Create is sent, so the callback may call MakeACT
  // itself.
  g_free_head = task->next;
  std::memset(task, 0, sizeof(ACT));
  task->callback = callback;
  task->user_object = user_object;
  task->state = 0;
  task->flags = kACTActive;
  if (callback) {
    try {
      callback(task, ACTMessage::Create, 0, 0);
    } catch (...) {
      // The caller never sees the task: give the record back instead of losing it.
      ClearAndPush(task);
      throw;
    }
  }
  return task;
}

// With children A, B and last_child B, adding C sets C's next to A and B's next to C, then makes C
// the last child. A task that already has a parent is ignored and gets no Attach.
void AttachChildACT(ACT* parent, ACT* task) {
  if (!parent || !task || task->parent || task == parent) return;
  if (parent->last_child) {
    task->next = parent->last_child->next;
    parent->last_child->next = task;
  } else {
    task->next = task;
  }
  parent->last_child = task;
  task->parent = parent;
  Call(task, ACTMessage::Attach);
}

void AttachACT(int index, ACT* task) {
  if (index < 0 || index >= kACTLayerCount) return;
  AttachChildACT(ACTLayers[index], task);
}

int RunACT(ACT* task) {
  if (task->callback) task->callback(task, ACTMessage::Run, 0, 0);
  if (ACT* last = task->last_child) {
    ACT* child = last->next;
    for (;;) {
      // Both values are read before the child runs, because a child that destroys itself loses its
      // `next`.
      ACT* following = child->next;
      bool was_last = child == last;
      if (child->flags & kACTActive) RunACT(child);
      if (was_last) break;
      child = following;
    }
  }
  return task->callback ? task->callback(task, ACTMessage::RunDone, 0, 0) : 0;
}

int RunACTLayers(int first, int last) {
  if (last == -1) last = kACTLayerCount - 1;
  if (first < 0) first = 0;
  if (last >= kACTLayerCount) last = kACTLayerCount - 1;
  int result = 0;
  for (int i = first; i <= last; ++i) {
    if (ACTLayers[i]) result = RunACT(ACTLayers[i]);
  }
  return result;
}

int SendACT(ACT* task, ACTMessage message, intptr_t a, intptr_t b) {
  return task ? Call(task, message, a, b) : 0;
}

void UnlinkACT(ACT* parent, ACT* child) {
  ACT* last = parent->last_child;
  if (!last || !child) return;
  // Starting `prev` at the last child makes it trail `cur` around the ring; they are equal at a
  // match only for an only child.
  ACT* prev = last;
  ACT* cur = last->next;
  for (;;) {
    if (cur == child) {
      if (cur == prev) {
        parent->last_child = nullptr;
      } else {
        prev->next = cur->next;
        if (parent->last_child == cur) parent->last_child = prev;
      }
      return;
    }
    if (cur == last) return;
    prev = cur;
    cur = cur->next;
  }
}

void DestroyACT(ACT* task) {
  // The recursive call unlinks the child, so last_child moves on until it is null.
  while (ACT* child = task->last_child) {
    DestroyACT(child);  // unlinks the child and tells this task
    ClearAndPush(child);
  }
  if (ACT* parent = task->parent) {
    // The parent is told while the child is still linked and its fields are intact.
    Call(parent, ACTMessage::ChildGone, reinterpret_cast<intptr_t>(task));
    UnlinkACT(parent, task);
    task->parent = nullptr;
    task->next = nullptr;
  }
  Call(task, ACTMessage::Destroy);
}

void FreeACT(ACT* task) {
  if (!task) return;
  DestroyACT(task);
  ClearAndPush(task);
}

int ACTFreeCount() {
  int n = 0;
  // An intact list gives at most 128; the bound ends the count at 129 if the list loops.
  for (ACT* t = g_free_head; t && n <= kACTPoolSize; t = t->next) ++n;
  return n;
}
