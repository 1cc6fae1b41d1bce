// Statements, arguments, expressions, the script object and the compile entry.
#include <cstdarg>
#include <cstring>
#include <new>

#include "core/error.h"
#include "platform/text.h"
#include "script/lang/branch.h"
#include "script/lang/script.h"

// The script whose text is being read, or was read last: Compile sets it and leaves it set on
// return. ReportParseError takes its file name and line from here because it gets no script
// argument.
ScriptStateGroup* CompilingScript = nullptr;

namespace TextScript {

const char* ScriptErrorText(int32_t code) {
  static const char* const kTexts[16] = {
      "0000: None",
      "0001: 不明なコマンドです",
      "0002: 文字列の書き方に間違いがあります",
      "0003: ラベルはすでに定義されています",
      "0004: ラベルが定義されていません",
      "0005: 使われている変数は存在しません",
      "0006: パラメータの指定に間違いがあります",
      "0007: 対応する IF コマンドがありません",
      "0008: 対応する WHILE / SWITCH コマンドがありません",
      "0009: 計算式に間違いがあります",
      "0010: 音楽番号が範囲を超えています",
      "0011: CG番号が範囲を超えています",
      "0012: CGデータがロードされていません",
      "0013: スプライトが作成されていません",
      "0014: メニューが見つかりません",
      "0015: 文字列以外で全角文字が使われています",
  };
  // A code outside the table falls back to entry 0, so -1 or 16 gives "0000: None" instead of
  // reading past the array.
  if (code < 0 || code >= 16) code = 0;
  return platform::Sjis(kTexts[code]);
}

}  // namespace TextScript

void MakeScriptError2(TextScript::ScriptError2& record, int32_t line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(record.text, sizeof record.text, fmt, args);
  va_end(args);
  record.line = line;
}

// Never returns. The record is thrown by value, so the text outlives this frame. A caller without
// a line at hand passes 0; for errors raised while a statement runs, ScriptState::Execute puts in
// the statement's line.
void ThrowScriptError2(int32_t line, const char* fmt, ...) {
  TextScript::ScriptError2 record;
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(record.text, sizeof record.text, fmt, args);
  va_end(args);
  record.line = line;
  throw record;
}

// --- allocation ---------------------------------------------------------------------------

