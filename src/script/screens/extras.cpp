/*
 * Draws the extras menu and runs the screen behind each of its buttons, one at a time. A screen
 * puts its sprites in a local ScreenParts and loops on RunButtonLoop, whose returned index picks
 * the next step. The gallery and the replay share TilePage, which needs SetPass before Choose
 * because the open tiles are stored there. All of them share the BGM channel, so whoever changes
 * the music has to see that the title track is started again. Errors and a load during a replay
 * leave as exceptions, and the locals' destructors then put the menu and the music channel in
 * order.
 */
#include "script/screens/extras.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "frame/menu_commands.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "script/screens/screen_parts.h"
#include "script/screens/title_screen.h"
#include "sound/sound_manager.h"

namespace extras {

// A row's position is also its image row in the thumbnail sheet, so reordering rows changes which
// thumbnail a tile shows. The prefix decides only whether the tile opens; the codes carry their
// own prefixes, so C230000 is shown from the C03 tile once C03 has been seen.
const GalleryTile kGalleryTiles[kGalleryTileCount] = {
    {105, 90, "C02", "C020000"},
    {255, 90, "C03", "C030013 C030021 C030023 C230000"},
    {405, 90, "C12", "C120000"},
    {555, 90, "C14",
     "C140011 C140014 C140022 C140023 C141012 C141013 C141021 C141024 C142022 C142024 C143012 "
     "C143014 C143021 C144012 C144013 C144021 C144024"},
    {105, 205, "C07",
     "C070011 C070012 C070013 C070024 C070031 C070044 C070051 C070053 C070061 C070072 C070073 "
     "C070084 C270012 C270013 C270021 C270031 C270034"},
    {255, 205, "C04",
     "C040032 C040037 C040039 C040041 C040058 C040076 C040113 C040115 C04011A C040122 C04012A "
     "C040131 C040142 C040157 C040186 C240001 C240002 C240003 C240004"},
    {405, 205, "C05",
     "C050011 C050014 C050021 C050024 C051012 C051013 C051022 C051023 C051024 C052013 C052021 "
     "C052024 C052031 C052033 C053013 C053014 C053021 C053024"},
    {555, 205, "C15",
     "C150012 C150013 C150021 C150022 C150023 C151010 C151020 C152035 C152044 C152045 C152046"},
    {105, 320, "C06",
     "C060011 C060023 C060032 C060034 C060054 C060072 C060081 C061012 C061022 C061023 C061031 "
     "C061034 C062031 C062071 C062083 C062084 C062093 C0620A4"},
    {255, 320, "C13", "C130011 C130012 C130013 C130021 C130022 C130023 C130031 C130032 C130033"},
    {405, 320, "C10",
     "C100011 C100012 C100013 C100014 C100021 C100022 C100023 C100024 C101011 C101012 C101013 "
     "C101014 C101021 C101022 C101023 C101024 C101033 C101041"},
    {555, 320, "C01", "C010011 C010012 C010013 C010021 C010022 C010023"},
    {105, 435, "C16", "C160001 C160002"},
    {255, 435, "C09",
     "C091013 C091021 C091023 C092011 C092013 C092021 C093011 C093012 C093013 C093021 C093022 "
     "C093023"},
    {405, 435, "C08", "C080000 C080111 C080112 C080123 C080240 C080250 C080260"},
    {555, 435, "C11", "C110011 C110012 C110013 C110021 C110022 C110023"},
};

// Here too the position in the table selects the thumbnail, and the label is both the key that
// opens the tile and the place where the script starts.
const ReplayTile kReplayTiles[kReplayTileCount] = {
    {105, 150, "C010"}, {255, 150, "C020"}, {405, 150, "C030"}, {555, 150, "C040"},
    {105, 265, "C050"}, {255, 265, "C060"}, {405, 265, "C070"}, {555, 265, "C080"},
    {105, 380, "C090"}, {255, 380, "C100"},
};

// Rows are 112 apart and 105 high. Tile 2 hovered gives left 144 and top 224, so (144, 224, 284,
// 329). With 16 gallery tiles the rows end at 16 * 112 = 1792, where that sheet's locked image
// begins.
RECT TileImage(int k, bool hovered) {
  const int left = hovered ? 144 : 0;
  return RECT{left, 112 * k, left + 140, 112 * k + 105};
}

RECT LockedTileImage(int row) {
  return RECT{0, row, 140, row + 105};
}

// It lies in the same row as the locked image, in the column that hovered images use, so one row
// number serves both.
RECT UnnamedTileImage(int row) {
  return RECT{144, row, 284, row + 105};
}

// The images stand 64 apart and are 60 high: item 1 is (0, 672, 600, 732). Item 4, the back
// button, breaks the pattern and has its own 48 x 48 image.
RECT MusicItemImage(int i) {
  if (i == 4) return RECT{608, 608, 656, 656};
  return RECT{0, 608 + 64 * i, 600, 668 + 64 * i};
}

// Places are 105 apart and keep the 600 x 60 size of the images: item 1 is (100, 225, 700, 285).
// The back button shares the place it has on the tile pages.
RECT MusicItemPlace(int i) {
  if (i == 4) return kBackHit;
  return RECT{100, 120 + 105 * i, 700, 180 + 105 * i};
}

}  // namespace extras

