// Reading "iv.txt" and the branch look-up.
#include "script/lang/branch.h"

#include <memory>

#include "core/error.h"
#include "platform/text.h"
#include "script/lang/lexer.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"

namespace {

constexpr int kDefaultLines = 20;

std::string ReadUpperWord(ScriptStateGroup& s) {
  s.ReadWord(TokenBuffer, kTokenBufferSize);
  platform::UpperAsciiCp932InPlace(TokenBuffer);
  // The returned string is a copy, as the next read reuses the shared TokenBuffer.
  return TokenBuffer;
}

// Skips blanks, blank lines and "//" comment lines; returns the first other character, which
// stays unread.
int PeekContent(ScriptStateGroup& s) {
  for (;;) {
    s.SkipBlanks();
    const int c = s.GetCharSkipComments();
    if (c == '\n') continue;
    s.UngetChar(c);
    return c;
  }
}

uint8_t ReadOperator(ScriptStateGroup& s) {
  // Two characters are always consumed, so strict comparisons are written doubled, as ">>" and
  // "<<". A single "<" followed by a blank gives kBranchNever, a condition that does not hold,
  // instead of an error.
  const int a = s.GetChar();
  const int b = s.GetChar();
  if (a == '=') return kBranchEqual;  // the second character may be anything
  if (a == '>' && b == '>') return kBranchGreater;
  if (a == '>' && b == '=') return kBranchGreaterEqual;
  if (a == '<' && b == '<') return kBranchLess;
  if (a == '<' && b == '=') return kBranchLessEqual;
  if (a == '<' && b == '>') return kBranchNotEqual;
  return kBranchNever;
}

void ReadDefaults(ScriptStateGroup& s) {
  // The count is fixed, so the table must open with its 20 default lines; ReadBlocks starts
  // wherever this loop ends.
  for (int i = 0; i < kDefaultLines; ++i) {
    auto entry = std::make_unique<BranchDefault>();
    s.SkipBlanks();
    entry->label = ReadUpperWord(s);
    s.SkipBlanks();
    for (;;) {
      const int c = s.GetCharSkipComments();
      if (c == '\n' || c == 0) break;
      entry->rest.push_back(static_cast<char>(c));
    }
    s.branch_defaults.Insert(nullptr, entry.release());
  }
}

void ReadBlocks(ScriptStateGroup& s) {
  for (;;) {
    const int c = PeekContent(s);
    if (c == 0) return;
    if (c != '#') ThrowScriptError2(s.line, "%s", platform::Sjis("書式が違います"));
    s.GetChar();
    // The block stays owned here until it is inserted, so an error thrown halfway through frees
    // it.
    auto block = std::make_unique<BranchBlock>();
    s.ReadDigits(TokenBuffer, kTokenBufferSize);
    block->number = LeadingNumber(TokenBuffer);
    s.SkipLine();
    const int l = PeekContent(s);
    // A header followed directly by the next '#' or by the end of the text leaves the label empty
    // and has no conditions.
    if (l != '#' && l != 0) {
      block->label = ReadUpperWord(s);
      s.SkipLine();
    }
    for (;;) {
      const int d = PeekContent(s);
      if (d == 0 || d == '#') break;
      // Checked before the slot is taken, so a condition beyond the limit raises an error and is
      // not written past the array.
      if (block->condition_count >= BranchBlock::kMaxConditions) {
        ThrowScriptError2(s.line, "%s", platform::Sjis("条件が多すぎます（１ブロックに８個まで）"));
      }
      BranchCondition& cond = block->conditions[block->condition_count];
      cond.left = ReadUpperWord(s);
      s.SkipSpace();
      cond.op = ReadOperator(s);
      s.SkipSpace();
      cond.right = ReadUpperWord(s);
      ++block->condition_count;
      s.SkipLine();
    }
    s.branch_blocks.Insert(nullptr, block.release());
  }
}

}  // namespace

bool BranchConditionHolds(const BranchCondition& condition) {
  // Both words are evaluated at each call, so the outcome follows the current values, not those at
  // compile time.
  const int32_t a = ValueOfWord(condition.left, 0);
  const int32_t b = ValueOfWord(condition.right, 0);
  switch (condition.op) {
    case kBranchEqual:
      return a == b;
    case kBranchLess:
      return a < b;
    case kBranchGreater:
      return a > b;
    case kBranchLessEqual:
      return a <= b;
    case kBranchGreaterEqual:
      return a >= b;
    case kBranchNotEqual:
      return a != b;
    default:
      return false;
  }
}

int ScriptStateGroup::CompileBranchTable(std::string_view text, const char* file_name) {
  try {
    BeginText(text);
    ReadDefaults(*this);
    ReadBlocks(*this);
  } catch (const TextScript::ScriptError2& e) {
    // Entries inserted before the error stay in the lists; the caller learns of the failure by the
    // exception, never by the return value.
    last_error2 = e;
    const char* name = file_name ? file_name : "";
    // Reported under the table's own name; the script keeps its file name.
    DebugLog("%s(%d): Compile Error: %s\n", name, e.line, e.text);
    ExceptionHandle handle;
    handle.SetSource(name, e.line);
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    handle.Format(handle, 0, nullptr, "%s", e.text);
    throw handle;
  }
  return 0;
}

// Takes the first block in list order that has this number and whose conditions all hold; a block
// without conditions matches at once. Only when none fits does the default entry at position key
// decide. With two blocks numbered 3, the first asking for a value >> 5 and the second
// unconditional, a value of 4 selects the second. Blocks for one number therefore belong in order
// from the most specific to the most general.
ScriptState* ScriptStateGroup::FindBranch(int32_t key) {
  const std::string* label = nullptr;
  for (ItemNode* n = branch_blocks.head; n && !label; n = n->next) {
    const auto* block = static_cast<BranchBlock*>(n);
    if (block->number != key) continue;
    bool all = true;
    for (int i = 0; i < block->condition_count && all; ++i) {
      all = BranchConditionHolds(block->conditions[i]);
    }
    if (all) label = &block->label;
  }
  if (!label) {
    const auto* entry = static_cast<BranchDefault*>(branch_defaults.At(key));
    if (!entry) {
      ThrowScriptError2(0, platform::Sjis("分岐番号 %d の行き先がありません。"), key);
    }
    label = &entry->label;
  }
  // A label is resolved only now, so a misspelt one passes compilation and raises its error when
  // the branch is taken.
  ScriptState* target = FindLabel(label->c_str());
  if (!target) ThrowScriptError2(0, platform::Sjis("ラベルが見つかりません。[%s]"), label->c_str());
  return target;
}
