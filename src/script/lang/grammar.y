/* The scenario grammar (LALR(1)). Every command form makes one statement through the
   script's CreateStatement and appends it to the script's list; a maximal run of blank and
   comment lines makes one page break. */

%code requires {
class ScriptStateGroup;
}

%code {
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "platform/text.h"
#include "script/lang/lexer.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"

#define YYMAXDEPTH 200
#define YYINITDEPTH 200

namespace {

// Token texts handed out by the lexer and not yet taken over by a statement; whatever is
// left when the parse stops (also by an exception) is freed by ParseScript.
std::vector<char*>* LiveTokens = nullptr;

void ReleaseToken(char* text) {
  if (!text || !LiveTokens) return;
  for (auto it = LiveTokens->begin(); it != LiveTokens->end(); ++it) {
    if (*it == text) {
      LiveTokens->erase(it);
      delete[] text;
      return;
    }
  }
}

void Build(ScriptStateGroup* script, uint8_t type, int op, std::initializer_list<char*> words) {
  ScriptState* statement = script->CreateStatement();
  statement->type = type;
  statement->op = static_cast<uint8_t>(op);
  // In the list at once, so the statement is kept (and freed with the script) even when an
  // argument cannot be made.
  script->Insert(nullptr, statement);
  for (char* word : words) {
    statement->AddArg(nullptr, MakeScriptExp(script, 1, word, nullptr, nullptr));
  }
  for (char* word : words) ReleaseToken(word);
}

void RequireOneLetter(const char* word) {
  if (std::strlen(word) != 1) ReportParseError(platform::Sjis("変数名は１文字にして下さい"));
}

}  // namespace

static int vscript_lex(VSCRIPT_STYPE* value, ScriptStateGroup* script);
static void vscript_error(ScriptStateGroup* script, const char* message);
}

%define api.pure full
%define api.prefix {vscript_}
%define api.token.prefix {TOK_}
%define parse.error custom
%parse-param {ScriptStateGroup* script}
%lex-param {ScriptStateGroup* script}
%expect 3  /* NL, CMT1, CMT2 after a run of blank lines: shifting keeps the run whole */

%union {
  char* text;
}

%token <text> IDENTIFIER MESSAGE
%token NL
%token <text> CMT1 CMT2
%token VOI2
%token GRP CHR CHL LAB WAV PST SEL RMS CLM LGR VOI FLS JMP RJP PJP RSP RST RSX SFS DON DOF TOF IVG SSL END END1 END2 SED DGR S1A S1B S1M S2A S2B S2M
%token '=' '<' '>' '+' '-'

%start s

%%

s: stmt.list ;

stmt.list:
    %empty
  | stmt.list stmt
  ;

stmt:
    command
  | empty.collection { Build(script, kStatementPageBreak, 0, {}); }
  ;

empty.collection:
    empty
  | empty.collection empty
  ;

empty:
    NL
  | CMT1 NL
  | CMT2 NL
  ;

