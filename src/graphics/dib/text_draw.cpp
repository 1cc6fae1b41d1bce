/*
 * Turns a string into a coverage mask and lays it onto an image. DrawText gets the box of the
 * possibly rotated text from MeasureText, clips it, has the font draw into the shared scratch
 * image and hands the visible part to Blit. With antialiasing on, measuring and drawing use the
 * font that is four times larger, and Downsample4x4 brings the mask back to size before the Blit.
 * GdiFont makes those fonts from its record when they are first asked for.
 */
#include "graphics/dib/text_draw.h"

#include <cmath>
#include <cstring>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/graphics_env.h"
#include "platform/text.h"

const char* DefaultFontFace() {
  return platform::Sjis("ＭＳ ゴシック");
}

GdiFont::GdiFont(const char* face, int32_t height) {
  record = platform::LogFont{};
  record.height = height;
  record.char_set = 1;  // DEFAULT_CHARSET
  platform::CopyCp932(record.face_name, sizeof record.face_name, face ? face : "");
}

GdiFont::~GdiFont() {
  ReleaseFonts();
}

void GdiFont::ReleaseFonts() {
  normal_.reset();
  large_.reset();
}

platform::FontHandle GdiFont::GetHFont(int large) {
  // This test comes before the cache lookups, or a font made from the old record would be
  // returned. Both sizes go, since both derive from that record.
  if (dirty) {
    ReleaseFonts();
    dirty = 0;
  }
  if (large == 1) {
    if (!large_) {
      // Scaling a copy keeps the record at its normal size. A height of -16 becomes -64, and a
      // width of 0 stays 0.
      platform::LogFont big = record;
      big.height *= 4;
      big.width *= 4;
      large_ = platform::CreateFont(big);
    }
    return large_;
  }
  if (!normal_) normal_ = platform::CreateFont(record);
  return normal_;
}

void Downsample4x4(uint8_t* top_row, ptrdiff_t stride, int width, int height) {
  for (int r = 0; r < height; ++r) {
    uint8_t* out = top_row + stride * r;
    const uint8_t* in = top_row + stride * (4 * r);
    for (int i = 0; i < width; ++i) {
      // Sixteen samples of at most 0x0F add up to at most 240, so the byte cannot wrap with the
      // ink that DrawText uses.
      uint8_t v = 0;
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = in + stride * k + 4 * i;
        uint8_t sum = static_cast<uint8_t>(p[0] + p[1] + p[2] + p[3]);
        v = static_cast<uint8_t>(v + sum);
      }
      // Output column i lies at or before its input columns, and row r at or above its rows,
      // so every byte is read before it is overwritten.
      out[i] = static_cast<uint8_t>(v | ((v >> 3) & 7));
    }
  }
}

namespace {

// The font of an image as it would be selected into its device context.
platform::FontHandle SelectedFont(DibImage* image) {
  GdiFont* font = image->Font();
  if (!font) return nullptr;
  return font->GetHFont(image->Antialias() ? 1 : 0);
}

}  // namespace

int DibImage::MeasureText(const char* text, RECT* out) {
  if (!font_ || !out || !text) return 0;
  if (GetDC() == nullptr) return 0;
  platform::FontHandle font = SelectedFont(this);
  if (!font) {
    ReleaseDC();
    return 0;
  }
  int32_t cx = 0, cy = 0;
  if (!font->TextExtent(std::string_view(text, std::strlen(text)), &cx, &cy)) {
    ReleaseDC();
    return 0;
  }
  if (antialias_) {
    // Rounds up so that a partly used pixel still counts: 10 large pixels become 3.
    cx = (cx + 3) / 4;
    cy = (cy + 3) / 4;
  }
  platform::TextMetrics metrics = font->Metrics();
  ReleaseDC();
  if (metrics.italic) cx += metrics.ascent + metrics.descent;

  // The angle is in tenths of a degree. The remainder keeps its sign, so -900 gives -900 here and
  // 2700 after the correction.
  int32_t e = font_->record.escapement % 3600;
  if (e < 0) e += 3600;
  double a = e * 0.0017453292519943296;
  double s = std::sin(a), c = std::cos(a);
  auto T = [](double v) { return static_cast<int32_t>(v); };
  // The box is relative to the text origin with y pointing down, so its left and top can be
  // negative. Text of 100 x 20 at 900 gives {0, -100, 20, 0}.
  if (e == 0) {
    *out = RECT{0, 0, cx, cy};
  } else if (e < 900) {
    *out = RECT{0, T(-cx * s), T(cy * s + cx * c), T(cy * c)};
  } else if (e < 1800) {
    *out = RECT{T(cx * c), T(cy * c - cx * s), T(cy * s), 0};
  } else if (e < 2700) {
    *out = RECT{T(cy * s + cx * c), T(cy * c), 0, T(-cx * s)};
  } else if (e == 2700) {
    *out = RECT{-cy, 0, 0, cx};
  } else {
    *out = RECT{T(cy * s), 0, T(cx * c), T(cy * c - cx * s)};
  }
  return 1;
}

int DibImage::DrawText(int x, int y, const RECT* clip, const char* text,
                       const DibBlendParams* params) {
  RECT box;
  if (!font_ || !text || !MeasureText(text, &box)) return 0;
  int w = box.right - box.left, h = box.bottom - box.top;
  // An empty box is a success with nothing to draw: a width of 0 makes w - 1 all ones, so the OR
  // is -1 whatever the height.
  if (((w - 1) | (h - 1)) == -1) return 1;
  if (w <= 0 || h <= 0) return 1;

  RECT dst{x, y, x + w, y + h};
  RECT src{0, 0, w, h};
  if (clip && !ClipRectPairToBounds(&dst, &src, clip, nullptr)) return 1;

  // Held until the Blit has finished, because another thread drawing text would overwrite the
  // shared mask before it is read.
  std::lock_guard<std::recursive_mutex> hold(GraphicsLock());
  const int aa = antialias_ ? 4 : 1;
  DibImage* scratch = GraphicsEnv::Instance()->ScratchImage(w * aa, h * aa);
  if (!scratch) return 0;
  if (scratch->GetDC() == nullptr) return 0;
  platform::FontHandle font = SelectedFont(this);
  if (!font) {
    scratch->ReleaseDC();
    return 0;
  }
  platform::PixelTarget target;
  target.top_row = scratch->TopRow();
  target.stride = scratch->Stride();
  target.width = scratch->Width();
  target.height = scratch->Height();
  target.bytes_per_pixel = 1;
  platform::IntRect background{src.left * aa, src.top * aa, src.right * aa, src.bottom * aa};
  std::string_view bytes(text, std::strlen(text));
  if (antialias_) {
    // Subtracting the box corner puts the box at the scratch image's top left, so x and y place
    // the box and not the text origin.
    font->DrawMono(target, -4 * box.left, -4 * box.top, &background, bytes, 0x0F, 0);
    scratch->ReleaseDC();
    Downsample4x4(scratch->TopRow(), scratch->Stride(), w, h);
  } else {
    font->DrawMono(target, -box.left, -box.top, &background, bytes, 0xFF, 0);
    scratch->ReleaseDC();
  }
  return Blit(&dst, scratch, &src, params);
}

int DibImage::DrawTextColour(int x, int y, const RECT* clip, const char* text, uint32_t colour) {
  DibBlendParams params;
  params.flags = 0x8E0;
  params.colour = colour;
  return DrawText(x, y, clip, text, &params);
}