namespace {

using namespace extras;

constexpr int kExtrasColumn = 512;
constexpr int kGalleryLockedRow = 1792;
constexpr int kReplayLockedRow = 1232;

// The end of the string counts as a separator, so the last code is stored before the loop stops.
// Empty words are dropped: doubled blanks add nothing, and an empty string gives an empty list.
std::vector<std::string> SplitCodes(const char* codes) {
  std::vector<std::string> out;
  std::string word;
  for (const char* p = codes;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return out;
}

void StartTitleMusic() {
  PlayBgmOrVoice(kBgmChannel, "BGM01", 0);
}

// A page of tiles with a back button: the gallery and the scene replay.
class TilePage {
 public:
  // The tile sprites start without a picture and get one in SetPass. The order of hits_ fixes the
  // button numbers: 0 is the back button and tile k is k + 1, which is why the callbacks below
  // subtract one.
  TilePage(int count, const int* xs, const int* ys, DibImage* back_sheet, ScreenParts& parts)
      : count_(count) {
    background_ = parts.Sprite(nullptr, nullptr, 0, 0);
    for (int k = 0; k < count_; ++k) tiles_.push_back(parts.Sprite(nullptr, nullptr, xs[k], ys[k]));
    back_ = parts.Sprite(back_sheet, &kBackImage, kBackHit.left, kBackHit.top);
    hits_.push_back(kBackHit);
    for (int k = 0; k < count_; ++k) hits_.push_back(RECT{xs[k], ys[k], xs[k] + 140, ys[k] + 105});
  }

  // The pictures of a pass and which tiles are open (named: has a prefix or label).
  void SetPass(DibImage* page, DibImage* thumbs, const std::vector<bool>& unlocked,
               const std::vector<bool>& named, int locked_row) {
    // Kept as a member because the hover and enable callbacks of Choose read it; before the first
    // SetPass it is empty and must not be indexed.
    unlocked_ = unlocked;
    background_->SetSurface(page, nullptr);
    const RECT back = kBackImage;
    back_->SetRect(&back);
    for (int k = 0; k < count_; ++k) {
      // A missing name is tested first, so such a tile gets the unnamed image whatever its
      // unlocked entry says. Every tile starts in its plain state, which also clears a hover image
      // left from the pass before.
      const RECT image = !named[k]      ? UnnamedTileImage(locked_row)
                         : unlocked_[k] ? TileImage(k, false)
                                        : LockedTileImage(locked_row);
      tiles_[k]->SetSurface(thumbs, &image);
    }
  }

  // The hover loop: 0 back (the back button or a right click), k + 1 an open tile chosen.
  int Choose() {
    // The last argument is the number a right click returns, here the back button. Locked tiles
    // are shut out twice: the second callback keeps them from being chosen, and the first leaves
    // their locked image alone when the mouse is over them. Choosing tile 3 returns 4.
    return RunButtonLoop(
        hits_.data(), static_cast<int>(hits_.size()),
        [this](int i, bool hovered) {
          if (i == 0) {
            const RECT image = hovered ? kBackHoverImage : kBackImage;
            back_->SetRect(&image);
          } else if (unlocked_[i - 1]) {
            const RECT image = TileImage(i - 1, hovered);
            tiles_[i - 1]->SetRect(&image);
          }
        },
        [this](int i) { return i == 0 || unlocked_[i - 1]; }, 0);
  }

  // Hides or shows the page as a whole, keeping the sprites and their pictures, so that a CG or a
  // replayed scene can have the window in between.
  void Show(bool shown) {
    auto set = [shown](SurfaceLayerNode* n) { shown ? n->Show() : n->Hide(); };
    set(back_);
    for (SurfaceLayerNode* t : tiles_) set(t);
    set(background_);
  }

 private:
  int count_;
  SurfaceLayerNode* background_ = nullptr;
  std::vector<SurfaceLayerNode*> tiles_;
  SurfaceLayerNode* back_ = nullptr;
  std::vector<RECT> hits_;
  std::vector<bool> unlocked_;
};

// The script error of the replay, reported and raised like a runtime error of the run (the
// title is outside the run loop that would otherwise turn it into the fatal error record).
[[noreturn]] void ThrowReplayError(const GuiScript& script, int32_t line, const char* text) {
  const char* file = script.FileName() ? script.FileName() : "";
  DebugLog("%s(%d): Runtime Error: %s\n", file, line, text);
  ExceptionHandle handle;
  handle.SetSource(file, line);
  throw handle.Format(handle, 0, nullptr, "%s", text);
}

// The page break in front of a replay label.
ScriptState* FindReplayLabel(GuiScript& script, const char* label) {
  ScriptState* found = nullptr;
  try {
    found = script.FindLabel(label);
  } catch (const TextScript::ScriptError2& e) {
    ThrowReplayError(script, e.line, e.text);
  }
  if (!found) {
    char text[256];
    platform::FormatCp932(text, sizeof text, platform::Sjis(kMissingLabelUtf8), label);
    ThrowReplayError(script, 0, text);
  }
  return found;
}

// The menu while a scene is replayed: back-to-title relabelled "再生メニューに戻る(&X)" and
// enabled, load enabled. Afterwards the item has its own text again and load is greyed again,
// as it is everywhere else on the title.
class ReplayMenuScope {
 public:
  // The initializer runs before the body, so kept_text_ holds the item's text from before the
  // renaming.
  ReplayMenuScope() : kept_text_(MenuCommandText(kMenuBackToTitle)) {
    EnableGameMenuCommand(kMenuBackToTitle, true);
    EnableGameMenuCommand(kMenuLoad, true);
    RenameMenuCommand(kMenuBackToTitle, platform::Sjis("再生メニューに戻る(&X)"));
    DrawMenuBar();
    SceneReplayActive = 1;
    ClearSceneRecords();  // black background, no character, no music, no effects
  }
  // Being a destructor, it also runs when the script run throws, so the replay flag and the
  // borrowed menu text do not outlive the replay.
  ~ReplayMenuScope() {
    SceneReplayActive = 0;
    RenameMenuCommand(kMenuBackToTitle, kept_text_.c_str());
    DrawMenuBar();
    EnableGameMenuCommand(kMenuLoad, false);
  }

 private:
  std::string kept_text_;
};

}  // namespace

// Button 0 opens the gallery, 1 the replay, 2 the music mode, and 3 or a right click ends the
// loop. If a screen throws, the buttons are not shown again; they go with parts.
void ExtrasMenu(DibImage* title_sheet, SurfaceLayerNode* title_background) {
  ScreenParts parts;
  SurfaceLayerNode* buttons[4];
  RECT hits[4];
  for (int i = 0; i < 4; ++i) {
    hits[i] = title_sheet::MenuButtonHit(i);
    const RECT image = title_sheet::MenuButtonImage(kExtrasColumn, i, false);
    buttons[i] = parts.Sprite(title_sheet, &image, hits[i].left, hits[i].top);
  }
  auto images = [&buttons](int i, bool hovered) {
    const RECT image = title_sheet::MenuButtonImage(kExtrasColumn, i, hovered);
    buttons[i]->SetRect(&image);
  };
  // The background is optional and may be null. It is hidden for the gallery and the replay but
  // stays up under the music mode, which is why it has its own switch.
  auto show = [&](bool shown, bool background) {
    for (SurfaceLayerNode* b : buttons) shown ? b->Show() : b->Hide();
    if (background && title_background) shown ? title_background->Show() : title_background->Hide();
  };
  for (;;) {
    // Clears the hover image of the button that was chosen last, before the menu is used again.
    for (int i = 0; i < 4; ++i) images(i, false);
    const int choice = RunButtonLoop(hits, 4, images, {}, 3);
    if (choice == 3) break;
    if (choice == 0) {
      show(false, true);
      CgGalleryScreen();
      // The gallery plays its own track, so the title music has to be restarted here. The replay
      // branch has no such call because SceneReplayScreen starts the title music at the top of
      // each pass.
      StartTitleMusic();
    } else if (choice == 1) {
      show(false, true);
      SceneReplayScreen();
    } else {
      show(false, false);
      // The music mode opens in silence until a track is picked.
      StopChannel(kBgmChannel);
      MusicModeScreen();
      StartTitleMusic();
    }
    show(true, true);
  }
}

int ShowGalleryPicture(const char* code) {
  // The code is indexed up to position 6 below, so the length has to be checked before anything is
  // read.
  if (!code || std::strlen(code) < 7) {
    ThrowError("script\\scr_gui", __LINE__, 0, "Script Error: file not found '%s'.",
               code ? code : "");
  }
  ScreenParts parts;
  auto* sprite = new SurfaceSpriteNode(800, 600);
  parts.Adopt(sprite);
  sprite->Hide();
  DibImage* image = sprite->Image();
  const DibBlendParams alpha = SourceAlphaBlend();
  const std::string prefix(code, 3);
  // Each layer is blended with its own alpha over what is already in the image, so the order of
  // the calls matters. The loaded picture is freed as soon as it has been drawn.
  auto draw = [&](const std::string& name) {
    std::unique_ptr<DibImage> picture(LoadPicture(PictureArchive, name.c_str(), 0));
    image->BlitAt(0, 0, picture.get(), nullptr, &alpha);
  };
  draw(prefix + "0000");
  // Each character other than '0' adds a layer with that character alone in its place. C142022
  // draws the base C140000, then C142000, C140020 and C140002; its second character is '0' and is
  // skipped.
  for (int pos = 0; pos < 4; ++pos) {
    const char c = code[3 + pos];
    if (c == '0') continue;
    std::string layer = prefix + "0000";
    layer[3 + pos] = c;
    draw(layer);
  }
  // The layers were drawn straight into the sprite's image, so the sprite has to be told that it
  // changed. It stays hidden until then, and no half-composed picture appears.
  sprite->Invalidate(nullptr);
  sprite->Show();
  for (;;) {
    // A frame runs before the buttons are tested. The left button is tested first, so it wins when
    // both are pressed in the same frame.
    RunWaitFrame();
    if (InputPressed & kInputLeftButton) return 1;
    if (InputPressed & kInputRightButton) return 0;
  }
}

void CgGalleryScreen() {
  PlayBgmOrVoice(kBgmChannel, "BGM02", 0);
  ScreenParts parts;
  // The back button has its own load of the sheet, because the page pictures below are freed as
  // passes go by while this sprite keeps its surface for the whole screen.
  DibImage* back_sheet = parts.Load("title/cg_p1");
  int xs[kGalleryTileCount], ys[kGalleryTileCount];
  std::vector<bool> named(kGalleryTileCount);
  for (int k = 0; k < kGalleryTileCount; ++k) {
    xs[k] = kGalleryTiles[k].x;
    ys[k] = kGalleryTiles[k].y;
    named[k] = kGalleryTiles[k].prefix[0] != '\0';
  }
  TilePage page(kGalleryTileCount, xs, ys, back_sheet, parts);
  DibImage* page_picture = nullptr;
  DibImage* thumbs = nullptr;
  const int page_number = 1;  // the gallery has one page
  for (;;) {
    char name[32];
    std::snprintf(name, sizeof name, "title/cg_p%d", page_number);
    DibImage* new_page = parts.Load(name);
    std::snprintf(name, sizeof name, "title/cg_thumb%d", page_number);
    DibImage* new_thumbs = parts.Load(name);
    // Worked out anew on each pass. A tile without a prefix stays closed without being looked up.
    std::vector<bool> unlocked(kGalleryTileCount);
    for (int k = 0; k < kGalleryTileCount; ++k)
      unlocked[k] = named[k] && IsCgPrefixSeen(kGalleryTiles[k].prefix);
    page.SetPass(new_page, new_thumbs, unlocked, named, kGalleryLockedRow);
    // The old pictures may go only after SetPass has moved the sprites to the new ones; freed
    // earlier, the sprites would still point at them. On the first pass both are null.
    parts.Free(page_picture);
    parts.Free(thumbs);
    page_picture = new_page;
    thumbs = new_thumbs;

    const int choice = page.Choose();
    if (choice == 0) break;
    page.Show(false);
    const std::vector<std::string> codes = SplitCodes(kGalleryTiles[choice - 1].codes);
    // A left click goes on to the next code and wraps after the last, so a tile with two codes
    // shows 0, 1, 0 and so on until a right click. An empty list skips the loop, which also keeps
    // the modulo from dividing by zero.
    for (size_t n = 0; !codes.empty(); n = (n + 1) % codes.size())
      if (!ShowGalleryPicture(codes[n].c_str())) break;
    page.Show(true);
  }
}

void SceneReplayScreen() {
  ScreenParts parts;
  // Loaded once for all passes, so this picture can serve as both the page and the back button's
  // sheet.
  DibImage* page_picture = parts.Load("title/s_p1");
  DibImage* thumbs = parts.Load("title/s_thumb1");
  int xs[kReplayTileCount], ys[kReplayTileCount];
  std::vector<bool> named(kReplayTileCount);
  for (int k = 0; k < kReplayTileCount; ++k) {
    xs[k] = kReplayTiles[k].x;
    ys[k] = kReplayTiles[k].y;
    named[k] = kReplayTiles[k].label[0] != '\0';
  }
  TilePage page(kReplayTileCount, xs, ys, page_picture, parts);
  for (;;) {
    // Inside the loop because a replay clears the scene's music, and the tile page should have the
    // title track again afterwards.
    StartTitleMusic();
    GuiScript* script = CurrentGuiScript;
    std::vector<bool> unlocked(kReplayTileCount);
    for (int k = 0; k < kReplayTileCount; ++k) {
      // Without a running script every tile stays locked. Choose can then return only 0, and the
      // script pointer is not used further down.
      if (!named[k] || !script) continue;
      for (const std::string& label : script->scene_labels)
        if (platform::CompareNoCaseCp932(label, kReplayTiles[k].label) == 0) unlocked[k] = true;
    }
    page.SetPass(page_picture, thumbs, unlocked, named, kReplayLockedRow);

    const int choice = page.Choose();
    if (choice == 0) break;
    page.Show(false);
    // Looked up before the menu is changed, so a missing label raises its error with the title's
    // menu still as it was.
    ScriptState* start = FindReplayLabel(*script, kReplayTiles[choice - 1].label);
    int result;
    {
      // The inner block ends the scope right after the run, so the menu is restored before the
      // result is looked at and before anything is thrown.
      ReplayMenuScope menu;
      result = script->Run(start->page);
    }
    // A load chosen from the menu during the replay: the title answers it.
    if (result >= 2) throw ScriptException{1};
    page.Show(true);
  }
}

void MusicModeScreen() {
  // Declared before parts and therefore destroyed after it, on a normal exit as well as on an
  // exception. It stops the track and wipes the channel's stored name.
  struct StopMusic {
    ~StopMusic() {
      StopChannel(kBgmChannel);
      std::memset(SoundChannels[kBgmChannel].name, 0, sizeof SoundChannels[kBgmChannel].name);
    }
  } stop_music;
  ScreenParts parts;
  DibImage* picture = parts.Load("title/bgm_mode");
  const RECT whole{0, 0, 800, 600};
  // The top 800 x 600 of the picture is the background; the item images are cut from the area
  // below it.
  parts.Sprite(picture, &whole, 0, 0);
  SurfaceLayerNode* items[kMusicItemCount];
  RECT hits[kMusicItemCount];
  for (int i = 0; i < kMusicItemCount; ++i) {
    const RECT image = MusicItemImage(i);
    hits[i] = MusicItemPlace(i);
    items[i] = parts.Sprite(picture, &image, hits[i].left, hits[i].top);
    // The items are only highlights over the background, which is why they start hidden and the
    // hover callback shows or hides them instead of changing their image.
    items[i]->Hide();
  }
  for (;;) {
    const int choice = RunButtonLoop(
        hits, kMusicItemCount,
        [&items](int i, bool hovered) { hovered ? items[i]->Show() : items[i]->Hide(); }, {}, 4);
    if (choice == 4) break;
    char name[16];
    // Choice 0 gives BGM01 and choice 3 gives BGM04. The loop then goes on, so the track plays
    // while another can be picked.
    std::snprintf(name, sizeof name, "BGM%02d", choice + 1);
    PlayBgmOrVoice(kBgmChannel, name, 0);
  }
}
