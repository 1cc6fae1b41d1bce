// The game run: the branch table and the start script compiled from the script archive, and
// the system data around the title screen and the story.
#include "script/runner/game_run.h"

#include <memory>

#include "core/error.h"
#include "script/lang/variables.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/screens/save_slot.h"
#include "script/screens/title_screen.h"

int32_t StartPage = -1;
int32_t SkipPrologue = 0;
std::deque<BacklogEntry> Backlog;

namespace {

struct ScriptTextDeleter {
  void operator()(char* text) const { FreeScriptText(text); }
};
using ScriptText = std::unique_ptr<char, ScriptTextDeleter>;

// CurrentGuiScript is this run's script for as long as the run lasts, and null again on every
// way out (also when the compilation throws).
struct CurrentScriptScope {
  explicit CurrentScriptScope(GuiScript* script) { CurrentGuiScript = script; }
  ~CurrentScriptScope() { CurrentGuiScript = nullptr; }
};

// The page to start a new game at: the page break in front of "PRSK" when the player chose
// to skip the prologue, else the first statement.
int32_t NewGameStartPage(GuiScript& script) {
  if (!SkipPrologue) return -1;
  SkipPrologue = 0;
  ScriptState* prsk = nullptr;
  try {
    prsk = script.FindLabel("PRSK");
  } catch (const TextScript::ScriptError2& e) {
    DebugLog("%s(%d): Runtime Error: %s\n", script.FileName(), e.line, e.text);
    ExceptionHandle handle;
    handle.SetSource(script.FileName(), e.line);
    throw handle.Format(handle, 0, nullptr, "%s", e.text);
  }
  if (!prsk) {
    // A story without the label: the prologue cannot be skipped, so it starts at its beginning.
    DebugLog("%s: label PRSK not found, starting at the first page\n", script.FileName());
    return -1;
  }
  return prsk->page;
}

void EndOfRun(GuiScript& script) {
  script.WriteSystemData();
  script.ClearSceneLabels();
  ClearSceneRecords();
  Backlog.clear();
  Backlog.shrink_to_fit();
  SeenCgPrefixes.clear();
}

}  // namespace

void SetPendingLoadIndex(int32_t index) {
  PendingLoadIndex = index;
}

void FreeVariableSnapshot() {
  ClearVariableSnapshot();
}

int RunGameSession(const char* script_name, int mode) {
  // 1. to 3. The script, its branch table and the start script; errors here are thrown on as
  //          they are.
  GuiScript script;
  CurrentScriptScope current(&script);
  {
    uint32_t size = 0;
    ScriptText branches(LoadScriptText("iv.txt", &size));
    script.CompileBranchTable(std::string_view(branches.get(), size), "iv.txt");
  }
  uint32_t text_size = 0;
  ScriptText text(LoadScriptText(script_name, &text_size));
  script.Compile(std::string_view(text.get(), text_size), script_name);

  // 4. A clean start, and what the system data file remembers.
  script.ClearSceneLabels();
  ScriptVariables.Clear();
  ClearSceneRecords();
  Backlog.clear();
  SeenCgPrefixes.clear();
  script.ReadSystemData();

  int result = 0;
  ExceptionHandle kept;
  bool have_kept = false;
  try {
    // 5.
    EnableGameMenuCommand(kMenuBackToTitle, true);
    SkipPrologue = 0;

    // 6. to 9. The title screen, then the story. A slot that cannot be loaded (the player is
    //          told) leads to the title screen, never to a story started at its beginning.
    for (;;) {
      // 6.
      if (mode < 2) {
        const int answer = TitleScreen();
        if (answer <= -1) {
          result = 1;
          break;
        }
        if (answer == 0) {
          result = 0;
          break;
        }
        mode = answer == 1 ? 0 : answer;
      }

      // 7.
      ClearSceneRecords();
      EnableGameMenuCommand(kMenuBackToTitle, true);
      EnableGameMenuCommand(kMenuLoad, true);

      // 8. Where the story starts.
      if (mode >= 2) {
        StartPage = -1;
        if (!ReadSlot(mode - 1)) {
          mode = 1;
          continue;
        }
      } else {
        StartPage = NewGameStartPage(script);
      }

      // 9. The story.
      SceneReplayActive = 0;
      result = script.Run(StartPage);
      if (ValueOfWord("REPR", 0) != 0) SetGlobalFlag(kCompletedFlag);
      break;
    }
  } catch (const ExceptionHandle& e) {
    kept = e;
    have_kept = true;
    result = 0;
  } catch (...) {
    // Anything else that ends the run still gets the end of the run.
    EndOfRun(script);
    throw;
  }

  // 10. and 11.
  EndOfRun(script);
  if (have_kept) throw kept;
  return result;
}