command:
    MESSAGE NL
      { Build(script, kStatementMessage, 0, {$1}); }
  |     SEL IDENTIFIER MESSAGE NL
      { Build(script, kStatementSel, 0, {$2, $3}); }
  |     RMS MESSAGE NL
      { Build(script, kStatementRms, 0, {$2}); }
  |     CLM MESSAGE NL
      { Build(script, kStatementClm, 0, {$2}); }
  |     GRP IDENTIFIER NL
      { Build(script, kStatementGrp, 0, {$2}); }
  |     GRP IDENTIFIER IDENTIFIER NL
      { Build(script, kStatementGrp, 0, {$2, $3}); }
  |     CHR IDENTIFIER NL
      { Build(script, kStatementChr, 0, {$2}); }
  |     CHL IDENTIFIER NL
      { Build(script, kStatementChl, 0, {$2}); }
  |     LGR IDENTIFIER NL
      { Build(script, kStatementLgr, 0, {$2}); }
  |     WAV IDENTIFIER NL
      { Build(script, kStatementWav, 0, {$2}); }
  |     VOI IDENTIFIER NL
      { Build(script, kStatementVoi, 0, {$2}); }
  |     VOI2 IDENTIFIER NL
      { Build(script, kStatementVoi, 0, {$2}); }
  |     S1A IDENTIFIER NL
      { Build(script, kStatementS1a, 0, {$2}); }
  |     S1B IDENTIFIER NL
      { Build(script, kStatementS1b, 0, {$2}); }
  |     S1M NL
      { Build(script, kStatementS1m, 0, {}); }
  |     S2A IDENTIFIER NL
      { Build(script, kStatementS2a, 0, {$2}); }
  |     S2B IDENTIFIER NL
      { Build(script, kStatementS2b, 0, {$2}); }
  |     S2M NL
      { Build(script, kStatementS2m, 0, {}); }
  |     FLS IDENTIFIER NL
      { Build(script, kStatementFls, 0, {$2}); }
  |     JMP IDENTIFIER NL
      { Build(script, kStatementJmp, 0, {$2}); }
  |     RJP IDENTIFIER NL
      { Build(script, kStatementRjp, 0, {$2}); }
  |     PJP IDENTIFIER '=' IDENTIFIER IDENTIFIER NL
      { DeclareVariable($2, 0); DeclareVariable($4, 0); Build(script, kStatementPjp, '=', {$2, $4, $5}); }
  |     PJP IDENTIFIER '<' IDENTIFIER IDENTIFIER NL
      { DeclareVariable($2, 0); DeclareVariable($4, 0); Build(script, kStatementPjp, '<', {$2, $4, $5}); }
  |     PJP IDENTIFIER '>' IDENTIFIER IDENTIFIER NL
      { DeclareVariable($2, 0); DeclareVariable($4, 0); Build(script, kStatementPjp, '>', {$2, $4, $5}); }
  |     PST IDENTIFIER '=' IDENTIFIER NL
      { DeclareVariable($2, 0); Build(script, kStatementPst, '=', {$2, $4}); }
  |     PST IDENTIFIER '+' IDENTIFIER NL
      { DeclareVariable($2, 0); Build(script, kStatementPst, '+', {$2, $4}); }
  |     PST IDENTIFIER '-' IDENTIFIER NL
      { DeclareVariable($2, 0); Build(script, kStatementPst, '-', {$2, $4}); }
  |     RSP IDENTIFIER NL
      { DeclareVariable($2, 0); Build(script, kStatementRsp, 0, {$2}); }
  |     RST IDENTIFIER NL
      { RequireOneLetter($2); Build(script, kStatementRst, 0, {$2}); }
  |     RSX IDENTIFIER NL
      { RequireOneLetter($2); Build(script, kStatementRsx, 0, {$2}); }
  |     SFS IDENTIFIER NL
      { Build(script, kStatementSfs, 0, {$2}); }
  |     DGR IDENTIFIER NL
      { Build(script, kStatementDgr, 0, {$2}); }
  |     DON IDENTIFIER NL
      { DeclareVariable($2, 0); Build(script, kStatementDon, 0, {$2}); }
  |     DOF NL
      { Build(script, kStatementDof, 0, {}); }
  |     TOF NL
      { Build(script, kStatementTof, 0, {}); }
  |     IVG IDENTIFIER NL
      { Build(script, kStatementIvg, 0, {$2}); }
  |     SSL IDENTIFIER NL
      { Build(script, kStatementSsl, 0, {$2}); }
  |     END IDENTIFIER NL
      { Build(script, kStatementEnd, 0, {$2}); }
  |     END NL
      { Build(script, kStatementEnd, 0, {}); }
  |     END1 IDENTIFIER NL
      { Build(script, kStatementEnd1, 0, {$2}); }
  |     END1 NL
      { Build(script, kStatementEnd1, 0, {}); }
  |     END2 IDENTIFIER NL
      { Build(script, kStatementEnd2, 0, {$2}); }
  |     END2 NL
      { Build(script, kStatementEnd2, 0, {}); }
  |     SED NL
      { Build(script, kStatementSed, 0, {}); }
  |     LAB IDENTIFIER NL
      { Build(script, kStatementLab, 0, {$2}); }
  ;

%%

