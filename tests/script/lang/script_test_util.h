// Helpers shared by the script-language tests: CP932 texts from UTF-8, token and statement
// dumps, and catching a compile or run error.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "script/lang/script.h"

namespace script_test {

// The CP932 bytes of a UTF-8 text.
std::string Cp932(std::string_view utf8);

// Every token of a text, one per entry, as NAME or NAME(text) with "@line" after each
// (the reader's line count once the token is read), separated by blanks; the text after the
// last token is "END@n". Texts are shown in UTF-8 with line feeds as "\n".
std::string LexAll(std::string_view cp932);

// One line per statement: "<line> <TYPE>[op] [p<page>] [args|...]". TYPE is the command
// keyword, MESSAGE, PAGE or RETURN.
std::string Dump(const ScriptStateGroup& script);

// Compiles a UTF-8 text; returns the dump.
std::string CompileDump(std::string_view utf8);

struct CaughtError {
  bool thrown = false;
  std::string message;  // UTF-8
  std::string source;
  int line = 0;
  int type = -1;
};

// Compiles a UTF-8 text and returns the ExceptionHandle it threw (thrown false when none).
CaughtError CompileError(std::string_view utf8, const char* name = "test.txt");

CaughtError ToCaught(const ExceptionHandle& e);

}  // namespace script_test
