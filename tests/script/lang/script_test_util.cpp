/*
 * Turns script text into strings that tests can compare, and compile errors into plain values.
 * Text goes into the lexer or the compiler as CP932 and comes back as UTF-8 when it is printed.
 * LexAll drives the lexer token by token, while Dump walks the statement list of a compiled group;
 * CompileDump joins conversion, compile and dump. CompileError takes the same route but keeps the
 * exception's fields instead of the statements.
 */
#include "script_test_util.h"

#include <cstdio>

#include "platform/text.h"
#include "script/lang/lexer.h"

namespace script_test {

std::string Cp932(std::string_view utf8) {
  return platform::Utf8ToCp932(utf8);
}

namespace {

// Escapes line feeds so that a text of several lines cannot break the one-line-per-statement
// layout of Dump.
std::string Shown(const char* cp932) {
  std::string out;
  for (char c : platform::Cp932ToUtf8(cp932)) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string TokenName(int token) {
  using namespace ScriptToken;
  switch (token) {
    case IDENTIFIER:
      return "IDENTIFIER";
    case MESSAGE:
      return "MESSAGE";
    case NL:
      return "NL";
    case CMT1:
      return "CMT1";
    case CMT2:
      return "CMT2";
    case VOI2:
      return "VOI2";
    default:
      break;
  }
  if (const char* k = KeywordName(token)) return k;
  char buf[16];
  std::snprintf(buf, sizeof buf, "'%c'", token);
  // Replaces the quoted form for codes outside 32 to 126: 43 stays '+', while 200 becomes #200.
  if (token < 32 || token >= 127) std::snprintf(buf, sizeof buf, "#%d", token);
  return buf;
}

// Indexed by a statement's type, so the order must follow the type numbers and the size must match
// the bound tested in Dump.
const char* const kTypeNames[42] = {
    "RETURN", "MESSAGE", "GRP", "CHR", "CHL", "LAB", "MENUEND", "MAKEMENU", "WAV", "PST", "SEL",
    "RMS",    "CLM",     "LGR", "VOI", "JMP", "RJP", "PJP",     "RSP",      "RST", "RSX", "SFS",
    "DON",    "DOF",     "TOF", "IVG", "SSL", "END", "END1",    "END2",     "SED", "DGR", "T32",
    "T33",    "PAGE",    "FLS", "S1A", "S1B", "S1M", "S2A",     "S2B",      "S2M"};

}  // namespace

std::string LexAll(std::string_view cp932) {
  ScriptStateGroup script;
  script.BeginText(cp932);
  std::string out;
  // Ends the loop even if the lexer never returns 0; a result cut off here has no END entry.
  for (int guard = 0; guard < 10000; ++guard) {
    char* value = nullptr;
    const int token = LexToken(&value, &script);
    if (!out.empty()) out += ' ';
    if (token == 0) {
      out += "END@" + std::to_string(script.line);
      break;
    }
    out += TokenName(token);
    if (token == ScriptToken::IDENTIFIER || token == ScriptToken::MESSAGE ||
        token == ScriptToken::CMT1 || token == ScriptToken::CMT2) {
      out += "(" + Shown(value) + ")";
    }
    out += "@" + std::to_string(script.line);
    // Must come after Shown has copied the text into out.
    if (token == ScriptToken::IDENTIFIER || token == ScriptToken::MESSAGE) delete[] value;
  }
  return out;
}

std::string Dump(const ScriptStateGroup& script) {
  std::string out;
  for (const ScriptState* s = script.First(); s; s = s->Next()) {
    out += std::to_string(s->line) + " ";
    out += s->type < 42 ? kTypeNames[s->type] : "T" + std::to_string(s->type);
    if (s->op) out += std::string(" ") + static_cast<char>(s->op);
    if (s->type == kStatementPageBreak || s->page != 0) out += " p" + std::to_string(s->page);
    for (int i = 0; i < s->ArgCount(); ++i) {
      out += i == 0 ? " " : "|";
      out += Shown(s->Word(i));
    }
    out += "\n";
  }
  return out;
}

std::string CompileDump(std::string_view utf8) {
  ScriptStateGroup script;
  const std::string text = Cp932(utf8);
  script.Compile(text, "test.txt");
  return Dump(script);
}

CaughtError ToCaught(const ExceptionHandle& e) {
  CaughtError c;
  c.thrown = true;
  c.message = platform::Cp932ToUtf8(e.message);
  c.source = e.source;
  c.line = e.line;
  c.type = e.type;
  return c;
}

CaughtError CompileError(std::string_view utf8, const char* name) {
  ScriptStateGroup script;
  const std::string text = Cp932(utf8);
  try {
    script.Compile(text, name);
  } catch (const ExceptionHandle& e) {
    return ToCaught(e);
  }
  return {};
}

}  // namespace script_test