static_assert(int{TOK_IDENTIFIER} == int{ScriptToken::IDENTIFIER});
static_assert(int{TOK_MESSAGE} == int{ScriptToken::MESSAGE});
static_assert(int{TOK_NL} == int{ScriptToken::NL});
static_assert(int{TOK_CMT1} == int{ScriptToken::CMT1});
static_assert(int{TOK_CMT2} == int{ScriptToken::CMT2});
static_assert(int{TOK_VOI2} == int{ScriptToken::VOI2});
static_assert(int{TOK_GRP} == int{ScriptToken::GRP});
static_assert(int{TOK_CHR} == int{ScriptToken::CHR});
static_assert(int{TOK_CHL} == int{ScriptToken::CHL});
static_assert(int{TOK_LAB} == int{ScriptToken::LAB});
static_assert(int{TOK_WAV} == int{ScriptToken::WAV});
static_assert(int{TOK_PST} == int{ScriptToken::PST});
static_assert(int{TOK_SEL} == int{ScriptToken::SEL});
static_assert(int{TOK_RMS} == int{ScriptToken::RMS});
static_assert(int{TOK_CLM} == int{ScriptToken::CLM});
static_assert(int{TOK_LGR} == int{ScriptToken::LGR});
static_assert(int{TOK_VOI} == int{ScriptToken::VOI});
static_assert(int{TOK_FLS} == int{ScriptToken::FLS});
static_assert(int{TOK_JMP} == int{ScriptToken::JMP});
static_assert(int{TOK_RJP} == int{ScriptToken::RJP});
static_assert(int{TOK_PJP} == int{ScriptToken::PJP});
static_assert(int{TOK_RSP} == int{ScriptToken::RSP});
static_assert(int{TOK_RST} == int{ScriptToken::RST});
static_assert(int{TOK_RSX} == int{ScriptToken::RSX});
static_assert(int{TOK_SFS} == int{ScriptToken::SFS});
static_assert(int{TOK_DON} == int{ScriptToken::DON});
static_assert(int{TOK_DOF} == int{ScriptToken::DOF});
static_assert(int{TOK_TOF} == int{ScriptToken::TOF});
static_assert(int{TOK_IVG} == int{ScriptToken::IVG});
static_assert(int{TOK_SSL} == int{ScriptToken::SSL});
static_assert(int{TOK_END} == int{ScriptToken::END});
static_assert(int{TOK_END1} == int{ScriptToken::END1});
static_assert(int{TOK_END2} == int{ScriptToken::END2});
static_assert(int{TOK_SED} == int{ScriptToken::SED});
static_assert(int{TOK_DGR} == int{ScriptToken::DGR});
static_assert(int{TOK_S1A} == int{ScriptToken::S1A});
static_assert(int{TOK_S1B} == int{ScriptToken::S1B});
static_assert(int{TOK_S1M} == int{ScriptToken::S1M});
static_assert(int{TOK_S2A} == int{ScriptToken::S2A});
static_assert(int{TOK_S2B} == int{ScriptToken::S2B});
static_assert(int{TOK_S2M} == int{ScriptToken::S2M});

static int vscript_lex(VSCRIPT_STYPE* value, ScriptStateGroup* script) {
  LiveTokens->reserve(LiveTokens->size() + 1);
  char* text = nullptr;
  const int token = LexToken(&text, script);
  if (token == ScriptToken::IDENTIFIER || token == ScriptToken::MESSAGE) {
    LiveTokens->push_back(text);
  }
  value->text = text;
  return token;
}

static void vscript_error(ScriptStateGroup*, const char* message) {
  // The only message the generated parser gives here is that of a full state stack.
  if (std::strcmp(message, "memory exhausted") == 0) ReportParseError("parser stack overflow");
  ReportParseError(message);
}

namespace {

const char* SymbolName(yysymbol_kind_t kind) {
  if (kind == YYSYMBOL_YYEOF) return "$";
  if (kind == YYSYMBOL_YYUNDEF) return "$undefined.";
  return yysymbol_name(kind);
}

}  // namespace

// "parse error, unexpected X", and ", expecting A or B ..." when the state accepts at most
// four tokens, in token order.
static int yyreport_syntax_error(const yypcontext_t* context, ScriptStateGroup*) {
  if (yypact_value_is_default(yypact[+*context->yyssp])) ReportParseError("parse error");
  std::string message;
  try {
    message = "parse error, unexpected ";
    message += SymbolName(yypcontext_token(context));
    yysymbol_kind_t expected[5];
    const int count = yypcontext_expected_tokens(context, expected, 5);
    if (count > 0 && count < 5) {
      for (int i = 0; i < count; ++i) {
        message += i == 0 ? ", expecting " : " or ";
        message += SymbolName(expected[i]);
      }
    }
  } catch (const std::bad_alloc&) {
    ReportParseError("parse error; also virtual memory exhausted");
  }
  ReportParseError(message.c_str());
}

int ParseScript(ScriptStateGroup* script) {
  std::vector<char*> live;
  struct Guard {
    std::vector<char*>& live;
    ~Guard() {
      for (char* text : live) delete[] text;
      live.clear();
      LiveTokens = nullptr;
    }
  } guard{live};
  LiveTokens = &live;
  return vscript_parse(script);
}
