// Stand-ins for the sound statements until their executors are written: each does
// nothing and returns the next statement.
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"

ScriptState* ExecWav(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecVoi(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecS1a(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecS1b(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecS1m(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecS2a(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecS2b(GuiStatement* st) {
  return st->Next();
}
ScriptState* ExecS2m(GuiStatement* st) {
  return st->Next();
}
