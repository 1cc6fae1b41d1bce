// The demo's pictures: "星見坂の夜" (a night on Hoshimi slope). Backgrounds and CGs are
// 800 x 600 and opaque; CG layers and character bodies and faces are transparent where
// nothing is drawn. Most are PNG; a few are GDT blobs and TIFF files so that every picture
// format of the engine is played.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "demogen.h"
#include "draw.h"
#include "writers.h"

namespace demogen {

namespace {

constexpr int kW = 800;
constexpr int kH = 600;

const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kNight0 = Argb(255, 6, 10, 34);
const uint32_t kNight1 = Argb(255, 28, 44, 96);
const uint32_t kInk = Argb(255, 12, 14, 26);

enum class Format { kPng, kGdt, kTiff };

struct Output {
  std::string dir;
  bool ok = true;
  void Save(const std::string& name, const DibImage& image, Format format = Format::kPng) {
    switch (format) {
      case Format::kPng:
        ok &= WritePng(dir + "/" + name + ".png", image);
        break;
      case Format::kGdt: {
        size_t slash = name.rfind('/');
        ok &= WriteGdt(dir + "/" + name + ".gdt",
                       slash == std::string::npos ? name : name.substr(slash + 1), image);
        break;
      }
      case Format::kTiff:
        ok &= WriteTiff(dir + "/" + name + ".tif", image);
        break;
    }
  }
};

// --- scenery --------------------------------------------------------------------------------

void NightSky(DibImage* img, int horizon, uint32_t top, uint32_t bottom, int stars, unsigned seed) {
  VerticalGradient(img, 0, horizon, top, bottom);
  Stars(img, 0, 0, img->Width(), horizon - 20, stars, seed);
}

// The old observatory: a drum with a dome and a slit; `lit` lights its window.
void Observatory(DibImage* img, double x, double y, double s, uint32_t colour, bool lit) {
  Box(img, static_cast<int>(x - 60 * s), static_cast<int>(y), static_cast<int>(120 * s),
      static_cast<int>(70 * s), colour);
  Ellipse(img, x, y + 2, 58 * s, 52 * s, colour);
  Line(img, x - 10 * s, y - 48 * s, x + 8 * s, y - 20 * s, 7 * s, Mix(colour, kWhite, 0.15));
  if (lit) {
    Glow(img, x + 30 * s, y + 30 * s, 30 * s, Argb(180, 255, 210, 120));
    Box(img, static_cast<int>(x + 24 * s), static_cast<int>(y + 22 * s), static_cast<int>(12 * s),
        static_cast<int>(16 * s), Argb(255, 255, 226, 150));
  }
}

void Hill(DibImage* img, double cx, double top, double rx, uint32_t colour) {
  Ellipse(img, cx, top + 400, rx, 400, colour);
}

void Grass(DibImage* img, int y0, int y1, uint32_t colour, unsigned seed) {
  unsigned s = seed;
  for (int x = 0; x < img->Width(); x += 3) {
    s = s * 1103515245u + 12345u;
    int h = 10 + static_cast<int>((s >> 16) % 26);
    int y = y0 + static_cast<int>((s >> 8) % std::max(1, y1 - y0));
    Line(img, x, y, x + static_cast<int>((s >> 4) % 9) - 4, y - h, 1.6, colour);
  }
}

Image SlopeAtDusk() {  // B010000
  Image img = NewImage(kW, kH, kInk);
  VerticalGradient(img.get(), 0, 420, Argb(255, 24, 28, 80), Argb(255, 236, 140, 90));
  Stars(img.get(), 0, 0, kW, 160, 40, 1);
  Disc(img.get(), 130, 110, 18, Argb(255, 255, 246, 220));
  Hill(img.get(), 560, 300, 420, Argb(255, 40, 30, 52));
  Observatory(img.get(), 560, 262, 0.8, Argb(255, 30, 22, 40), true);
  Hill(img.get(), 120, 420, 520, Argb(255, 26, 20, 36));
  // The road up the slope and its lamps.
  Line(img.get(), 330, 600, 520, 340, 60, Argb(255, 70, 58, 76));
  Line(img.get(), 330, 600, 520, 340, 3, Argb(160, 200, 180, 170));
  for (int i = 0; i < 3; ++i) {
    double x = 280 + i * 80, y = 560 - i * 95;
    Line(img.get(), x, y, x, y - 90 + i * 20, 4, Argb(255, 20, 16, 24));
    Glow(img.get(), x, y - 92 + i * 20, 26, Argb(200, 255, 220, 140));
  }
  return img;
}

Image GateAtNight() {  // H010000
  Image img = NewImage(kW, kH, kInk);
  NightSky(img.get(), 420, kNight0, kNight1, 160, 2);
  Box(img.get(), 0, 250, kW, 350, Argb(255, 48, 44, 58));
  for (int x = 0; x < kW; x += 50) Box(img.get(), x, 250, 2, 350, Argb(255, 38, 34, 46));
  Ellipse(img.get(), 400, 250, 260, 200, Argb(255, 54, 50, 66));
  Box(img.get(), 320, 300, 160, 300, Argb(255, 30, 24, 24));
  Box(img.get(), 330, 310, 68, 290, Argb(255, 76, 54, 40));
  Box(img.get(), 402, 310, 68, 290, Argb(255, 70, 50, 38));
  Disc(img.get(), 390, 460, 5, Argb(255, 210, 180, 90));
  Glow(img.get(), 250, 300, 70, Argb(160, 255, 200, 120));
  Disc(img.get(), 250, 300, 10, Argb(255, 255, 235, 180));
  Box(img.get(), 0, 560, kW, 40, Argb(255, 36, 32, 40));
  return img;
}

Image Corridor() {  // H020000
  Image img = NewImage(kW, kH, Argb(255, 22, 18, 20));
  // Walls, floor and ceiling all running toward one vanishing point, (400, 280).
  for (int y = 0; y < kH; ++y) {
    double t = std::fabs(y - 280.0) / 320.0;
    img->FillBox(0, y, kW, 1, Mix(Argb(255, 34, 28, 30), Argb(255, 70, 56, 48), t));
  }
  for (int i = 0; i < 9; ++i) {
    double x = -200 + i * 150;
    Line(img.get(), x, 600, 400, 280, 2, Argb(255, 40, 30, 28));
  }
  Box(img.get(), 330, 220, 140, 120, Argb(255, 12, 10, 16));
  Box(img.get(), 560, 120, 150, 210, Argb(255, 50, 70, 120));
  Stars(img.get(), 560, 120, 150, 210, 20, 3);
  Frame(img.get(), 560, 120, 150, 210, 8, Argb(255, 58, 40, 30));
  Box(img.get(), 631, 120, 8, 210, Argb(255, 58, 40, 30));
  // Moonlight on the floor.
  for (int k = 0; k < 40; ++k) {
    Line(img.get(), 600 - k * 2, 430 + k * 3, 700 - k * 1.0, 430 + k * 3, 3,
         Argb(18, 170, 190, 255));
  }
  return img;
}

Image Riverbank() {  // H030000
  Image img = NewImage(kW, kH, kInk);
  NightSky(img.get(), 330, kNight0, Argb(255, 36, 52, 100), 220, 4);
  Hill(img.get(), 650, 300, 300, Argb(255, 20, 24, 40));
  Observatory(img.get(), 650, 268, 0.35, Argb(255, 16, 18, 30), true);
  VerticalGradient(img.get(), 330, 460, Argb(255, 30, 48, 92), Argb(255, 12, 20, 44));
  Stars(img.get(), 0, 340, kW, 110, 60, 5);
  for (int k = 0; k < 14; ++k)
    Line(img.get(), 40 + k * 55, 360 + (k % 4) * 22, 80 + k * 55, 360 + (k % 4) * 22, 2,
         Argb(90, 200, 220, 255));
  Box(img.get(), 0, 460, kW, 140, Argb(255, 18, 34, 26));
  Grass(img.get(), 470, 600, Argb(255, 30, 60, 40), 6);
  return img;
}

Image Rooftop() {  // C010000
  Image img = NewImage(kW, kH, kInk);
  NightSky(img.get(), 600, Argb(255, 4, 6, 24), Argb(255, 30, 50, 110), 380, 7);
  // A faint band of the Milky Way.
  for (int k = 0; k < 30; ++k)
    Glow(img.get(), 80 + k * 25, 60 + k * 12, 60, Argb(16, 200, 210, 255));
  Stars(img.get(), 60, 40, 700, 380, 140, 8);
  // The rusty railing and the roof.
  Box(img.get(), 0, 500, kW, 100, Argb(255, 30, 30, 38));
  Box(img.get(), 0, 440, kW, 8, Argb(255, 110, 70, 50));
  for (int x = 10; x < kW; x += 40) Box(img.get(), x, 440, 5, 60, Argb(255, 96, 60, 44));
  // Two figures from behind: Akari points at the sky.
  Ellipse(img.get(), 300, 420, 26, 30, kInk);
  Ellipse(img.get(), 300, 500, 46, 70, kInk);
  Line(img.get(), 320, 470, 380, 380, 12, kInk);
  Ellipse(img.get(), 470, 410, 28, 32, kInk);
  Ellipse(img.get(), 470, 500, 52, 80, kInk);
  return img;
}

Image ShootingStarLayer(int count, unsigned seed) {  // C01A000, C010B00
  Image img = NewImage(kW, kH, 0);
  unsigned s = seed;
  for (int k = 0; k < count; ++k) {
    s = s * 1103515245u + 12345u;
    double x = 150 + (s >> 8) % 500, y = 40 + (s >> 4) % 200;
    ShootingStar(img.get(), x - 180, y - 70, x, y, Argb(230, 210, 230, 255));
  }
  return img;
}

Image RiverStars() {  // C020000
  Image img = Riverbank();
  VerticalGradient(img.get(), 420, 600, Argb(255, 16, 36, 30), Argb(255, 10, 22, 20));
  Grass(img.get(), 430, 600, Argb(255, 34, 70, 46), 9);
  // Two figures lying in the grass, looking up.
  Ellipse(img.get(), 260, 520, 90, 22, Argb(255, 40, 44, 80));
  Disc(img.get(), 170, 512, 18, Argb(255, 60, 40, 30));
  Ellipse(img.get(), 520, 530, 96, 22, Argb(255, 30, 36, 54));
  Disc(img.get(), 620, 522, 18, Argb(255, 30, 22, 20));
  return img;
}

Image ObservatoryLightOut() {  // C020A00: the window of the far observatory goes dark
  Image img = NewImage(kW, kH, 0);
  double x = 650, y = 268, s = 0.35;
  Box(img.get(), static_cast<int>(x + 10 * s), static_cast<int>(y + 6 * s),
      static_cast<int>(48 * s), static_cast<int>(48 * s), Argb(255, 16, 18, 30));
  Box(img.get(), static_cast<int>(x - 60 * s), static_cast<int>(y + 70 * s - 2),
      static_cast<int>(120 * s), 6, Argb(255, 18, 24, 40));
  return img;
}

// H040000: the morning after the normal ending. The sky is pale, but the slope under the
// message window stays dark, so that the window's white text keeps its contrast.
Image Dawn() {
  Image img = NewImage(kW, kH, kInk);
  VerticalGradient(img.get(), 0, 380, Argb(255, 120, 140, 200), Argb(255, 240, 196, 170));
  Hill(img.get(), 560, 300, 420, Argb(255, 52, 44, 66));
  Observatory(img.get(), 560, 268, 0.6, Argb(255, 36, 30, 48), false);
  VerticalGradient(img.get(), 380, kH, Argb(255, 48, 40, 60), Argb(255, 22, 20, 32));
  Grass(img.get(), 430, 600, Argb(255, 40, 52, 48), 12);
  return img;
}

Image Promise() {  // C030000
  Image img = NewImage(kW, kH, kInk);
  VerticalGradient(img.get(), 0, 460, Argb(255, 20, 18, 70), Argb(255, 210, 120, 150));
  Stars(img.get(), 0, 0, kW, 240, 120, 10);
  Hill(img.get(), 400, 430, 700, Argb(255, 34, 24, 44));
  // Two silhouettes hand in hand on the slope.
  Ellipse(img.get(), 360, 380, 18, 21, kInk);
  Ellipse(img.get(), 360, 440, 30, 48, kInk);
  Ellipse(img.get(), 440, 372, 20, 23, kInk);
  Ellipse(img.get(), 440, 440, 34, 56, kInk);
  Line(img.get(), 384, 440, 414, 440, 8, kInk);
  ShootingStar(img.get(), 520, 80, 680, 150, Argb(220, 255, 240, 220));
  return img;
}

// Overlays used by the CG gallery's picture codes.
Image Constellation(unsigned seed) {
  Image img = NewImage(kW, kH, 0);
  unsigned s = seed;
  double px = 0, py = 0;
  for (int k = 0; k < 6; ++k) {
    s = s * 1103515245u + 12345u;
    double x = 120 + (s >> 8) % 560, y = 60 + (s >> 4) % 300;
    if (k) Line(img.get(), px, py, x, y, 1.5, Argb(140, 180, 200, 255));
    Glow(img.get(), x, y, 10, Argb(220, 255, 255, 255));
    px = x;
    py = y;
  }
  return img;
}

Image Moon(double phase) {
  Image img = NewImage(kW, kH, 0);
  Glow(img.get(), 640, 120, 90, Argb(120, 255, 250, 220));
  Disc(img.get(), 640, 120, 40, Argb(255, 255, 248, 220));
  Disc(img.get(), 640 + 40 * phase, 110, 38, Argb(255, 10, 14, 40));
  return img;
}

Image Petals() {
  Image img = NewImage(kW, kH, 0);
  unsigned s = 99;
  for (int k = 0; k < 60; ++k) {
    s = s * 1103515245u + 12345u;
    Ellipse(img.get(), (s >> 8) % kW, (s >> 4) % kH, 5, 3, Argb(200, 255, 190, 210));
  }
  return img;
}

// --- characters -----------------------------------------------------------------------------

const uint32_t kSkin = Argb(255, 250, 222, 204);
const uint32_t kHair = Argb(255, 70, 42, 30);

// 灯 (Akari): body with hair and a plain face; the faces add eyes and mouth.
Image AkariBody() {  // A000100
  Image img = NewImage(380, kH, 0);
  const double cx = 190;
  Ellipse(img.get(), cx, 230, 122, 190, kHair);  // long hair behind
  Box(img.get(), static_cast<int>(cx - 22), 280, 44, 50, kSkin);
  RoundBox(img.get(), 70, 320, 240, 300, 70, Argb(255, 44, 58, 104));  // cardigan
  Line(img.get(), cx - 40, 322, cx, 392, 10, kWhite);
  Line(img.get(), cx + 40, 322, cx, 392, 10, kWhite);
  Ellipse(img.get(), cx, 392, 16, 10, Argb(255, 200, 40, 60));        // ribbon
  Line(img.get(), 100, 420, 140, 560, 34, Argb(255, 40, 52, 96));     // arm
  RoundBox(img.get(), 118, 540, 60, 26, 8, Argb(255, 220, 200, 60));  // the torch
  Ellipse(img.get(), cx, 200, 84, 100, kSkin);                        // face
  Ellipse(img.get(), cx, 128, 94, 56, kHair);                         // bangs
  for (int k = -3; k <= 3; ++k) Line(img.get(), cx + k * 22, 140, cx + k * 26, 178, 16, kHair);
  Ellipse(img.get(), cx - 88, 240, 18, 70, kHair);
  Ellipse(img.get(), cx + 88, 240, 18, 70, kHair);
  return img;
}

void Arc(DibImage* img, double cx, double cy, double w, double h, double thick, uint32_t c) {
  const int n = 12;
  for (int i = 0; i < n; ++i) {
    double t0 = -1 + 2.0 * i / n, t1 = -1 + 2.0 * (i + 1) / n;
    Line(img, cx + t0 * w, cy + h * (1 - t0 * t0), cx + t1 * w, cy + h * (1 - t1 * t1), thick, c);
  }
}

void OpenEyes(DibImage* img, double cx) {
  for (int side = -1; side <= 1; side += 2) {
    double ex = cx + side * 34;
    Ellipse(img, ex, 212, 13, 18, Argb(255, 60, 34, 26));
    Ellipse(img, ex, 216, 8, 11, Argb(255, 120, 70, 40));
    Disc(img, ex - 4, 206, 4, kWhite);
    Line(img, ex - 16, 190, ex + 14, 188 + side * 0, 3, kHair);
  }
}

void Blush(DibImage* img, double cx) {
  Ellipse(img, cx - 52, 246, 16, 7, Argb(90, 255, 110, 120));
  Ellipse(img, cx + 52, 246, 16, 7, Argb(90, 255, 110, 120));
}

Image AkariFace(int face) {  // A000001 .. A000003
  Image img = NewImage(380, kH, 0);
  const double cx = 190;
  switch (face) {
    case 1:  // a bright smile
      OpenEyes(img.get(), cx);
      Arc(img.get(), cx, 252, 18, 8, 3.5, Argb(255, 150, 60, 60));
      Blush(img.get(), cx);
      break;
    case 2:  // puzzled, a small round mouth
      OpenEyes(img.get(), cx);
      Line(img.get(), cx - 50, 184, cx - 20, 192, 3.5, kHair);
      Line(img.get(), cx + 50, 184, cx + 20, 192, 3.5, kHair);
      Ellipse(img.get(), cx, 258, 7, 6, Argb(255, 150, 60, 60));
      break;
    default:  // eyes closed, a gentle smile
      for (int side = -1; side <= 1; side += 2) {
        double ex = cx + side * 34;
        Arc(img.get(), ex, 206, 14, 7, 3.5, Argb(255, 60, 34, 26));
      }
      Arc(img.get(), cx, 250, 14, 6, 3, Argb(255, 150, 60, 60));
      Blush(img.get(), cx);
      break;
  }
  return img;
}

// The caretaker: an old man in a brown coat holding out a key; his face is part of the body.
Image CaretakerBody() {  // B000100
  Image img = NewImage(360, kH, 0);
  const double cx = 180;
  RoundBox(img.get(), 50, 320, 260, 300, 60, Argb(255, 92, 64, 44));
  Line(img.get(), cx, 330, cx, 600, 4, Argb(255, 60, 40, 28));
  Box(img.get(), static_cast<int>(cx - 20), 270, 40, 60, Argb(255, 226, 190, 160));
  Ellipse(img.get(), cx, 200, 72, 88, Argb(255, 226, 190, 160));
  Ellipse(img.get(), cx - 70, 190, 18, 40, Argb(255, 200, 200, 200));
  Ellipse(img.get(), cx + 70, 190, 18, 40, Argb(255, 200, 200, 200));
  Ellipse(img.get(), cx, 262, 52, 34, Argb(255, 220, 220, 216));  // beard
  Line(img.get(), cx - 46, 186, cx - 16, 190, 6, Argb(255, 190, 190, 190));
  Line(img.get(), cx + 46, 186, cx + 16, 190, 6, Argb(255, 190, 190, 190));
  Line(img.get(), cx - 40, 206, cx - 22, 206, 3, Argb(255, 50, 40, 30));
  Line(img.get(), cx + 40, 206, cx + 22, 206, 3, Argb(255, 50, 40, 30));
  Line(img.get(), 280, 420, 330, 480, 30, Argb(255, 84, 58, 40));  // arm
  Disc(img.get(), 336, 486, 14, Argb(255, 226, 190, 160));
  Line(img.get(), 340, 470, 352, 440, 4, Argb(255, 230, 200, 80));  // the key
  Disc(img.get(), 354, 434, 6, Argb(255, 230, 200, 80));
  return img;
}

// --- the interface sheet ----------------------------------------------------------------------

void Button(DibImage* img, int x, int y, int w, int h, const std::string& label, bool hover,
            int text_height) {
  uint32_t fill = hover ? Argb(235, 90, 120, 200) : Argb(200, 14, 20, 52);
  uint32_t edge = hover ? Argb(255, 255, 236, 170) : Argb(255, 150, 170, 220);
  RoundBox(img, x, y, w, h, 8, edge);
  RoundBox(img, x + 2, y + 2, w - 4, h - 4, 6, fill);
  int tw = TextWidth(img, label, text_height);
  Text(img, x + (w - tw) / 2, y + (h - text_height) / 2, label, text_height,
       hover ? kWhite : Argb(255, 220, 228, 255));
}

Image SystemSheet() {
  Image img = NewImage(800, 816, 0);
  // Click-wait icons: icon 0 a twinkling star in four phases, icon 1 a bouncing arrow.
  for (int f = 0; f < 4; ++f) {
    double r = 3 + f * 1.2;
    Glow(img.get(), 8 + 16 * f, 24, r + 3, Argb(255, 255, 240, 180));
    Disc(img.get(), 8 + 16 * f, 24, 1.5 + f * 0.4, kWhite);
    double dy = (f == 1 || f == 2) ? 2 : 0;
    Line(img.get(), 64 + 16 * f + 3, 19 + dy, 64 + 16 * f + 8, 27 + dy, 2.5, kWhite);
    Line(img.get(), 64 + 16 * f + 13, 19 + dy, 64 + 16 * f + 8, 27 + dy, 2.5, kWhite);
  }
  // The message frame (0, 40)-(800, 240): white with the shape in its alpha, so that the
  // settings' text background colour tints it. It reaches x 798, so that the side buttons
  // (drawn up to x 794) lie inside it.
  RoundBox(img.get(), 2, 42, 796, 196, 14, Argb(255, 255, 255, 255));
  for (int y = 46; y < 234; ++y) {
    uint32_t a = static_cast<uint32_t>(200 + (y - 46) * 40 / 188);
    for (int x = 6; x < 794; ++x) {
      if ((img->Pixel32(x, y) >> 24) == 255) img->Pixel32(x, y) = a << 24 | 0x00FFFFFFu;
    }
  }
  // Scroll bar (0, 240)-(32, 808): arrows at both ends, a track between.
  RoundBox(img.get(), 2, 240, 28, 568, 10, Argb(160, 20, 30, 70));
  Box(img.get(), 15, 262, 2, 524, Argb(200, 150, 170, 220));
  for (int k = 0; k < 2; ++k) {
    double y = k == 0 ? 250 : 798, d = k == 0 ? -1 : 1;
    Line(img.get(), 8, y - 4 * d, 16, y + 4 * d, 3, kWhite);
    Line(img.get(), 24, y - 4 * d, 16, y + 4 * d, 3, kWhite);
  }
  // Thumb (32, 240)-(56, 272).
  RoundBox(img.get(), 32, 240, 24, 32, 8, Argb(255, 150, 170, 230));
  RoundBox(img.get(), 35, 243, 18, 26, 6, Argb(255, 210, 220, 255));
  // Choice panels (72, 240)-(656, 364): three rows of 42 pixels, cut after one, two or three.
  // The game lays them at half opacity under white rows and the red row under the cursor: a
  // neutral black, never a blue that red text shimmers on, darkens the scene the most.
  for (int i = 0; i < 3; ++i) {
    int y = 240 + 42 * i;
    RoundBox(img.get(), 76, y + 2, 576, 36, 10, Argb(255, 170, 170, 180));
    RoundBox(img.get(), 78, y + 4, 572, 32, 8, Argb(255, 0, 0, 0));
  }
  // Voice icon (40, 376)-(88, 424): a speaker with two waves.
  RoundBox(img.get(), 40, 376, 48, 48, 10, Argb(200, 16, 22, 60));
  Box(img.get(), 50, 394, 8, 12, kWhite);
  Line(img.get(), 58, 394, 68, 386, 2, kWhite);
  Line(img.get(), 58, 406, 68, 414, 2, kWhite);
  Line(img.get(), 68, 386, 68, 414, 2, kWhite);
  Arc(img.get(), 74, 392, 8, 4, 2, kWhite);
  Line(img.get(), 73, 393, 75, 407, 2, kWhite);
  Line(img.get(), 79, 388, 81, 412, 2, kWhite);
  // Side buttons (752, 288 + 24k)-(800, 312 + 24k) and the page-wait icon (752, 408)-(776, 432).
  // The game lays them at half opacity until the cursor is over one: white labels as large as
  // the button takes (drawn twice, a pixel apart, for a bold stroke) on near-black.
  // Four letters each (the quick save and load are "SAVE" and "LOAD"), all of one size: the
  // largest at which every label fits inside the edge.
  const char* labels[5] = {"LOG", "SKIP", "AUTO", "SAVE", "LOAD"};
  const char* face = "ＭＳ Ｐゴシック";
  int size = 15;
  for (;;) {
    int widest = 0;
    for (const char* label : labels)
      widest = std::max(widest, TextWidth(img.get(), label, size, face));
    if (widest + 1 <= 35 || size <= 9) break;
    --size;
  }
  for (int k = 0; k < 5; ++k) {
    int y = 288 + 24 * k;
    RoundBox(img.get(), 753, y + 1, 41, 22, 6, Argb(255, 200, 212, 255));
    RoundBox(img.get(), 754, y + 2, 39, 20, 5, Argb(255, 6, 8, 22));
    for (int bold = 0; bold < 2; ++bold)
      TextCentred(img.get(), 753 + bold, 41, y + 1 + (22 - size) / 2, labels[k], size, kWhite,
                  face);
  }
  Disc(img.get(), 764, 420, 10, Argb(255, 255, 226, 150));
  Disc(img.get(), 764, 420, 8, Argb(255, 40, 50, 110));
  Line(img.get(), 758, 416, 764, 425, 3, kWhite);
  Line(img.get(), 770, 416, 764, 425, 3, kWhite);
  return img;
}

// --- title and extras -------------------------------------------------------------------------

Image TitleBackground() {
  Image img = NewImage(kW, kH, kInk);
  NightSky(img.get(), 600, Argb(255, 4, 6, 26), Argb(255, 40, 40, 110), 320, 21);
  Hill(img.get(), 260, 420, 520, Argb(255, 16, 14, 30));
  Observatory(img.get(), 240, 386, 1.0, Argb(255, 12, 10, 22), true);
  ShootingStar(img.get(), 420, 60, 620, 140, Argb(230, 220, 235, 255));
  ShadowText(img.get(), 60, 90, "星見坂の夜", 72, kWhite);
  ShadowText(img.get(), 66, 180, "― 体験版 ―", 28, Argb(255, 230, 220, 190));
  Text(img.get(), 20, 574, "velora03 demo game", 16, Argb(200, 200, 210, 240), "ＭＳ ゴシック");
  return img;
}

Image TitleSheet() {
  Image img = NewImage(800, 1176, 0);
  Image bg = TitleBackground();
  Copy(img.get(), 0, 0, bg.get());
  const std::vector<std::vector<std::string>> columns = {
      {"マニュアル", "はじめから", "つづきから", "コンフィグ", "おまけ", "おわる"},
      {"システム設定", "サウンド設定", "名前の変更", "", "", "もどる"},
      {"ＣＧ鑑賞", "シーン回想", "音楽鑑賞", "", "", "もどる"}};
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t i = 0; i < 6; ++i) {
      if (columns[c][i].empty()) continue;
      int x = static_cast<int>(256 * c), y = static_cast<int>(608 + 48 * i);
      Button(img.get(), x, y, 248, 40, columns[c][i], false, 24);
      Button(img.get(), x, y + 288, 248, 40, columns[c][i], true, 24);
    }
  }
  return img;
}

