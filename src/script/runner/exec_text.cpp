// Stand-ins for the text statements until their executors are written: each does
// nothing and returns the next statement.
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"

ScriptState* ExecMessage(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecPageBreak(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecTof(GuiStatement* st) {
  return st->Next();
}
