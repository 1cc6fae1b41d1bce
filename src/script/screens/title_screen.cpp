// Stand-in for the title screen: one frame, then "new game". The real screen replaces it.
#include "script/screens/title_screen.h"

#include "main/core/error.h"
#include "main/waits.h"
#include "script/runner/gui_script.h"

std::function<int()> TitleScreenStandInHook;

int TitleScreen() {
  try {
    if (TitleScreenStandInHook) return TitleScreenStandInHook();
    RunWaitFrame();
    return 1;
  } catch (const ScriptException& e) {
    return e.code == 1 ? PendingLoadIndex + 2 : -1;
  }
}
