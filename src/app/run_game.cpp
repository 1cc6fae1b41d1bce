// The game start: mounting the data, the system resources, the brand logo and the loop over
// game sessions.
#include <cstring>
#include <string>

#include "app/app.h"
#include "core/error.h"
#include "core/settings.h"
#include "core/utility.h"
#include "frame/menu_commands.h"
#include "frame/tasks.h"
#include "graphics/dib/dib_image.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "scene/act.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "script/runner/picture.h"
#include "script/runner/sound_statements.h"
#include "script/screens/picture_screens.h"
#include "script/screens/system_data.h"
#include "sound/sound_manager.h"
#include "sound/static_sound.h"

char DataFolderPrefix[16] = "";
Archive* SystemArchive = nullptr;
Archive* SoundArchive = nullptr;
std::vector<std::string> FontNameList;
std::function<int(const char*, int)> SessionRunnerForTest;
std::function<void()> BrandLogoForTest;

namespace {

// The scenario commands greyed at the start of every run, and the settings commands greyed
// while the brand logo shows.
constexpr uint32_t kScenarioCommands[5] = {40003, 40010, 40011, 40013, 40012};
constexpr uint32_t kSettingsCommands[3] = {40027, 40028, 40029};

void GreyScenarioCommands() {
  for (uint32_t id : kScenarioCommands) EnableMenuCommand(id, false);
  DrawMenuBar();
}

}  // namespace

void StopAllChannels() {
  for (int32_t channel = 0; channel < 4; ++channel) StopChannel(channel);
}

void LoadSystemSounds() {
  if (!IsSoundEnabled()) return;
  static const char* const kNames[2] = {"SUBMIT.WAV", "CANCEL.WAV"};
  for (int32_t slot = 0; slot < 2; ++slot) {
    uint32_t size = 0;
    uint8_t* data = LoadArchiveFile(SystemArchive, kNames[slot], &size);  // missing: fatal
    LoadStaticSound(slot, data, size);
    FreeArchiveBuffer(data);
  }
}

int CollectFontName(const FontFamilyInfo& face, std::vector<std::string>* list) {
  if (face.true_type && face.shift_jis && face.fixed_pitch && face.full_name &&
      face.full_name[0] != '@' && list)
    list->push_back(face.full_name);
  return 1;
}