Image ScreenPage(const std::string& caption, unsigned seed, int height) {
  Image img = NewImage(kW, height, 0);
  Image bg = NewImage(kW, kH, kInk);
  NightSky(bg.get(), 600, Argb(255, 10, 12, 40), Argb(255, 36, 30, 80), 200, seed);
  ShadowText(bg.get(), 40, 24, caption, 36, kWhite);
  Copy(img.get(), 0, 0, bg.get());
  return img;
}

void BackButton(DibImage* img, int x, int y, bool hover) {
  RoundBox(img, x, y, 48, 48, 12, hover ? Argb(255, 255, 236, 170) : Argb(255, 150, 170, 220));
  RoundBox(img, x + 3, y + 3, 42, 42, 10, hover ? Argb(255, 90, 120, 200) : Argb(255, 14, 20, 52));
  Line(img, x + 30, y + 12, x + 16, y + 24, 4, kWhite);
  Line(img, x + 30, y + 36, x + 16, y + 24, 4, kWhite);
}

// A tile of 140 x 105: a scaled picture, or a pattern with a caption.
void Tile(DibImage* sheet, int x, int y, DibImage* picture, const std::string& caption, bool hover,
          bool locked) {
  if (locked) {
    RoundBox(sheet, x, y, 140, 105, 6, Argb(255, 40, 44, 70));
    TextCentred(sheet, x, 140, y + 40, caption, 20, Argb(255, 150, 160, 200));
    return;
  }
  if (picture) {
    RECT dst{x, y, x + 140, y + 105};
    sheet->Blit(&dst, picture, nullptr, nullptr);  // nearest-pixel scaled copy
  } else {
    RoundBox(sheet, x, y, 140, 105, 6, Argb(255, 30, 50, 100));
    Stars(sheet, x, y, 140, 105, 20, static_cast<unsigned>(y));
    TextCentred(sheet, x, 140, y + 40, caption, 18, kWhite);
  }
  Frame(sheet, x, y, 140, 105, 3, hover ? Argb(255, 255, 236, 170) : Argb(255, 120, 140, 200));
}

}  // namespace

