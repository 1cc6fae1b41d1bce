// The debug window (117, "デバッグウィンドウ"): the state of the running page, reading and
// changing script variables, the jump to a label, and the lists of the variables and of the
// scene-replay flags (dialog 118).
#pragma once

#include <cstdint>

#include "platform/dialog.h"

// Opens the debug window on CurrentGuiScript while a game run is going; nothing otherwise.
void DebugWindow();
// lParam of WM_INITDIALOG: the GuiScript. Ends with 0 after a jump was set, -1 when closed.
intptr_t DebugWindowProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                         intptr_t lparam);
// Dialog 118 with one line "%8s : %d" per script variable, or one line per scene label of the
// script (lParam: the GuiScript). Both end with 0.
intptr_t VariableListDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);
intptr_t SceneFlagListDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                                 intptr_t lparam);