namespace {

// The line the missing-data report names: the same in every build, whatever moves in this file.
constexpr int kMissingDataLine = 93;

// The data lies beside the program ("system.saf" there) or in ../data/.
std::string DataPath(bool here, const char* name) {
  return here ? std::string(name) : "../data/" + std::string(name);
}

// The three data sources; the script and sound data must be there.
void OpenDataSources(bool here) {
  SystemArchive = OpenArchive(DataPath(here, "system.saf").c_str());
  if (FileExists(DataPath(here, "script/data/_start.txt").c_str()) && !UsePackFiles) {
    ScriptArchive = OpenFolderArchive(DataPath(here, "script/data").c_str());
    SoundArchive = OpenFolderArchive(DataPath(here, "script/sound").c_str());
  } else {
    ScriptArchive = OpenArchive(DataPath(here, "script.saf").c_str());
    SoundArchive = OpenArchive(DataPath(here, "sound.saf").c_str());
  }
  // The system archive is checked like the other two: without it nothing later can load.
  if (!SystemArchive || !ScriptArchive || !SoundArchive)
    ThrowError("main", kMissingDataLine, 0, "%s", platform::Sjis("データがありません。"));

  // The game's pictures come from the script data, its sounds from the sound data.
  PictureArchive = ScriptArchive;
  SetGameSoundArchive(SoundArchive);
  SetMenuCommandSetter([](uint32_t id, bool enabled) {
    EnableMenuCommand(id, enabled);
    DrawMenuBar();
  });
}

// The hot-key task and the frame counter in their root slots.
void AttachFrameTasks() {
  ACT* hot_keys = MakeACT(HotKeyTask, nullptr);
  ACT* frame_counter = MakeACT(FrameCounterTask, nullptr);
  AttachACT(kACTSlotHotKeys, hot_keys);
  AttachACT(kACTSlotFrameCounter, frame_counter);
}

// The fixed-pitch Japanese faces for the system settings dialog.
void CollectFontNames() {
  FontNameList.clear();
  for (const std::string& face : platform::Fonts().FixedPitchJapaneseFaces())
    CollectFontName(FontFamilyInfo{face.c_str(), true, true, true}, &FontNameList);
}

// Without any face that can draw Japanese the story would be blank: the player is told which
// font is missing.
void WarnWithoutJapaneseFont() {
  if (platform::Fonts().CoversJapanese(Settings.FontName)) return;
  std::string face(Settings.FontName, strnlen(Settings.FontName, sizeof Settings.FontName));
  platform::MessageBoxRequest box;
  box.text = platform::Sjis("日本語を表示できるフォントが見つかりません。\r\nフォント「") + face +
             platform::Sjis("」(") + platform::Utf8ToCp932(platform::FamilyForFace(face)) +
             platform::Sjis(")をインストールしてください。");
  // Without such a font the lines above come out as blanks or question marks: an ASCII line
  // says the same.
  box.text += "\r\nNo font that can show Japanese text is installed: install the font " +
              platform::FamilyForFace(face) + " (Debian/Ubuntu: fonts-ipafont).";
  box.caption = platform::Sjis("フォント");
  box.owned = true;
  platform::ShowMessageBox(box);
}

void MakeSaveFolder() {
  if (!platform::CreateFolderCp932("save"))
    DebugLog("the folder save cannot be made: saves will fail\n");
}

// The brand logo, with the scenario and settings commands greyed. Ctrl+Z still reaches the
// window then; its ScriptException has no story to end here, so it only ends the logo.
void ShowBrandLogo() {
  GreyScenarioCommands();
  for (uint32_t id : kSettingsCommands) EnableMenuCommand(id, false);
  try {
    if (BrandLogoForTest)
      BrandLogoForTest();
    else
      BrandLogo();
  } catch (const ScriptException& e) {
    DebugLog("ScriptException %d outside a game session\n", e.code);
  }
  for (uint32_t id : kSettingsCommands) EnableMenuCommand(id, true);
}

// The session loop: 0 quit, 1 the title again, i + 2 load list index i.
void RunGameSessions() {
  int code = 0;
  do {
    GreyScenarioCommands();
    if (code == 0)
      DebugLog("Initial Start\n");
    else if (code == 1)
      DebugLog("Reset Start\n");
    else
      DebugLog("Load Start (number=%d)\n", code - 2);
    try {
      code = SessionRunnerForTest ? SessionRunnerForTest("_start.txt", code)
                                  : RunGameSession("_start.txt", code);
    } catch (const ScriptException& e) {
      // A request that no screen took (the title or a screen between runs): start again at
      // the title rather than end the program.
      DebugLog("ScriptException %d outside a game session\n", e.code);
      code = 1;
    }
    StopAllChannels();
  } while (code != 0);
}

// What the game start took up, released after the last session and also after an error.
void ReleaseGameResources() {
  FreeVariableSnapshot();
  StopAllChannels();
  SetGameSoundArchive(nullptr);
  PictureArchive = nullptr;
  delete static_cast<DibImage*>(SystemPicture);
  SystemPicture = nullptr;
  for (Archive** a : {&SystemArchive, &ScriptArchive, &SoundArchive}) {
    if (*a) CloseArchive(*a);
    *a = nullptr;
  }
}

}  // namespace

void RunGame() {
  const ScopeGuard release([] { ReleaseGameResources(); });
  const bool here = FileExists("system.saf") != 0;
  platform::CopyCp932(DataFolderPrefix, sizeof DataFolderPrefix, here ? "./" : "../data/");
  OpenDataSources(here);
  LoadSystemSounds();
  AttachFrameTasks();
  SystemPicture = LoadPicture(SystemArchive, "SYSTEM", 0);
  CollectFontNames();
  WarnWithoutJapaneseFont();
  SetMainVolume(VolumeToDecibels(Settings.MainVolume * 255 / 100));
  MakeSaveFolder();
  SetDefaultSystemData();
  ShowBrandLogo();
  RunGameSessions();
}