namespace {

// Returns null on failure instead of throwing std::bad_alloc, so that each Alloc below can raise a
// script error with its own text.
void* TryAlloc(size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

// `alloc` must throw rather than return null, since its result is used unchecked. Null text stays
// null, while "" becomes a one-byte copy holding just the terminator.
char* CopyText(const char* text, void* (*alloc)(size_t)) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(alloc(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

void FreeText(char* text) {
  ::operator delete(text);
}

}  // namespace

void* ScriptExp::Alloc(size_t bytes) {
  void* p = TryAlloc(bytes);
  if (!p) ThrowScriptError2(0, "%s", platform::Sjis("ScriptExp::Alloc : メモリが足りません。"));
  return p;
}

void* ScriptArg::Alloc(size_t bytes) {
  void* p = TryAlloc(bytes);
  if (!p) ThrowScriptError2(0, "%s", platform::Sjis("ScriptArg::Alloc : メモリが足りません。"));
  return p;
}

void* ScriptStateGroup::Alloc(size_t bytes) {
  void* p = TryAlloc(bytes);
  if (!p) {
    // Unlike the two Allocs above, this one has a script at hand and can report the line being
    // read.
    ThrowScriptError2(line, "%s", platform::Sjis("ScriptStateGroup::Alloc : メモリが足りません。"));
  }
  return p;
}

// --- expressions and arguments ------------------------------------------------------------

ScriptExp::~ScriptExp() {
  // A slot is cleared only while it still points here; if a newer expression has taken it over, it
  // is left alone. The slots are read at this point, so they must still exist unless the pointer
  // to them was reset first.
  if (block && *block == this) *block = nullptr;
  if (block2 && *block2 == this) *block2 = nullptr;
  FreeText(text);
  delete next;
  delete first;
  delete second;
}

// Makes an expression with its own copy of `text`. Each given place receives the new expression,
// and its address is remembered so that the destructor can null it again.
ScriptExp* MakeScriptExp(ScriptStateGroup*, int32_t kind, const char* text, ScriptExp** place,
                         ScriptExp** place2) {
  char* copy = CopyText(text, ScriptExp::Alloc);
  void* memory;
  try {
    memory = ScriptExp::Alloc(sizeof(ScriptExp));
  } catch (...) {
    // The copy belongs to no expression yet, so nothing else would release it.
    FreeText(copy);
    throw;
  }
  auto* exp = new (memory) ScriptExp();
  exp->kind = kind;
  exp->text = copy;
  if (place) {
    *place = exp;
    exp->block = place;
  }
  if (place2) {
    *place2 = exp;
    exp->block2 = place2;
  }
  return exp;
}

ScriptArg::~ScriptArg() {
  FreeText(text);
  if (exp) {
    // With `block` null, the expression's destructor does not write to the place it was created
    // for, which need not exist any more.
    exp->block = nullptr;
    delete exp;
  }
  if (exp2) {
    exp2->block = nullptr;
    delete exp2;
  }
}

ScriptArg* GetArg(ScriptArg* first, int index) {
  if (index < 0) return nullptr;
  ScriptArg* a = first;
  for (int i = 0; a && i < index; ++i) a = a->next;
  return a;
}

// Returns the head of the chain, which is `arg` itself when the chain was empty, so the caller has
// to store the result.
ScriptArg* AppendArg(ScriptArg* head, ScriptArg* arg) {
  if (!head) return arg;
  ScriptArg* a = head;
  while (a->next) a = a->next;
  a->next = arg;
  return head;
}

// --- statements ---------------------------------------------------------------------------

ScriptState::ScriptState(ScriptStateGroup* owner_script) : script(owner_script) {}

ScriptState::~ScriptState() {
  while (args) {
    // ScriptArg's destructor does not delete its successor, so the chain is walked here, and the
    // link must be read before its node goes.
    ScriptArg* next_arg = args->next;
    delete args;
    args = next_arg;
  }
}

// Takes over `exp` even on failure: if an allocation throws, `exp` is deleted here, and the caller
// must not delete it again. `text` is copied.
ScriptArg* ScriptState::AddArg(const char* text, ScriptExp* exp) {
  void* memory;
  char* copy = nullptr;
  try {
    copy = CopyText(text, ScriptArg::Alloc);
    memory = ScriptArg::Alloc(sizeof(ScriptArg));
  } catch (...) {
    FreeText(copy);
    delete exp;
    throw;
  }
  auto* arg = new (memory) ScriptArg();
  arg->text = copy;
  arg->exp = exp;
  args = AppendArg(args, arg);
  return arg;
}

// The expression's text wins over the argument's own. The result is null for a missing argument
// and can be null for one without text.
const char* ScriptState::Word(int index) const {
  const ScriptArg* a = GetArg(args, index);
  if (!a) return nullptr;
  if (a->exp && a->exp->text) return a->exp->text;
  return a->text;
}

int ScriptState::ArgCount() const {
  int n = 0;
  for (const ScriptArg* a = args; a; a = a->next) ++n;
  return n;
}

// --- the script ---------------------------------------------------------------------------

ScriptStateGroup::ScriptStateGroup() = default;

ScriptStateGroup::~ScriptStateGroup() {
  // Otherwise a later ReportParseError would read a destroyed script.
  if (CompilingScript == this) CompilingScript = nullptr;
  // The statements go first (the base destructor would find none left); then the branch
  // lists, members, delete their entries.
  while (head) delete head;
}

void ScriptStateGroup::SetFileName(const char* name) {
  platform::CopyCp932(file_name_, sizeof file_name_, name ? name : "");
}

// Stamps the statement with the reader's current line, cut to 16 bits (65537 becomes 1). The
// statement is in no list until the caller inserts it.
ScriptState* ScriptStateGroup::CreateStatement() {
  void* memory = Alloc(sizeof(ScriptState));
  auto* statement = new (memory) ScriptState(this);
  statement->line = static_cast<uint16_t>(line);
  return statement;
}

int ScriptStateGroup::SystemRequest(int, void*) {
  return 0;
}

// Never returns: it logs the error and throws an ExceptionHandle. The text goes through "%s" so
// that a percent sign in it is not taken as a format.
void ScriptStateGroup::ReportCompileError(const char* text, int32_t error_line) {
  DebugLog("%s(%d): Compile Error: %s\n", file_name_, error_line, text);
  ExceptionHandle e;
  e.SetSource(file_name_, error_line);
  e.Format(e, 0, nullptr, "%s", text);
  throw e;
}

int ScriptStateGroup::Compile(std::string_view text, const char* file_name) {
  try {
    SetFileName(file_name);
    BeginText(text);
    // Set after the name and text, so a parse error reports this script's name and a line counted
    // from its beginning.
    CompilingScript = this;
    // ReportParseError throws an ExceptionHandle, which neither handler below catches, so it
    // reaches the caller as it is.
    if (ParseScript(this) != 0) ReportParseError("parse error");
    // Even an empty text yields this one statement, and a page break at the end of the text still
    // has a successor, which StartOfPage requires.
    ScriptState* end = CreateStatement();
    end->type = kStatementReturn;
    Insert(nullptr, end);
  } catch (const TextScript::ScriptError& e) {
    last_error = e;
    ReportCompileError(TextScript::ScriptErrorText(e.code), e.line);
  } catch (const TextScript::ScriptError2& e) {
    last_error2 = e;
    ReportCompileError(e.text, e.line);
  }
  int32_t page = 0;
  for (ScriptState* s = First(); s; s = s->Next()) {
    // Page breaks count from 1 in list order, so two breaks get 1 and 2. Run and StartOfPage rely
    // on these numbers, with 0 standing for the part before the first break.
    if (s->type == kStatementPageBreak) s->page = ++page;
  }
  return 0;
}

void ReportParseError(const char* message) {
  const char* name = CompilingScript ? CompilingScript->FileName() : "";
  const int32_t at = CompilingScript ? CompilingScript->line : 0;
  DebugLog("%s(%d): %s\n", name, at, message);
  ExceptionHandle e;
  e.SetSource(name, at);
  e.Format(e, 0, nullptr, "%s", message);
  throw e;
}
