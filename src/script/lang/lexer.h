// The scenario lexer: story text, command keywords, words, numbers, line ends and comments.
#pragma once

#include <cstddef>

class ScriptStateGroup;

namespace ScriptToken {

// Token codes. 0 is the end of the text; a character that is no named token comes back as its
// own code ('=', '<', '>', '+', '-' are the grammar's character tokens).
enum : int {
  IDENTIFIER = 258,  // a word (upper-cased) or a run of digits
  MESSAGE,           // story text; joined lines are separated by line feeds
  NL,                // a line end
  CMT1,              // a comment line beginning with the full-width number sign
  CMT2,              // a "////" comment line
  VOI2,              // the "@" voice shorthand
  GRP,
  CHR,
  CHL,
  LAB,
  WAV,
  PST,
  SEL,
  RMS,
  CLM,
  LGR,
  VOI,
  FLS,
  JMP,
  RJP,
  PJP,
  RSP,
  RST,
  RSX,
  SFS,
  DON,
  DOF,
  TOF,
  IVG,
  SSL,
  END,
  END1,
  END2,
  SED,
  DGR,
  S1A,
  S1B,
  S1M,
  S2A,
  S2B,
  S2M,
};

// The command keyword of that name (any case), or 0.
int FindKeyword(const char* word);
// The keyword text of a keyword token ("GRP" ...), or null.
const char* KeywordName(int token);

}  // namespace ScriptToken

// The text of the last word, number, message or comment read (at most 1023 bytes); shared by
// the lexer and the branch-table reader.
constexpr size_t kTokenBufferSize = 1024;
extern char TokenBuffer[kTokenBufferSize];

// The next token of the script's text. For IDENTIFIER and MESSAGE `*value` is a new heap copy
// of TokenBuffer (new[]; the caller deletes it with delete[]); for CMT1 and CMT2 it is
// TokenBuffer itself; otherwise it is left alone. Throws TextScript::ScriptError2 for a
// keyword that is not in the table ("コマンド名が違います。") and for a word or message
// longer than TokenBuffer holds. A comment that is too long is cut at a character boundary.
int LexToken(char** value, ScriptStateGroup* script);
