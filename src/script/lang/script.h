// The compiled script: statements with their arguments and expressions, the character reader
// every script reader shares, the compile entry, the branch table and the base run loop.
//
// A ScriptStateGroup compiles one scenario text into a list of ScriptState objects (its own
// TreeList) and runs them: each statement's Execute returns the statement to run next. The
// game derives its own script (CreateStatement, Run) and statement (Execute) from these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/lang/lists.h"

struct ACT;
class ScriptStateGroup;

namespace TextScript {

// A script error by code; the code indexes ScriptErrorText.
struct ScriptError {
  int32_t line;
  int32_t code;
};

// A script error with its own text.
struct ScriptError2 {
  int32_t line;
  char text[1024];
};

// The 16 texts of ScriptError codes ("0000: None" ...); out-of-range codes read as code 0.
const char* ScriptErrorText(int32_t code);

}  // namespace TextScript

// Formats the text printf-style (cut at a character boundary) and sets the line.
void MakeScriptError2(TextScript::ScriptError2& record, int32_t line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Builds the record and throws it.
[[noreturn]] void ThrowScriptError2(int32_t line, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

enum StatementType : uint8_t {
  kStatementReturn = 0,
  kStatementMessage = 1,
  kStatementGrp = 2,
  kStatementChr = 3,
  kStatementChl = 4,
  kStatementLab = 5,
  kStatementMenuEnd = 6,   // reserved
  kStatementMakeMenu = 7,  // reserved
  kStatementWav = 8,
  kStatementPst = 9,
  kStatementSel = 10,
  kStatementRms = 11,
  kStatementClm = 12,
  kStatementLgr = 13,
  kStatementVoi = 14,
  kStatementJmp = 15,
  kStatementRjp = 16,
  kStatementPjp = 17,
  kStatementRsp = 18,
  kStatementRst = 19,
  kStatementRsx = 20,
  kStatementSfs = 21,
  kStatementDon = 22,
  kStatementDof = 23,
  kStatementTof = 24,
  kStatementIvg = 25,
  kStatementSsl = 26,
  kStatementEnd = 27,
  kStatementEnd1 = 28,
  kStatementEnd2 = 29,
  kStatementSed = 30,
  kStatementDgr = 31,
  kStatementReserved32 = 32,
  kStatementReserved33 = 33,
  kStatementPageBreak = 34,
  kStatementFls = 35,
  kStatementS1a = 36,
  kStatementS1b = 37,
  kStatementS1m = 38,
  kStatementS2a = 39,
  kStatementS2b = 40,
  kStatementS2m = 41,
};

// An expression node. Kinds 1 to 3 own a text copy; kind 4 would own an object of its own in
// the text's place (nothing builds one). The parser builds kind-1 leaves only. A node placed
// into a link place (MakeScriptExp) clears that place again when it is destroyed.
struct ScriptExp {
  ScriptExp** block = nullptr;   // the link place that holds this node, or null
  ScriptExp** block2 = nullptr;  // a second link place, or null
  ScriptExp* first = nullptr;    // first operand (owned)
  ScriptExp* second = nullptr;   // second operand (owned)
  ScriptExp* next = nullptr;     // next node of a chain (owned)
  int32_t kind = 0;
  char* text = nullptr;  // owned copy, or null

  ScriptExp() = default;
  ~ScriptExp();
  ScriptExp(const ScriptExp&) = delete;
  ScriptExp& operator=(const ScriptExp&) = delete;

  // Heap memory for expressions; throws ScriptError2 (line 0) when none is left.
  static void* Alloc(size_t bytes);
};

// A new expression of `kind` holding a copy of `text` (null: no text). When link places are
// given the node is stored in them and remembers them.
ScriptExp* MakeScriptExp(ScriptStateGroup* script, int32_t kind, const char* text,
                         ScriptExp** place, ScriptExp** place2);

// One argument of a statement.
struct ScriptArg {
  ScriptArg* next = nullptr;
  char* text = nullptr;  // owned copy (always null from the parser)
  ScriptExp* exp = nullptr;
  ScriptExp* exp2 = nullptr;  // always null

  ScriptArg() = default;
  ~ScriptArg();
  ScriptArg(const ScriptArg&) = delete;
  ScriptArg& operator=(const ScriptArg&) = delete;

  // Heap memory for arguments; throws ScriptError2 (line 0) when none is left.
  static void* Alloc(size_t bytes);
};

// The argument at `index` of the chain starting at `first`, or null when the chain is shorter.
ScriptArg* GetArg(ScriptArg* first, int index);
// Appends `arg` at the end of the chain; returns the chain head.
ScriptArg* AppendArg(ScriptArg* head, ScriptArg* arg);

// One compiled statement.
class ScriptState : public TreeNode {
 public:
  explicit ScriptState(ScriptStateGroup* script);
  // Frees the argument chain and leaves the list.
  ~ScriptState() override;

  // Runs the statement and returns the one to run next (null ends the run). The base carries
  // out the control statements; every other type does nothing and returns the next one.
  virtual ScriptState* Execute();

  // Appends an argument that holds `text` (copied, may be null) and `exp` (taken over).
  ScriptArg* AddArg(const char* text, ScriptExp* exp);
  // The word of argument `index` (the text of its expression), or null when there is none.
  const char* Word(int index) const;
  // Number of arguments.
  int ArgCount() const;

  ScriptState* Next() const { return static_cast<ScriptState*>(next); }
  ScriptState* Prev() const { return static_cast<ScriptState*>(prev); }

  ScriptStateGroup* script;  // owning script
  uint16_t line = 0;         // the script's line count when the statement was built
  uint8_t type = 0;          // StatementType
  uint8_t op = 0;            // PST: '=', '+', '-'; PJP: '=', '<', '>'; else 0
  int32_t page = 0;          // page number of a page break; 0 otherwise
  ScriptArg* args = nullptr;

 protected:
  // The control statements, without the line fix-up that Execute adds.
  ScriptState* ExecuteControl();
};

class ScriptStateGroup : public TreeList {
 public:
  static constexpr size_t kFileNameSize = 80;
  static constexpr int kPushBackSize = 4;

  ScriptStateGroup();
  // Deletes every statement and both branch lists with their entries.
  ~ScriptStateGroup() override;

  // --- compiling -------------------------------------------------------------------------
  // Compiles a whole scenario into this script's statement list, then appends RETURN and
  // numbers the page breaks 1, 2, 3 ... Returns 0; throws ExceptionHandle on any compile
  // error after logging "%s(%d): Compile Error: %s\n". The text ends at its first NUL or at
  // its size, whichever comes first.
  int Compile(std::string_view text, const char* file_name);
  // Reads a branch table ("iv.txt") into the two branch lists (appending). Returns 0; errors
  // are reported and thrown like compile errors.
  int CompileBranchTable(std::string_view text, const char* file_name);

  // A new statement whose owner is this script and whose line is the current line count (not
  // yet in the list). The game makes its own statement class here.
  virtual ScriptState* CreateStatement();

  // Heap memory taken for the script; throws ScriptError2 (current line) when none is left.
  void* Alloc(size_t bytes);

  // --- running ---------------------------------------------------------------------------
  // Called first by Run: CurrentPage 0, the branch-table words declared, the script's base
  // name added to PlayedScriptNames, the current task cleared.
  virtual void Reset();
  // Called after a run that reached its end or was ended by a ScriptException.
  virtual void OnRunEnd() {}
  // Runs from the first statement (page -1) or from the statement after the page break with
  // that number. 0: reached the end; 1: ScriptException 0 (back to the title); 2:
  // ScriptException 1 (load a slot). ScriptException 2 (step back) restores the variables of
  // the page start and goes on from the start of CurrentPage. Throws ExceptionHandle for every
  // script error after logging "%s(%d): Runtime Error: %s\n".
  virtual int Run(int page);
  // 0 in the base.
  virtual int SystemRequest(int code, void* data);
  // Called when a step back has restored the page-start variables, just before the run goes
  // on from the start of CurrentPage; the game puts its screen back here, and may set
  // CurrentPage and the variables to an earlier page's. Empty in the base.
  virtual void OnStepBack() {}

  // The page break in front of the first label of that name (any case), or null when no label
  // matches. Throws ScriptError2 (the label's line) when the label has no page break before it.
  ScriptState* FindLabel(const char* name);
  // The page break in front of the label that branch `key` selects (blocks first, then the
  // default line). Throws ScriptError2 (line 0) when the label is missing.
  ScriptState* FindBranch(int32_t key);

  // --- the character reader ----------------------------------------------------------------
  // Starts reading `text`: a text whose first byte is NUL is read from its byte 128 on (an
  // empty text when it is not longer than that); push-back emptied; line 1.
  void BeginText(std::string_view text);
  // Next character 0..255; CR LF and a lone CR read as LF; the end reads as 0 again and again.
  int GetChar();
  // Pushes a character back (last in, first out); a line feed un-counts its line.
  void UngetChar(int c);
  void SkipSpace();   // blanks, tabs and line feeds
  void SkipBlanks();  // blanks and tabs
  void SkipLine();    // up to and including the next line feed
  // Reads a run of digits (ReadDigits) or word characters ('0'-'9', '@', 'A'-'Z', '_',
  // 'a'-'z'; ReadWord) into `buffer` (capacity `cap`, NUL-terminated) and pushes back the
  // first other character. Returns the length. A run longer than cap - 1 throws ScriptError2.
  size_t ReadDigits(char* buffer, size_t cap);
  size_t ReadWord(char* buffer, size_t cap);
  // As GetChar, but "//" and the rest of its line are skipped (the line end is returned).
  int GetCharSkipComments();

  // --- state -------------------------------------------------------------------------------
  ScriptState* First() const { return static_cast<ScriptState*>(head); }
  ScriptState* Last() const { return static_cast<ScriptState*>(tail); }
  const char* FileName() const { return file_name_; }
  void SetFileName(const char* name);

  int32_t line = 1;  // the reader's line count

  TextScript::ScriptError last_error{0, 0};
  TextScript::ScriptError2 last_error2{};

  ItemList branch_defaults;  // BranchDefault
  ItemList branch_blocks;    // BranchBlock

  ACT* current_task = nullptr;               // a task the run loop steps frame by frame
  ScriptState* current_statement = nullptr;  // the statement being executed

 private:
  ScriptState* StartOfPage(int page);
  void RunFrom(ScriptState* start);
  void ReportCompileError(const char* text, int32_t error_line);
  void FreeCurrentTask();

  char file_name_[kFileNameSize] = {};
  const unsigned char* text_ = nullptr;
  const unsigned char* cursor_ = nullptr;
  const unsigned char* end_ = nullptr;
  unsigned char push_back_[kPushBackSize] = {0xFF, 0xFF, 0xFF, 0xFF};
  int32_t push_back_count_ = 0;
};

// The script being compiled (its file name and line go into parser error reports).
extern ScriptStateGroup* CompilingScript;

// The parser: appends every statement it builds to the script's list. 0 when accepted.
int ParseScript(ScriptStateGroup* script);
// Logs "%s(%d): %s\n" with the compiling script's file name and line, then throws an
// ExceptionHandle of type 0 with that name, line and message.
[[noreturn]] void ReportParseError(const char* message);
