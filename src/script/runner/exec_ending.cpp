// Stand-ins for the ending statements until their executors are written: each does
// nothing and returns the next statement.
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"

ScriptState* ExecEnd(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecSfs(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecSed(GuiStatement* st) {
  return st->Next();
}