bool WritePictures(const std::string& system_dir, const std::string& script_dir) {
  Output sys{system_dir};
  Output out{script_dir};

  sys.Save("SYSTEM", *SystemSheet());

  // Backgrounds and CGs.
  Image slope = SlopeAtDusk();
  Image gate = GateAtNight();
  Image corridor = Corridor();
  Image bank = Riverbank();
  Image roof = Rooftop();
  Image river = RiverStars();
  Image promise = Promise();
  out.Save("B010000", *slope);
  out.Save("H010000", *gate);
  out.Save("H020000", *corridor, Format::kTiff);
  out.Save("H030000", *bank);
  out.Save("H040000", *Dawn());
  out.Save("C010000", *roof, Format::kGdt);
  Image first_star = ShootingStarLayer(1, 3);
  Image more_stars = ShootingStarLayer(5, 11);
  out.Save("C01A000", *first_star);
  out.Save("C010B00", *more_stars, Format::kTiff);
  out.Save("C020000", *river);
  out.Save("C020A00", *ObservatoryLightOut());
  out.Save("C030000", *promise, Format::kGdt);
  // Layers that the CG gallery's codes of the prefix C01 ask for (C0100xy: the base, the layer
  // 00x0, the layer 000y): the gallery shows the rooftop scene's three pictures as the story
  // does. The layers 00x0 and 0001 hold nothing, 0002 is the first shooting star, 0003 the
  // first with the five that follow it (the two never share a pixel, so that one layer of both
  // composes the same picture as the story's two).
  {
    Image nothing = NewImage(kW, kH, 0);
    out.Save("C010010", *nothing);
    out.Save("C010020", *nothing);
    out.Save("C010001", *nothing);
    out.Save("C010002", *first_star);
    Image both = NewImage(kW, kH, 0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t a = first_star->Pixel32(x, y), b = more_stars->Pixel32(x, y);
        if ((a >> 24) && (b >> 24)) out.ok = false;  // the layers overlap
        both->Pixel32(x, y) = (b >> 24) ? b : a;
      }
    }
    out.Save("C010003", *both);
  }
  // Layers that the CG gallery's codes of the prefix C03 ask for.
  out.Save("C030001", *Constellation(4));
  out.Save("C030003", *Constellation(5));
  out.Save("C030010", *Petals());
  out.Save("C030020", *Moon(0.5));
  {
    // A pale, sketch-like copy of the promise.
    Image pale = Promise();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pale->Pixel32(x, y) = Mix(pale->Pixel32(x, y), kWhite, 0.55);
    out.Save("C230000", *pale);
  }

  // Characters: Akari's body and three faces, the caretaker's body.
  out.Save("A000100", *AkariBody());
  out.Save("A000001", *AkariFace(1));
  out.Save("A000002", *AkariFace(2));
  out.Save("A000003", *AkariFace(3), Format::kTiff);
  out.Save("B000100", *CaretakerBody());

  // Save-slot thumbnails of the CG prefixes (140 x 105 TIFF).
  auto thumb = [&](const std::string& name, DibImage* picture) {
    Image t = NewImage(140, 105, 0);
    RECT dst{0, 0, 140, 105};
    t->Blit(&dst, picture, nullptr, nullptr);
    out.Save("thumb/" + name, *t, Format::kTiff);
  };
  thumb("GC01_1", roof.get());
  thumb("GC02_1", river.get());
  thumb("GC03_1", promise.get());

  // Title, brand, manual, ending pictures.
  out.Save("title/title", *TitleSheet());
  {
    Image brand = NewImage(kW, kH, 0xFF000000u);
    Glow(brand.get(), 400, 270, 160, Argb(120, 90, 120, 255));
    TextCentred(brand.get(), 0, kW, 240, "VELORA WORKS", 48, kWhite, "ＭＳ ゴシック");
    TextCentred(brand.get(), 0, kW, 310, "星見坂の夜 制作委員会", 24, Argb(255, 200, 210, 240));
    out.Save("brand", *brand);
  }
  {
    Image parts = NewImage(106, 162, 0);
    for (int h = 0; h < 2; ++h) {
      int x = 56 * h;
      bool hover = h == 1;
      for (int k = 0; k < 3; ++k) {
        RoundBox(parts.get(), x, 56 * k, 50, 50, 12,
                 hover ? Argb(255, 255, 236, 170) : Argb(255, 150, 170, 220));
        RoundBox(parts.get(), x + 3, 56 * k + 3, 44, 44, 10,
                 hover ? Argb(255, 90, 120, 200) : Argb(255, 14, 20, 52));
      }
      // next (row 0) points right, previous (row 1) left, close (row 2) a cross.
      Line(parts.get(), x + 20, 12, x + 34, 25, 4, kWhite);
      Line(parts.get(), x + 20, 38, x + 34, 25, 4, kWhite);
      Line(parts.get(), x + 30, 68, x + 16, 81, 4, kWhite);
      Line(parts.get(), x + 30, 94, x + 16, 81, 4, kWhite);
      Line(parts.get(), x + 15, 127, x + 35, 147, 4, kWhite);
      Line(parts.get(), x + 35, 127, x + 15, 147, 4, kWhite);
    }
    out.Save("title/rm_parts", *parts);
    const std::vector<std::vector<std::string>> pages = {
        {"遊び方 1/4", "左クリック・Enter：文章を進める", "右クリック・Space：ウインドウを消す",
         "Shift を押している間：読んだ文章を早送り"},
        {"遊び方 2/4", "ウインドウ右の小さなボタン", "LOG：これまでの文章",
         "SKIP：読んだ文章を飛ばす", "AUTO：自動で進める"},
        {"遊び方 3/4", "SAVE：クイックセーブ", "LOAD：最後のクイックセーブから",
         "メニューの「セーブする」「ロードする」"},
        {"遊び方 4/4", "選んだ道で結末が変わります。", "二つの結末を見つけてください。",
         "F12：ゲームを終わる"}};
    for (size_t p = 0; p < pages.size(); ++p) {
      Image page = NewImage(kW, kH, kInk);
      NightSky(page.get(), 600, Argb(255, 12, 14, 44), Argb(255, 30, 40, 90), 120,
               static_cast<unsigned>(30 + p));
      RoundBox(page.get(), 40, 40, 720, 470, 20, Argb(170, 0, 0, 20));
      ShadowText(page.get(), 70, 66, pages[p][0], 36, Argb(255, 255, 236, 170));
      for (size_t l = 1; l < pages[p].size(); ++l)
        ShadowText(page.get(), 90, static_cast<int>(140 + 70 * (l - 1)), pages[p][l], 28, kWhite);
      out.Save("title/rm_base" + std::to_string(p + 1), *page);
    }
  }
  {
    const std::vector<std::string> credits = {"星見坂の夜",
                                              "シナリオ　velora03 開発者一同",
                                              "絵　demogen（自動生成）",
                                              "音楽・効果音　demogen（自動合成）",
                                              "声　水瀬灯（合成音声）",
                                              "エンジン　velora03",
                                              "ご覧いただき、ありがとうございました"};
    for (int i = 2; i <= 8; ++i) {
      Image ed = NewImage(kW, kH, 0xFF000000u);
      Stars(ed.get(), 0, 0, kW, kH, 90, static_cast<unsigned>(40 + i));
      TextCentred(ed.get(), 0, kW, 280, credits[static_cast<size_t>(i - 2)], 32, kWhite);
      char name[8];
      std::snprintf(name, sizeof name, "ed%02d", i);
      out.Save(name, *ed);
    }
  }

  // Extras: the gallery, the scene replay, the music mode.
  {
    Image page = ScreenPage("ＣＧ鑑賞", 50, 656);
    BackButton(page.get(), 696, 608, false);
    BackButton(page.get(), 744, 608, true);
    out.Save("title/cg_p1", *page);
    Image sheet = NewImage(284, 1897, 0);
    const char* prefixes[16] = {"C02", "C03", "C12", "C14", "C07", "C04", "C05", "C15",
                                "C06", "C13", "C10", "C01", "C16", "C09", "C08", "C11"};
    for (int k = 0; k < 16; ++k) {
      std::string p = prefixes[k];
      DibImage* pic = p == "C01"   ? roof.get()
                      : p == "C02" ? river.get()
                      : p == "C03" ? promise.get()
                                   : nullptr;
      Tile(sheet.get(), 0, 112 * k, pic, p, false, false);
      Tile(sheet.get(), 144, 112 * k, pic, p, true, false);
    }
    Tile(sheet.get(), 0, 1792, nullptr, "？", false, true);
    Tile(sheet.get(), 144, 1792, nullptr, "", false, true);
    out.Save("title/cg_thumb1", *sheet);
  }
  {
    Image page = ScreenPage("シーン回想", 51, 656);
    BackButton(page.get(), 696, 608, false);
    BackButton(page.get(), 744, 608, true);
    out.Save("title/s_p1", *page);
    Image sheet = NewImage(284, 1337, 0);
    for (int k = 0; k < 10; ++k) {
      DibImage* pic = k == 0 ? roof.get() : k == 1 ? river.get() : nullptr;
      std::string caption = k == 0 ? "屋上" : k == 1 ? "川辺" : "C0" + std::to_string(k + 1) + "0";
      Tile(sheet.get(), 0, 112 * k, pic, caption, false, false);
      Tile(sheet.get(), 144, 112 * k, pic, caption, true, false);
    }
    Tile(sheet.get(), 0, 1232, nullptr, "？", false, true);
    Tile(sheet.get(), 144, 1232, nullptr, "", false, true);
    out.Save("title/s_thumb1", *sheet);
  }
  {
    Image page = ScreenPage("音楽鑑賞", 52, 864);
    const char* titles[4] = {"01　星見坂", "02　夜の天文台", "03　約束", "04　流れ星のワルツ"};
    for (int i = 0; i < 4; ++i) {
      RoundBox(page.get(), 100, 120 + 105 * i, 600, 60, 12, Argb(150, 14, 20, 52));
      Text(page.get(), 130, 134 + 105 * i, titles[i], 30, Argb(255, 220, 228, 255));
      RoundBox(page.get(), 0, 608 + 64 * i, 600, 60, 12, Argb(220, 90, 120, 200));
      Text(page.get(), 30, 622 + 64 * i, titles[i], 30, kWhite);
    }
    BackButton(page.get(), 721, 536, false);
    BackButton(page.get(), 608, 608, true);
    out.Save("title/bgm_mode", *page);
  }
  // The route select between chapters: its background, the turn caption's backdrop and the
  // route pictures (normal and under the cursor; the pairs AB and CD are twice as wide).
  {
    Image selbg = ScreenPage("どこへ行こう", 53, kH);
    out.Save("select/selbg", *selbg);
    Image turnbg = NewImage(kW, kH, 0xFF000000u);
    Stars(turnbg.get(), 0, 0, kW, kH, 160, 54);
    out.Save("turnbg", *turnbg);
    const char* routes[6] = {"A", "B", "C", "D", "AB", "CD"};
    const char* names[6] = {"坂道", "天文台", "川辺", "駅前", "坂と天文台", "川と駅"};
    for (int r = 0; r < 6; ++r) {
      int w = r < 4 ? 170 : 356;
      for (int h = 0; h < 2; ++h) {
        Image pic = NewImage(w, 300, 0);
        RoundBox(pic.get(), 0, 0, w, 300, 14,
                 h ? Argb(255, 255, 236, 170) : Argb(255, 150, 170, 220));
        RoundBox(pic.get(), 4, 4, w - 8, 292, 12,
                 h ? Argb(255, 70, 100, 190) : Argb(255, 16, 22, 60));
        Stars(pic.get(), 8, 8, w - 16, 200, 30, static_cast<unsigned>(60 + r));
        TextCentred(pic.get(), 0, w, 236, names[r], 24, kWhite);
        out.Save(std::string("select/SEL_") + routes[r] + "_" + std::to_string(h), *pic);
      }
    }
  }
  return sys.ok && out.ok;
}

}  // namespace demogen
