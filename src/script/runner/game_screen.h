// The game screen that GuiScript::Run builds around each run (the layers, the picture and its
// back surface, the overlay surfaces, the message window), the scene restored from the five
// scene records, and the rules that the waiting statements share: the menu commands they
// enable while they wait and the debug window's jump.
#pragma once

#include <cstdint>

class GuiStatement;
class ScriptState;
struct SettingsBlock;

// --- Menu commands -----------------------------------------------------------------------------
constexpr uint32_t kMenuBackToTitle = 40003;  // "タイトルに戻る(&X)"
constexpr uint32_t kMenuSave = 40010;         // "セーブする(&S)"
constexpr uint32_t kMenuLoad = 40011;         // "ロードする(&L)"
constexpr uint32_t kMenuVariables = 40013;    // "変数表示"

// How the game runner greys and enables the main window's menu commands. Start-up installs
// the menu's own function; without one the requests are dropped. Returns the previous one.
using MenuCommandSetter = void (*)(uint32_t id, bool enabled);
MenuCommandSetter SetMenuCommandSetter(MenuCommandSetter setter);
void EnableGameMenuCommand(uint32_t id, bool enabled);

// The menu rule of the waiting statements (page break, SEL, SSL): on entry the variable view
// and, outside the scene replay, the save command are enabled; when the wait is over both
// are greyed again.
void EnableWaitMenuCommands();
void GreyWaitMenuCommands();

// The debug jump, run at the end of a page break, SEL or SSL: with a debug switch given and
// a jump requested by the debug window, the request is cleared, the screen is cleared to
// black and the page break in front of the jump label is returned. A label that does not
// exist (or has no page break in front of it) is reported in the debug output and the story
// goes on with `next`. Without a jump: `next`.
ScriptState* TakeDebugJump(GuiStatement* statement, ScriptState* next);

// Tints the message window's frame from the settings: the panel of the interface sheet in the
// background colour, at the background alpha. Nothing happens outside a run.
void ApplyTextBackground(const SettingsBlock& settings);

// --- The game screen (used by GuiScript::Run) --------------------------------------------------
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Hangs the game root, its 24 layers and the overlay group under the window root, makes the
// picture, the back surface, the black and white surfaces and the message window.
void BuildGameScreen();
// Restores what the five scene records describe: the BGM, looping effects, the background
// and the left character (a composed picture waits for the first message).
void RestoreSceneFromRecords();
// Removes and frees everything BuildGameScreen made (whatever of it exists) and stops the four
// game channels.
void DestroyGameScreen();
