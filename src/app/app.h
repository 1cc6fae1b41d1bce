// The process: the entry (WinMain), start-up and shutdown (MainWindow::Run, main_run.cpp) and
// the game start with its loop over game sessions (RunGame).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dxdraw/dxdraw.h"
#include "scene/main_screen.h"

class Archive;

// The process entry: 0 when another copy runs or the program ended normally, 1 when start-up
// failed or an error ended the program (shown in a message box unless it was the quit).
int WinMain(void* instance, void* previous_instance, const char* command_line, int show);

// The system's command line (CP932): the program's path first, then the arguments.
void SetSystemCommandLine(const std::string& cp932_command_line);
const char* SystemCommandLine();
// The program's path as the file system spells it (UTF-8, links kept), which the program
// folder is taken from. Cleared by SetSystemCommandLine; without it the folder comes from the
// first word of the system command line.
void SetProgramPathHost(const std::string& utf8_path);
const std::string& ProgramPathHost();

// The program's path from argv[0], made absolute without resolving symbolic links (so that a
// link placed in a game's folder runs that game): a path with a '/' is taken against the
// current directory, a bare name is looked up along PATH. UTF-8.
std::string ProgramPathFromArgv0(const char* argv0, const char* path_variable,
                                 const std::string& current_directory);

// Mounts the data, loads the system resources, shows the brand logo and runs the game sessions;
// throws a kept ExceptionHandle on after its clean-up.
void RunGame();
// When sound is on: "SUBMIT.WAV" and "CANCEL.WAV" of the system archive into static sound
// slots 0 and 1 (a missing entry is fatal).
void LoadSystemSounds();
// Stops the game's sound channels 0, 1, 2 and 3 in that order.
void StopAllChannels();

// One font family as the font enumeration reports it.
struct FontFamilyInfo {
  const char* full_name;  // CP932
  bool true_type;
  bool shift_jis;
  bool fixed_pitch;
};
// Keeps a TrueType Shift-JIS fixed-pitch face whose name does not begin with "@". Returns 1
// (go on enumerating).
int CollectFontName(const FontFamilyInfo& face, std::vector<std::string>* list);

// The singletons of start-up.
extern DisplayDD* TheDisplay;
extern MainScreen* TheMainScreen;
extern char DataFolderPrefix[16];  // "./" or "../data/"
extern Archive* SystemArchive;
extern Archive* ScriptArchive;
extern Archive* SoundArchive;
extern void* SystemPicture;  // the interface sheet "SYSTEM"
extern std::vector<std::string> FontNameList;
// Tests: when set, the session loop calls this instead of RunGameSession.
extern std::function<int(const char*, int)> SessionRunnerForTest;
// Tests: when set, the game start calls this instead of the brand logo screen.
extern std::function<void()> BrandLogoForTest;
