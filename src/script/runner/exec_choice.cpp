// Stand-ins for the choice statements until their executors are written: each does
// nothing and returns the next statement.
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"

ScriptState* ExecSel(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecSsl(GuiStatement* st) {
  return st->Next();
}
