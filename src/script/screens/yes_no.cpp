#include "script/screens/yes_no.h"

#include <cstring>

#include "core/input.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "scene/hover_tracker.h"
#include "scene/layer_nodes.h"
#include "script/runner/text_layer.h"
#include "script/screens/screen_parts.h"

// The interface sheet "SYSTEM", loaded by the game start (null before).
extern void* SystemPicture;

namespace yes_no {

int CentredX(size_t bytes) {
  // A text longer than the line (45 bytes) starts at the left edge and wraps.
  if (bytes >= static_cast<size_t>(kTextWidth / 16)) return 0;
  return (kTextWidth - 16 * static_cast<int>(bytes)) / 2;
}

}  // namespace yes_no

namespace {

using namespace yes_no;

constexpr uint32_t kPanelOpacity = 128;

// The strip of the interface sheet and the text layer above it, removed together.
class Panel {
 public:
  Panel(const RECT& strip, int x, int y, int text_height, int text_x, int text_y) {
    if (auto* sheet = static_cast<DibImage*>(SystemPicture)) {
      DibBlendParams blend = OpacityBlend(kPanelOpacity);
      blend.flags |= dib_flags::kSourceAlpha;  // 0x810
      strip_ = parts_.Sprite(sheet, &strip, x, y, &blend);
    }
    text_ = new TextLayer(kTextWidth, text_height);
    text_->SetPosition(static_cast<float>(text_x), static_cast<float>(text_y));
    text_->SetFont(32, 0, platform::Sjis("ＭＳ 明朝"));
    parts_.Adopt(static_cast<SurfaceSpriteNode*>(text_));
  }

  // Prints at the cursor, drawn at once.
  void Print(int x, int y, const char* text, uint32_t colour) {
    text_->SetCursor(x, y);
    text_->Print(text_, colour, 0, text, nullptr, 0);
  }
  void PrintCentred(const char* text) { Print(CentredX(std::strlen(text)), 0, text, kWordColour); }
  // Clears a word's area to transparent and prints it again in the colour.
  void Reprint(int x, int width, const char* word, uint32_t colour) {
    RECT area{x, kWordsY, x + width, kWordsY + kWordHeight};
    text_->Surface()->FillRect(&area, 0);
    text_->Invalidate(&area);
    Print(x, kWordsY, word, colour);
  }

 private:
  ScreenParts parts_;
  SurfaceLayerNode* strip_ = nullptr;
  TextLayer* text_ = nullptr;
};

struct Word {
  int x, width;
  const char* utf8;
  int result;
};
constexpr Word kWords[2] = {{kYesX, kYesWidth, "はい", 1}, {kNoX, kNoWidth, "いいえ", 0}};

}  // namespace

int AskYesNo(const char* question) {
  Panel panel(RECT{72, 240, 656, 322}, 108, 148, 126, 40, 152);
  panel.PrintCentred(question ? question : "");
  panel.Print(kYesX, kWordsY, platform::Sjis("はい　いいえ"), kWordColour);

  static const RECT kHits[2] = {{kYesLeft, kYesTop, kYesRight, kYesBottom},
                                {kNoLeft, kNoTop, kNoRight, kNoBottom}};
  const int choice = RunButtonLoop(kHits, 2, [&panel](int index, bool hovered) {
    const Word& w = kWords[index];
    panel.Reprint(w.x, w.width, platform::Sjis(w.utf8), hovered ? kHoverColour : kWordColour);
  });
  return kWords[choice].result;
}

void ShowTimedMessage(const char* text, uint32_t ms) {
  Panel panel(RECT{72, 240, 656, 282}, 108, 340, 42, 40, 344);
  panel.PrintCentred(text ? text : "");
  // At least one frame, so that a click pressed and released within the frame that led here
  // is no longer a new press when the timed wait looks at the input.
  do RunWaitFrame();
  while (InputHeld != 0);
  WaitInput(ms, 1);
}
