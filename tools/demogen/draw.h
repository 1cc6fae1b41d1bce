// Drawing helpers of the demo generator over the engine's 32-bit DibImage: gradients, soft
// discs, stars, thick lines and text in the game's faces. Colours are 0xAARRGGBB (the image
// stores B, G, R, A with A = opacity).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/dib/dib_image.h"

namespace demogen {

using Image = std::unique_ptr<DibImage>;

// A 32-bit image of w x h filled with the colour (0 = fully transparent).
Image NewImage(int w, int h, uint32_t colour = 0);

uint32_t Argb(int a, int r, int g, int b);
// Mixes two colours channel by channel, t from 0 (a) to 1 (b).
uint32_t Mix(uint32_t a, uint32_t b, double t);

// Vertical gradient from `top` to `bottom` over the rows y0..y1 (exclusive), whole width.
void VerticalGradient(DibImage* image, int y0, int y1, uint32_t top, uint32_t bottom);
// Lays a colour over one pixel with the colour's alpha (source over), keeping the image's
// alpha the union of both.
void Blend(DibImage* image, int x, int y, uint32_t colour);
// A filled disc with a soft edge, laid over the image.
void Disc(DibImage* image, double cx, double cy, double r, uint32_t colour);
// A filled ellipse with a soft edge.
void Ellipse(DibImage* image, double cx, double cy, double rx, double ry, uint32_t colour);
// A glow: a disc whose opacity falls off from the centre.
void Glow(DibImage* image, double cx, double cy, double r, uint32_t colour);
// A line of the given width with round ends.
void Line(DibImage* image, double x0, double y0, double x1, double y1, double width,
          uint32_t colour);
// A rectangle through the engine's fill (replaces the pixels).
void Box(DibImage* image, int x, int y, int w, int h, uint32_t colour);
// A frame of the given thickness inside the rectangle (replaces the pixels).
void Frame(DibImage* image, int x, int y, int w, int h, int thickness, uint32_t colour);
// A rounded rectangle laid over the image.
void RoundBox(DibImage* image, int x, int y, int w, int h, int radius, uint32_t colour);
// Scatters `count` stars over the rectangle with a fixed seed.
void Stars(DibImage* image, int x, int y, int w, int h, int count, unsigned seed);
// A shooting star from (x0, y0) to (x1, y1): a tapering bright streak.
void ShootingStar(DibImage* image, double x0, double y0, double x1, double y1, uint32_t colour);
// Copies `src` onto `dst` at (x, y), pixels and alpha (the engine's plain copy).
void Copy(DibImage* dst, int x, int y, DibImage* src);
// Lays `src` over `dst` at (x, y) through the engine's source-alpha blit (the destination
// keeps its alpha).
void Over(DibImage* dst, int x, int y, DibImage* src);

// Text (UTF-8, converted to CP932) in the face ("ＭＳ 明朝" when null) of the given pixel
// height, antialiased, with its box's top-left at (x, y). Returns the width drawn (0 when no
// font could be made: the picture then goes without its text).
int Text(DibImage* image, int x, int y, const std::string& utf8, int height, uint32_t colour,
         const char* face_utf8 = nullptr);
// Text centred horizontally inside [x, x + w).
int TextCentred(DibImage* image, int x, int w, int y, const std::string& utf8, int height,
                uint32_t colour, const char* face_utf8 = nullptr);
// Text with a one-pixel dark shadow below and to the right.
int ShadowText(DibImage* image, int x, int y, const std::string& utf8, int height, uint32_t colour,
               const char* face_utf8 = nullptr);
int TextWidth(DibImage* image, const std::string& utf8, int height,
              const char* face_utf8 = nullptr);

// Releases the fonts and the graphics scratch image before exit.
void ReleaseDrawing();

}  // namespace demogen
