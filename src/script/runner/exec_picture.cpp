// Stand-ins for the picture statements until their executors are written: each does
// nothing and returns the next statement.
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"

ScriptState* ExecGrp(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecChr(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecChl(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecFls(GuiStatement* st) {
  return st->Next();
}
