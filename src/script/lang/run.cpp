// The base run loop, the control statements and the label look-up.
#include <cstring>

#include "core/error.h"
#include "core/input.h"
#include "core/utility.h"
#include "frame/pump.h"
#include "platform/text.h"
#include "scene/act.h"
#include "script/lang/branch.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"

namespace {

// The skip keys that hurry a stepped task along.
constexpr InputBits kTaskSkipKeys = 0x10000 | 0x40000;

// A missing word reads as an empty string, so callers can look at its first byte or compare it
// without a null test.
const char* WordOrEmpty(const ScriptState* s, int index) {
  const char* w = s->Word(index);
  return w ? w : "";
}

ScriptState* JumpTarget(ScriptStateGroup* script, const char* label) {
  ScriptState* target = script->FindLabel(label);
  if (!target) ThrowScriptError2(0, platform::Sjis("ラベルが見つかりません。[%s]"), label);
  return target;
}

unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

}  // namespace

// --- statements ---------------------------------------------------------------------------

ScriptState* ScriptState::Execute() {
  try {
    return ExecuteControl();
  } catch (TextScript::ScriptError& e) {
    // Caught by reference, so the bare rethrow carries the changed line. It replaces any line set
    // deeper down: an error FindLabel raises with the label's line is reported at the statement
    // that jumped.
    e.line = line;
    throw;
  } catch (TextScript::ScriptError2& e) {
    e.line = line;
    throw;
  }
}

// Returns the statement to run next; null ends the run. Types without a case here just move on.
ScriptState* ScriptState::ExecuteControl() {
  switch (type) {
    case kStatementPst: {
      if (SceneReplayActive) return Next();
      const char* name = WordOrEmpty(this, 0);
      ScriptVar* var = ScriptVariables.Find(kScriptVarNumber, name);
      // A new name starts at 0, so adding 5 to it gives 5. It is created before the value is
      // checked and stays even when that check throws.
      if (!var) var = ScriptVariables.SetNumber(name, 0);
      const char* value = WordOrEmpty(this, 1);
      if (value[0] < '0' || value[0] > '9') {
        ThrowScriptError2(line, "%s", platform::Sjis("数値を指定してください。"));
      }
      // Unsigned arithmetic makes overflow wrap instead of being undefined: 2147483647 plus 1 is
      // stored as -2147483648.
      const uint32_t n = static_cast<uint32_t>(LeadingNumber(value));
      const uint32_t v = static_cast<uint32_t>(var->value);
      if (op == '=') {
        var->value = static_cast<int32_t>(n);
      } else if (op == '+') {
        var->value = static_cast<int32_t>(v + n);
      } else if (op == '-') {
        var->value = static_cast<int32_t>(v - n);
      }
      return Next();
    }
    case kStatementClm: {
      // A run of adjacent CLM statements counts as one; the result is the first statement after
      // it, or null at the end of the script.
      ScriptState* s = Next();
      while (s && s->type == kStatementClm) s = s->Next();
      return s;
    }
    case kStatementJmp:
      return JumpTarget(script, WordOrEmpty(this, 0));
    case kStatementRjp: {
      ScriptState* targets[3] = {};
      int run = 0;
      // Counting goes on past three, so a run of four is refused too, while the index test keeps
      // the array in bounds.
      for (ScriptState* s = this; s && s->type == kStatementRjp; s = s->Next()) {
        if (run < 3) targets[run] = s;
        ++run;
      }
      if (run != 3) {
        ThrowScriptError2(line, "%s", platform::Sjis("RJP: ジャンプ先を３つ指定してください。"));
      }
      const int k = Random() % 3;
      return JumpTarget(script, WordOrEmpty(targets[k], 0));
    }
    case kStatementPjp: {
      if (SceneReplayActive) return Next();
      const int32_t a = ValueOfWord(WordOrEmpty(this, 0), 0);
      const int32_t b = ValueOfWord(WordOrEmpty(this, 1), 0);
      bool holds = false;
      if (op == '<') {
        holds = a < b;
      } else if (op == '=') {
        holds = a == b;
      } else if (op == '>') {
        holds = a > b;
      }
      // The label is looked up only when the condition holds, so a wrong one raises no error until
      // then.
      if (holds) return JumpTarget(script, WordOrEmpty(this, 2));
      return Next();
    }
    case kStatementRsp:
      ScriptVariables.SetNumber(WordOrEmpty(this, 0), 0);
      return Next();
    case kStatementRst:
    case kStatementRsx: {
      // Only the first letter counts, in either case. With "a", RST zeroes A1 and ABC and leaves
      // B1; RSX zeroes B1 and leaves the other two.
      const unsigned char letter = UpperAscii(static_cast<unsigned char>(WordOrEmpty(this, 0)[0]));
      const bool same = type == kStatementRst;
      for (ScriptVar* v = ScriptVariables.First(); v; v = v->Next()) {
        if (v->type != kScriptVarNumber) continue;
        const unsigned char first =
            UpperAscii(static_cast<unsigned char>(v->name.empty() ? '\0' : v->name[0]));
        if ((first == letter) == same) v->value = 0;
      }
      return Next();
    }
    case kStatementIvg:
      return script->FindBranch(ValueOfWord(WordOrEmpty(this, 0), 0));
    default:
      return Next();
  }
}

// --- labels -------------------------------------------------------------------------------

ScriptState* ScriptStateGroup::FindLabel(const char* name) {
  if (!name) name = "";
  for (ScriptState* s = First(); s; s = s->Next()) {
    if (s->type != kStatementLab) continue;
    const char* label = s->Word(0);
    if (!label || platform::CompareNoCaseCp932(label, name) != 0 ||
        std::strlen(label) != std::strlen(name)) {
      continue;
    }
    // The first matching label decides: without a page break directly before it the search throws
    // and does not try later duplicates.
    ScriptState* before = s->Prev();
    if (before && before->type == kStatementPageBreak) return before;
    ThrowScriptError2(s->line, "%s", platform::Sjis("ラベルの直前にページ区切りがありません"));
  }
  return nullptr;
}

// --- the run ------------------------------------------------------------------------------

void ScriptStateGroup::Reset() {
  CurrentPage = 0;
  for (ItemNode* n = branch_blocks.head; n; n = n->next) {
    const auto* block = static_cast<BranchBlock*>(n);
    for (int i = 0; i < block->condition_count; ++i) {
      DeclareVariable(block->conditions[i].left, 0);
      DeclareVariable(block->conditions[i].right, 0);
    }
  }
  PlayedScriptNames.Add(BaseNameOf(file_name_));
  current_task = nullptr;
}

// Gives the statement after the break, so the break itself is not executed and the caller must set
// CurrentPage. A break that ends the script counts as not found.
ScriptState* ScriptStateGroup::StartOfPage(int page) {
  for (ScriptState* s = First(); s; s = s->Next()) {
    if (s->type == kStatementPageBreak && s->page == page) {
      if (!s->Next()) break;
      return s->Next();
    }
  }
  ThrowScriptError2(page, "%s", platform::Sjis("再開できるページが見つかりません"));
}

void ScriptStateGroup::FreeCurrentTask() {
  if (current_task) {
    ACT* task = current_task;
    // Cleared before the task is freed, so code reached from FreeACT finds no current task.
    current_task = nullptr;
    FreeACT(task);
  }
}

void ScriptStateGroup::RunFrom(ScriptState* start) {
  for (ScriptState* s = start; s;) {
    current_statement = s;
    s = s->Execute();
    // A statement that leaves a task holds up the script here, one frame per pass, until the task
    // finishes. The following statement is already chosen by then. RunACT and PumpFrame must not
    // clear current_task, which is read right after them.
    while (current_task) {
      RunACT(current_task);
      PumpFrame();
      if (current_task->state != kACTFinished) {
        // Sent again every frame while a key is held. The task is not freed here; it still has to
        // reach its finished state.
        if (InputHeld & kTaskSkipKeys) SendACT(current_task, ACTMessage::Skip, 0, 0);
      } else {
        FreeCurrentTask();
      }
    }
  }
}

// Returns 0 when the statements run out, 2 for exception code 1 and 1 for the other ending codes.
// Script errors leave as an ExceptionHandle with file and line.
int ScriptStateGroup::Run(int page) {
  try {
    Reset();
    ScriptState* start;
    if (page == -1) {
      start = First();
      // The story's first page starts here: a step back before the first page break comes
      // back to this point with these values.
      SnapshotVariables();
    } else {
      start = StartOfPage(page);
      // No snapshot is taken on this path; the existing one stays as it is.
      CurrentPage = page;
    }
    for (;;) {
      try {
        RunFrom(start);
        OnRunEnd();
        return 0;
      } catch (const ScriptException& e) {
        // The exception may have cut a task short. Left in place, it would go on running after the
        // first statement of the restarted page.
        FreeCurrentTask();
        if (e.code == 2) {
          // The player confirmed going back a little: the current page again, with the values
          // it started with (the game may take an earlier page instead).
          RestoreVariableSnapshot();
          // Must come before the start is chosen, since it may change CurrentPage. Page 3 restarts
          // just after the break numbered 3; page 0 means no break was passed yet, so the script
          // starts at its head. Reset is not repeated.
          OnStepBack();
          start = CurrentPage > 0 ? StartOfPage(CurrentPage) : First();
          continue;
        }
        // 0 back to the title; 1 load the pending slot; any other code ends the run like 0.
        SnapshotVariables();
        OnRunEnd();
        return e.code == 1 ? 2 : 1;
      }
    }
  } catch (const TextScript::ScriptError& e) {
    FreeCurrentTask();
    const char* text = TextScript::ScriptErrorText(e.code);
    DebugLog("%s(%d): Runtime Error: %s\n", file_name_, e.line, text);
    ExceptionHandle handle;
    handle.SetSource(file_name_, e.line);
    handle.Format(handle, 0, nullptr, "%s", text);
    throw handle;
  } catch (const TextScript::ScriptError2& e) {
    FreeCurrentTask();
    DebugLog("%s(%d): Runtime Error: %s\n", file_name_, e.line, e.text);
    ExceptionHandle handle;
    handle.SetSource(file_name_, e.line);
    // The text goes in as an argument, not as the format, because it can contain a label from the
    // script with percent signs in it.
    handle.Format(handle, 0, nullptr, "%s", e.text);
    throw handle;
  } catch (...) {
    // Other exceptions, such as one from PumpFrame, pass through unchanged once the task is freed.
    FreeCurrentTask();
    throw;
  }
}
