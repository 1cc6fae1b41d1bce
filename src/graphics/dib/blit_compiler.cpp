// The blit code generator: fragments of x86-64 SSE2 code assembled into one loop per
// combination of flags, scaling and horizontal mirroring, run from pages that are writable while
// the loop is written and executable (and no longer writable) while it runs.
// The registers a loop keeps its values in are named below (the register map).
#include "graphics/dib/blit_compiler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/dib/dib_ops.h"
#include "graphics/dib/graphics_env.h"
#include "platform/exec_memory.h"

namespace {

// --- constants the fragments read (16-byte aligned, 16 bytes each) -------------------------

struct alignas(16) FragmentConstants {
  uint16_t k256[8];
  uint16_t k255[8];
  uint16_t k8081[8];
  uint16_t kFF[8];
  uint16_t grey[8];
  uint32_t rgb[4];
  uint32_t alpha[4];
  uint32_t first_lanes[4];
  uint32_t top_lanes[4];
};

constexpr FragmentConstants kConstants = {
    {256, 256, 256, 256, 256, 256, 256, 256},
    {255, 255, 255, 255, 255, 255, 255, 255},
    {0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {29, 150, 77, 0, 29, 150, 77, 0},
    {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
    {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u},
    {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
};

constexpr int32_t kK256 = offsetof(FragmentConstants, k256);
constexpr int32_t kK255 = offsetof(FragmentConstants, k255);
constexpr int32_t kK8081 = offsetof(FragmentConstants, k8081);
constexpr int32_t kKFF = offsetof(FragmentConstants, kFF);
constexpr int32_t kKGrey = offsetof(FragmentConstants, grey);
constexpr int32_t kKRgb = offsetof(FragmentConstants, rgb);
constexpr int32_t kKAlpha = offsetof(FragmentConstants, alpha);
constexpr int32_t kKFirst = offsetof(FragmentConstants, first_lanes);
constexpr int32_t kKTop = offsetof(FragmentConstants, top_lanes);

constexpr int32_t kArgDst = offsetof(BlitLoopArgs, dst);
constexpr int32_t kArgSrc = offsetof(BlitLoopArgs, src);
constexpr int32_t kArgDstSkip = offsetof(BlitLoopArgs, dst_skip);
constexpr int32_t kArgSrcSkip = offsetof(BlitLoopArgs, src_skip);
constexpr int32_t kArgSrcStride = offsetof(BlitLoopArgs, src_stride);
constexpr int32_t kArgWidth = offsetof(BlitLoopArgs, width);
constexpr int32_t kArgHeight = offsetof(BlitLoopArgs, height);
constexpr int32_t kArgOpacity = offsetof(BlitLoopArgs, opacity);
constexpr int32_t kArgColour = offsetof(BlitLoopArgs, colour);
constexpr int32_t kArgMask = offsetof(BlitLoopArgs, channel_mask);
constexpr int32_t kArgProduct = offsetof(BlitLoopArgs, product_row);
constexpr int32_t kArgSteps = offsetof(BlitLoopArgs, steps);
constexpr int32_t kArgYPos = offsetof(BlitLoopArgs, y_position);
constexpr int32_t kArgWeights = offsetof(BlitLoopArgs, weight_table);
constexpr int32_t kArgSourceWeight = offsetof(BlitLoopArgs, source_weight_table);
constexpr int32_t kArgConstants = offsetof(BlitLoopArgs, constants);
constexpr int32_t kStepsXFraction = offsetof(StretchSteps, x_fraction);
constexpr int32_t kStepsXStep = offsetof(StretchSteps, x_step);
constexpr int32_t kStepsYStep = offsetof(StretchSteps, y_step);

// CompositeAlphaTable as seen from SourceWeightTable (both [256][256] in DibBlendTables).
const int32_t kCompositeFromSourceWeight = static_cast<int32_t>(
    offsetof(DibBlendTables, CompositeAlphaTable) - offsetof(DibBlendTables, SourceWeightTable));

// --- a small x86-64 assembler ----------------------------------------------------------------

enum Reg : int {
  RAX = 0,
  RCX,
  RDX,
  RBX,
  RSP,
  RBP,
  RSI,
  RDI,
  R8,
  R9,
  R10,
  R11,
  R12,
  R13,
  R14,
  R15,
};

// [base + index * scale + disp]; index -1 for none.
struct Mem {
  int base;
  int32_t disp = 0;
  int index = -1;
  int scale_log2 = 0;
};

class Assembler {
 public:
  Assembler(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

  size_t Size() const { return size_; }
  bool Overflowed() const { return overflow_; }

  void Byte(uint8_t b) {
    if (size_ < capacity_) {
      out_[size_] = b;
    } else {
      overflow_ = true;
    }
    ++size_;
  }
  void Dword(int32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }

  // --- general-purpose instructions ---
  void Push(int r) {
    if (r >= 8) Byte(0x41);
    Byte(static_cast<uint8_t>(0x50 + (r & 7)));
  }
  void Pop(int r) {
    if (r >= 8) Byte(0x41);
    Byte(static_cast<uint8_t>(0x58 + (r & 7)));
  }
  void Ret() { Byte(0xC3); }
  void MovRM64(int r, Mem m) { Op(true, {0x8B}, r, m); }
  void MovRM32(int r, Mem m) { Op(false, {0x8B}, r, m); }
  void MovMR32(Mem m, int r) { Op(false, {0x89}, r, m); }
  void MovMR64(Mem m, int r) { Op(true, {0x89}, r, m); }
  void MovRR64(int dst, int src) { OpRR(true, {0x89}, src, dst); }
  void MovRR32(int dst, int src) { OpRR(false, {0x89}, src, dst); }
  void MovzxByte(int r, Mem m) { Op(false, {0x0F, 0xB6}, r, m); }
  void AddRM64(int r, Mem m) { Op(true, {0x03}, r, m); }
  void AddRR64(int dst, int src) { OpRR(true, {0x01}, src, dst); }
  void AddRR32(int dst, int src) { OpRR(false, {0x01}, src, dst); }
  void AddRI64(int r, int32_t imm) {
    OpRR(true, {0x81}, 0, r);
    Dword(imm);
  }
  void AndRM32(int r, Mem m) { Op(false, {0x23}, r, m); }
  void XorRR32(int dst, int src) { OpRR(false, {0x31}, src, dst); }
  void DecR64(int r) { OpRR(true, {0xFF}, 1, r); }
  void NegR64(int r) { OpRR(true, {0xF7}, 3, r); }
  void ShrRI64(int r, uint8_t n) {
    OpRR(true, {0xC1}, 5, r);
    Byte(n);
  }
  void ShrRI32(int r, uint8_t n) {
    OpRR(false, {0xC1}, 5, r);
    Byte(n);
  }
  void ShlRI32(int r, uint8_t n) {
    OpRR(false, {0xC1}, 4, r);
    Byte(n);
  }
  void ImulRR64(int dst, int src) { OpRR(true, {0x0F, 0xAF}, dst, src); }
  void Lea64(int r, Mem m) { Op(true, {0x8D}, r, m); }

  // jnz back to `head` (0F 85 and a displacement from the end of the 6-byte instruction).
  void JnzTo(size_t head) {
    Byte(0x0F);
    Byte(0x85);
    Dword(static_cast<int32_t>(static_cast<int64_t>(head) - static_cast<int64_t>(size_ + 4)));
  }

  // --- SSE2 instructions (xmm registers 0 to 15) ---
  void SseRR(uint8_t prefix, uint8_t op, int x, int y) {
    Byte(prefix);
    OpRR(false, {0x0F, op}, x, y);
  }
  void SseRM(uint8_t prefix, uint8_t op, int x, Mem m) {
    Byte(prefix);
    Op(false, {0x0F, op}, x, m);
  }
  void MovdXR(int x, int r) { SseRR(0x66, 0x6E, x, r); }  // movd xmm, r32
  void MovdRX(int r, int x) { SseRR(0x66, 0x7E, x, r); }  // movd r32, xmm
  void MovdXM(int x, Mem m) { SseRM(0x66, 0x6E, x, m); }
  void MovdMX(Mem m, int x) { SseRM(0x66, 0x7E, x, m); }
  void MovqXM(int x, Mem m) { SseRM(0xF3, 0x7E, x, m); }
  void Movdqa(int x, int y) { SseRR(0x66, 0x6F, x, y); }
  void MovdqaXM(int x, Mem m) { SseRM(0x66, 0x6F, x, m); }  // 16-byte aligned
  void Punpcklbw(int x, int y) { SseRR(0x66, 0x60, x, y); }
  void Punpckhbw(int x, int y) { SseRR(0x66, 0x68, x, y); }
  void Punpckldq(int x, int y) { SseRR(0x66, 0x62, x, y); }
  void Punpcklqdq(int x, int y) { SseRR(0x66, 0x6C, x, y); }
  void Packuswb(int x, int y) { SseRR(0x66, 0x67, x, y); }
  void Paddw(int x, int y) { SseRR(0x66, 0xFD, x, y); }
  void Psubw(int x, int y) { SseRR(0x66, 0xF9, x, y); }
  void PsubwM(int x, Mem m) { SseRM(0x66, 0xF9, x, m); }
  void Psubusw(int x, int y) { SseRR(0x66, 0xD9, x, y); }
  void Pmullw(int x, int y) { SseRR(0x66, 0xD5, x, y); }
  void PmullwM(int x, Mem m) { SseRM(0x66, 0xD5, x, m); }
  void Pmaxsw(int x, int y) { SseRR(0x66, 0xEE, x, y); }
  void Pminsw(int x, int y) { SseRR(0x66, 0xEA, x, y); }
  void Pand(int x, int y) { SseRR(0x66, 0xDB, x, y); }
  void PandM(int x, Mem m) { SseRM(0x66, 0xDB, x, m); }
  void Pandn(int x, int y) { SseRR(0x66, 0xDF, x, y); }
  void Por(int x, int y) { SseRR(0x66, 0xEB, x, y); }
  void Pxor(int x, int y) { SseRR(0x66, 0xEF, x, y); }
  void Pcmpeqd(int x, int y) { SseRR(0x66, 0x76, x, y); }
  void Psrlw(int x, uint8_t n) { ShiftImm(0x71, 2, x, n); }
  void Psrldq(int x, uint8_t n) { ShiftImm(0x73, 3, x, n); }
  void Pshuflw(int x, int y, uint8_t imm) {
    SseRR(0xF2, 0x70, x, y);
    Byte(imm);
  }
  void Pshufd(int x, int y, uint8_t imm) {
    SseRR(0x66, 0x70, x, y);
    Byte(imm);
  }
  void Pextrw(int r, int x, uint8_t imm) {
    SseRR(0x66, 0xC5, r, x);
    Byte(imm);
  }
  void Pinsrw(int x, int r, uint8_t imm) {
    SseRR(0x66, 0xC4, x, r);
    Byte(imm);
  }

 private:
  void Rex(bool w, int reg, int index, int base) {
    const uint8_t rex = static_cast<uint8_t>(0x40 | (w ? 8 : 0) | ((reg >> 3) & 1) << 2 |
                                             ((index >> 3) & 1) << 1 | ((base >> 3) & 1));
    if (rex != 0x40) Byte(rex);
  }
  void Opcode(std::initializer_list<uint8_t> op) {
    for (uint8_t b : op) Byte(b);
  }
  // reg, r/m register form.
  void OpRR(bool w, std::initializer_list<uint8_t> op, int reg, int rm) {
    Rex(w, reg, 0, rm);
    Opcode(op);
    Byte(static_cast<uint8_t>(0xC0 | (reg & 7) << 3 | (rm & 7)));
  }
  // reg, [memory] with a 32-bit displacement.
  void Op(bool w, std::initializer_list<uint8_t> op, int reg, Mem m) {
    Rex(w, reg, m.index < 0 ? 0 : m.index, m.base);
    Opcode(op);
    if (m.index >= 0 || (m.base & 7) == RSP) {
      const int index = m.index < 0 ? RSP : m.index;  // 100 = no index
      Byte(static_cast<uint8_t>(0x84 | (reg & 7) << 3));
      Byte(static_cast<uint8_t>(m.scale_log2 << 6 | (index & 7) << 3 | (m.base & 7)));
    } else {
      Byte(static_cast<uint8_t>(0x80 | (reg & 7) << 3 | (m.base & 7)));
    }
    Dword(m.disp);
  }
  void ShiftImm(uint8_t op, int ext, int x, uint8_t n) {
    Byte(0x66);
    OpRR(false, {0x0F, op}, ext, x);
    Byte(n);
  }

  uint8_t* out_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflow_ = false;
};

enum Xmm : int { X0 = 0, X1, X2, X3, X4, X5, X6, X7, X8, X9, X10, X11, X12, X13, X14, X15 };

// --- the register map of a loop --------------------------------------------------------------

// General-purpose registers.
constexpr int kArgsReg = RDI;          // the BlitLoopArgs record
constexpr int kDstReg = RSI;           // the destination pixel
constexpr int kSrcReg = RDX;           // the source pixel (scaling: the source row)
constexpr int kPixelCountReg = RCX;    // pixels left in the row
constexpr int kRowCountReg = R8;       // rows left
constexpr int kProductRowReg = R9;     // ProductTable[opacity]
constexpr int kWeightTableReg = R14;   // WeightTable
constexpr int kConstantsReg = R15;     // the fragments' constants
constexpr int kSourceWeightReg = RBP;  // SourceWeightTable
constexpr int kSrcStrideReg = R10;     // the source stride (scaling)
constexpr int kXPosReg = RBX;          // the x position, 32.32 (scaling)
constexpr int kYPosReg = R12;          // the y position, 32.32 (scaling)
constexpr int kXStepReg = R13;         // the x step (scaling)
constexpr int kScratchReg = RAX;       // scratch
constexpr int kWeightReg = RAX;        // the pixel's weight, from the pixel head to the blend
constexpr int kScratch2Reg = R11;      // scratch
// The registers the prologue saves and the epilogue restores (in reverse).
constexpr std::array<int, 6> kSavedRegs = {RBX, RBP, R12, R13, R14, R15};

// SSE registers; xmm3, xmm4 and xmm9 to xmm12 are scratch.
constexpr int kSrcWords = X0;       // the source pixel as four words
constexpr int kDstWords = X1;       // the destination pixel as four words
constexpr int kMultiplier = X2;     // the multiplier words
constexpr int kTintInverse = X5;    // tint: 256 - the colour's multiplier
constexpr int kTintColour = X6;     // tint: the colour x its multiplier
constexpr int kZero = X7;           // zero
constexpr int kRowWeights = X8;     // the row's vertical bilinear weights
constexpr int kConstInverse = X13;  // 256 - the constant multiplier (weight = the opacity)
constexpr int k256Words = X15;      // 256 in each word

Mem Arg(int32_t offset) {
  return Mem{kArgsReg, offset};
}
Mem Constant(int32_t offset) {
  return Mem{kConstantsReg, offset};
}

// --- fragments -------------------------------------------------------------------------------

class LoopWriter {
 public:
  LoopWriter(Assembler& a, uint32_t flags, bool scaling, bool mirror)
      : a_(a),
        flags_(flags),
        scaling_(scaling),
        mirror_(mirror),
        layer_((flags & dib_flags::kModeMask) == 0 && (flags & dib_flags::kLayer) != 0),
        // Weighted by the opacity alone, the multiplier is the same for every pixel.
        constant_multiplier_(!(flags & dib_flags::kSourceAlpha) && !layer_) {}

  void Prologue() {
    for (int r : kSavedRegs) a_.Push(r);
    a_.MovRM64(kDstReg, Arg(kArgDst));
    a_.MovRM64(kSrcReg, Arg(kArgSrc));
    a_.MovRM64(kRowCountReg, Arg(kArgHeight));
    a_.MovRM64(kProductRowReg, Arg(kArgProduct));
    a_.MovRM64(kWeightTableReg, Arg(kArgWeights));
    a_.MovRM64(kConstantsReg, Arg(kArgConstants));
    a_.MovRM64(kSourceWeightReg, Arg(kArgSourceWeight));
    a_.Pxor(kZero, kZero);
    a_.MovdqaXM(k256Words, Constant(kK256));
    if (constant_multiplier_) {
      a_.MovRM32(kWeightReg, Arg(kArgOpacity));
      a_.MovqXM(kMultiplier, Mem{kWeightTableReg, 0, kWeightReg, 3});
      a_.Movdqa(kConstInverse, k256Words);
      a_.Psubw(kConstInverse, kMultiplier);
    }
    if (flags_ & dib_flags::kTint) {
      // xmm5 = 256 - m and xmm6 = colour x m, m the multiplier of the colour's alpha.
      a_.MovRM32(kWeightReg, Arg(kArgColour));
      a_.ShrRI32(kWeightReg, 24);
      a_.MovqXM(kMultiplier, Mem{kWeightTableReg, 0, kWeightReg, 3});
      a_.Movdqa(kTintInverse, k256Words);
      a_.Psubw(kTintInverse, kMultiplier);
      a_.MovdXM(kTintColour, Arg(kArgColour));
      a_.Punpcklbw(kTintColour, kZero);
      a_.Pmullw(kTintColour, kMultiplier);
      if (constant_multiplier_) {
        a_.MovRM32(kWeightReg, Arg(kArgOpacity));
        a_.MovqXM(kMultiplier, Mem{kWeightTableReg, 0, kWeightReg, 3});
      }
    }
    if (scaling_) {
      a_.MovRM64(kSrcStrideReg, Arg(kArgSrcStride));
      a_.MovRM64(kScratch2Reg, Arg(kArgSteps));
      a_.MovRM64(kXStepReg, Mem{kScratch2Reg, kStepsXStep});
      a_.MovRM64(kYPosReg, Arg(kArgYPos));
    }
  }

  void RowHead() {
    a_.MovRM64(kPixelCountReg, Arg(kArgWidth));
    if (!scaling_) return;
    a_.MovRM64(kScratch2Reg, Arg(kArgSteps));
    a_.MovRM32(kXPosReg, Mem{kScratch2Reg, kStepsXFraction});
    // The source row: source start + (y position >> 32) x stride.
    a_.MovRR64(kScratchReg, kYPosReg);
    a_.ShrRI64(kScratchReg, 32);
    a_.ImulRR64(kScratchReg, kSrcStrideReg);
    a_.MovRM64(kSrcReg, Arg(kArgSrc));
    a_.AddRR64(kSrcReg, kScratchReg);
    if (flags_ & dib_flags::kBilinear) {
      // The row's weights from the y fraction.
      FractionWeights(kYPosReg, kRowWeights, X9);
      a_.Movdqa(kRowWeights, X9);
    }
  }

  // The source pixel as four words in xmm0 and its weight in eax.
  void PixelHead() {
    if (!scaling_) {
      a_.MovdXM(kSrcWords, Mem{kSrcReg, 0});
      a_.Punpcklbw(kSrcWords, kZero);
      if (flags_ & dib_flags::kSourceAlpha) {
        a_.MovzxByte(kWeightReg, Mem{kSrcReg, 3});
        a_.MovzxByte(kWeightReg, Mem{kProductRowReg, 0, kWeightReg, 0});
      } else if (layer_) {
        a_.MovRM32(kWeightReg, Arg(kArgOpacity));
      }
      return;
    }
    // r11 = the sampled pixel: row + column x 4 (minus when mirrored).
    a_.MovRR64(kScratchReg, kXPosReg);
    a_.ShrRI64(kScratchReg, 32);
    if (mirror_) a_.NegR64(kScratchReg);
    a_.Lea64(kScratch2Reg, Mem{kSrcReg, 0, kScratchReg, 2});
    if (flags_ & dib_flags::kBilinear) {
      Bilinear();
    } else {
      a_.MovdXM(kSrcWords, Mem{kScratch2Reg, 0});
      a_.Punpcklbw(kSrcWords, kZero);
    }
    if (flags_ & dib_flags::kSourceAlpha) {
      a_.Pextrw(kWeightReg, kSrcWords, 3);
      a_.MovzxByte(kWeightReg, Mem{kProductRowReg, 0, kWeightReg, 0});
    } else if (layer_) {
      a_.MovRM32(kWeightReg, Arg(kArgOpacity));
    }
  }

  // The 2 x 2 block at r11 interpolated into xmm0 (its neighbour column to the left when
  // mirrored); with the source's alpha as weight the transparent pixels first take their
  // partners' colours.
  void Bilinear() {
    const int32_t next = mirror_ ? -4 : 4;
    a_.MovdXM(X3, Mem{kScratch2Reg, 0});
    a_.MovdXM(X4, Mem{kScratch2Reg, next});
    a_.Punpckldq(X3, X4);
    a_.MovdXM(X9, Mem{kScratch2Reg, 0, kSrcStrideReg, 0});
    a_.MovdXM(X4, Mem{kScratch2Reg, next, kSrcStrideReg, 0});
    a_.Punpckldq(X9, X4);
    a_.Punpcklqdq(X3, X9);  // [tl, tr, bl, br]
    if (flags_ & dib_flags::kSourceAlpha) KeepColours();
    // Horizontal: (first x (256 - fx) + second x fx) >> 8 in each row.
    FractionWeights(kXPosReg, X9, X10);
    a_.Movdqa(kSrcWords, X3);
    a_.Punpcklbw(kSrcWords, kZero);  // [tl | tr]
    a_.Punpckhbw(X3, kZero);         // [bl | br]
    a_.Pmullw(kSrcWords, X10);
    a_.Pmullw(X3, X10);
    FoldHalves(kSrcWords, X9);
    FoldHalves(X3, X9);
    // Vertical: (top x (256 - fy) + bottom x fy) >> 8.
    a_.Punpcklqdq(kSrcWords, X3);
    a_.Pmullw(kSrcWords, kRowWeights);
    FoldHalves(kSrcWords, X9);
  }

  // out = (256 - f) x 4 | f x 4 and f_words = f x 8, f the top byte of the fraction (low half)
  // of a 32.32 position.
  void FractionWeights(int position, int f_words, int out) {
    a_.MovRR32(kScratchReg, position);
    a_.ShrRI32(kScratchReg, 24);
    a_.MovdXR(f_words, kScratchReg);
    a_.Pshuflw(f_words, f_words, 0);
    a_.Punpcklqdq(f_words, f_words);
    a_.Movdqa(out, k256Words);
    a_.Psubw(out, f_words);
    a_.Punpcklqdq(out, f_words);
  }

  // x.low = (x.low + x.high) >> 8, words.
  void FoldHalves(int x, int scratch) {
    a_.Movdqa(scratch, x);
    a_.Psrldq(scratch, 8);
    a_.Paddw(x, scratch);
    a_.Psrlw(x, 8);
  }

  // xmm3 = [tl, tr, bl, br]: a pixel with A = 0 takes its row partner's colour (the left one
  // is tested first); then when both top pixels are transparent they take the bottom colours,
  // else when both bottom ones are they take the top colours. A stays as it was.
  void KeepColours() {
    a_.Movdqa(X9, X3);
    a_.PandM(X9, Constant(kKAlpha));
    a_.Pcmpeqd(X9, kZero);     // zA: the transparent lanes
    a_.Pshufd(X10, X3, 0xB1);  // the row partners
    a_.PandM(X10, Constant(kKRgb));
    a_.Pshufd(X11, X9, 0xB1);  // the partners' zA
    a_.MovdqaXM(X12, Constant(kKFirst));
    a_.Pandn(X12, X11);  // ~first & zS
    a_.Pandn(X12, X9);   // zA & (first | ~zS)
    Select(X12, X10);
    a_.Pshufd(X10, X9, 0xB1);
    a_.Pand(X10, X9);           // both of the row transparent: [t, t, b, b]
    a_.Pshufd(X11, X10, 0x4E);  // [b, b, t, t]
    a_.MovdqaXM(X12, Constant(kKTop));
    a_.Pandn(X12, X11);        // ~top & swapped
    a_.Pandn(X12, X10);        // top lanes: t; bottom lanes: b & ~t
    a_.Pshufd(X10, X3, 0x4E);  // the other row
    a_.PandM(X10, Constant(kKRgb));
    Select(X12, X10);
  }

  // xmm3 = (cond & value) | (~cond & xmm3); clobbers cond and xmm11.
  void Select(int cond, int value) {
    a_.Movdqa(X11, cond);
    a_.Pand(cond, value);
    a_.Pandn(X11, X3);
    a_.Por(X11, cond);
    a_.Movdqa(X3, X11);
  }

  void Pixel() {
    if (flags_ & dib_flags::kGrey) {
      // All four words become (29 B + 150 G + 77 R) >> 8.
      a_.Movdqa(X3, kSrcWords);
      a_.PmullwM(X3, Constant(kKGrey));
      a_.Pshuflw(X4, X3, 0x01);
      a_.Pshuflw(X9, X3, 0x02);
      a_.Paddw(X3, X4);
      a_.Paddw(X3, X9);
      a_.Psrlw(X3, 8);
      a_.Pshuflw(kSrcWords, X3, 0x00);
    }
    if (flags_ & dib_flags::kTint) {
      // s + floor((c - s) x m / 256) = (s x (256 - m) + c x m) >> 8; A keeps s.
      a_.Pmullw(kSrcWords, kTintInverse);
      a_.Paddw(kSrcWords, kTintColour);
      a_.Psrlw(kSrcWords, 8);
    }
    a_.MovdXM(kDstWords, Mem{kDstReg, 0});
    a_.Punpcklbw(kDstWords, kZero);
    const uint32_t mode = flags_ & dib_flags::kModeMask;
    if (layer_) {
      // idx = dA x 256 + a; colour toward s by SourceWeightTable[idx], A =
      // CompositeAlphaTable[idx].
      a_.MovzxByte(kScratch2Reg, Mem{kDstReg, 3});
      a_.ShlRI32(kScratch2Reg, 8);
      a_.AddRR32(kScratch2Reg, kWeightReg);
      a_.MovzxByte(kWeightReg, Mem{kSourceWeightReg, 0, kScratch2Reg, 0});
      a_.MovzxByte(kScratch2Reg,
                   Mem{kSourceWeightReg, kCompositeFromSourceWeight, kScratch2Reg, 0});
      a_.MovqXM(kMultiplier, Mem{kWeightTableReg, 0, kWeightReg, 3});
      Lerp(kSrcWords);
      a_.Pinsrw(kDstWords, kScratch2Reg, 3);
    } else {
      if (!constant_multiplier_) a_.MovqXM(kMultiplier, Mem{kWeightTableReg, 0, kWeightReg, 3});
      switch (mode) {
        case 0:
          Lerp(kSrcWords);
          break;
        case 1:  // d + floor(s x m / 256), saturated by the pack
          a_.Movdqa(X3, kSrcWords);
          a_.Pmullw(X3, kMultiplier);
          a_.Psrlw(X3, 8);
          a_.Paddw(kDstWords, X3);
          break;
        case 2:  // d - floor(s x m / 256), saturated at 0
          a_.Movdqa(X3, kSrcWords);
          a_.Pmullw(X3, kMultiplier);
          a_.Psrlw(X3, 8);
          a_.Psubusw(kDstWords, X3);
          break;
        case 3:  // t = approximate product of s and d
          a_.Movdqa(X3, kSrcWords);
          a_.Pmullw(X3, kDstWords);
          ApproxProduct(X3);
          Lerp(X3);
          break;
        case 4:  // t = 255 - approximate product of 255 - s and 255 - d
          a_.MovdqaXM(X3, Constant(kK255));
          a_.Psubw(X3, kSrcWords);
          a_.MovdqaXM(X4, Constant(kK255));
          a_.Psubw(X4, kDstWords);
          a_.Pmullw(X3, X4);
          ApproxProduct(X3);
          a_.MovdqaXM(X4, Constant(kK255));
          a_.Psubw(X4, X3);
          Lerp(X4);
          break;
        case 5:
          a_.Movdqa(X3, kSrcWords);
          a_.Pmaxsw(X3, kDstWords);
          Lerp(X3);
          break;
        default:
          a_.Movdqa(X3, kSrcWords);
          a_.Pminsw(X3, kDstWords);
          Lerp(X3);
          break;
      }
    }
    a_.Packuswb(kDstWords, kDstWords);
    if (flags_ & dib_flags::kChannelMask) {
      // (new & mask) | (d & ~mask) = ((new ^ d) & mask) ^ d.
      a_.MovdRX(kScratchReg, kDstWords);
      a_.MovRM32(kScratch2Reg, Mem{kDstReg, 0});
      a_.XorRR32(kScratchReg, kScratch2Reg);
      a_.AndRM32(kScratchReg, Arg(kArgMask));
      a_.XorRR32(kScratchReg, kScratch2Reg);
      a_.MovMR32(Mem{kDstReg, 0}, kScratchReg);
    } else {
      a_.MovdMX(Mem{kDstReg, 0}, kDstWords);
    }
  }

  // x holds the products s x d (words): q = x >> 8, then ((q x 0x8081) mod 65536) >> 7, low
  // byte.
  void ApproxProduct(int x) {
    a_.Psrlw(x, 8);
    a_.PmullwM(x, Constant(kK8081));
    a_.Psrlw(x, 7);
    a_.PandM(x, Constant(kKFF));
  }

  // xmm1 = (d x (256 - m) + t x m) >> 8 with m in xmm2 (its A word is 0, so A stays d's).
  void Lerp(int t) {
    int inverse = kConstInverse;
    if (!constant_multiplier_ || layer_) {
      a_.Movdqa(X9, k256Words);
      a_.Psubw(X9, kMultiplier);
      inverse = X9;
    }
    a_.Pmullw(kDstWords, inverse);
    a_.Pmullw(t, kMultiplier);
    a_.Paddw(kDstWords, t);
    a_.Psrlw(kDstWords, 8);
  }

  void PixelStep(size_t pixel_head) {
    a_.AddRI64(kDstReg, 4);
    if (scaling_) {
      a_.AddRR64(kXPosReg, kXStepReg);
    } else {
      a_.AddRI64(kSrcReg, mirror_ ? -4 : 4);
    }
    a_.DecR64(kPixelCountReg);
    a_.JnzTo(pixel_head);
  }

  void RowStep(size_t row_head) {
    a_.AddRM64(kDstReg, Arg(kArgDstSkip));
    if (scaling_) {
      a_.MovRM64(kScratch2Reg, Arg(kArgSteps));
      a_.AddRM64(kYPosReg, Mem{kScratch2Reg, kStepsYStep});
    } else {
      a_.AddRM64(kSrcReg, Arg(kArgSrcSkip));
    }
    a_.DecR64(kRowCountReg);
    a_.JnzTo(row_head);
  }

  void Epilogue() {
    if (scaling_) a_.MovMR64(Arg(kArgYPos), kYPosReg);
    for (auto r = kSavedRegs.rbegin(); r != kSavedRegs.rend(); ++r) a_.Pop(*r);
    a_.Ret();
  }

 private:
  Assembler& a_;
  uint32_t flags_;
  bool scaling_;
  bool mirror_;
  bool layer_;
  bool constant_multiplier_;
};

using LoopFn = void (*)(BlitLoopArgs*);

// The walk of a scaled axis may not leave the source: the number of samples whose integer
// offsets from the first stay below `room`.
int64_t SamplesWithin(int64_t room, uint32_t fraction, uint64_t step, int64_t wanted) {
  if (room <= 0 || wanted <= 0) return 0;
  const unsigned __int128 limit = static_cast<unsigned __int128>(room) << 32;
  if (limit <= fraction) return 0;
  if (step == 0) return wanted;
  const unsigned __int128 n = (limit - fraction - 1) / step + 1;
  return n < static_cast<unsigned __int128>(wanted) ? static_cast<int64_t>(n) : wanted;
}

// The last offset of a walk of n samples from `fraction` by `step` (32.32).
int64_t LastOffset(uint32_t fraction, uint64_t step, int64_t n) {
  const unsigned __int128 end =
      fraction + static_cast<unsigned __int128>(step) * static_cast<uint64_t>(n - 1);
  return static_cast<int64_t>(end >> 32);
}

// The walk's extreme samples (and, bilinear, their neighbours) lie inside the source: a last
// check before machine code that nobody else bounds reads the pixels.
bool WalkInside(const DibImage* src, int64_t first_col, int64_t first_row, bool mirror_x,
                bool mirror_y, const StretchSteps& st, int64_t width, int64_t height,
                bool bilinear) {
  const int64_t dx = LastOffset(st.x_fraction, st.x_step, width) + (bilinear ? 1 : 0);
  const int64_t dy = LastOffset(st.y_fraction, st.y_step, height) + (bilinear ? 1 : 0);
  const int64_t last_col = mirror_x ? first_col - dx : first_col + dx;
  const int64_t last_row = mirror_y ? first_row - dy : first_row + dy;
  return std::min(first_col, last_col) >= 0 && std::max(first_col, last_col) < src->Width() &&
         std::min(first_row, last_row) >= 0 && std::max(first_row, last_row) < src->Height();
}

// Blit's answers before the loop runs: refused, done (nothing to draw), or on to the drawing.
constexpr int kRefused = 0;
constexpr int kDone = 1;
constexpr int kDraw = 2;

// Whether the code generator takes the blit at all, and the opacity it draws with.
int CheckBlit(const DibImage* dst, const RECT* dst_rect, const DibImage* src, const RECT* src_rect,
              const DibBlendParams* params, uint32_t* opacity) {
  if (!UseMmx()) return kRefused;
  if (dst == nullptr || src == nullptr || dst_rect == nullptr || src_rect == nullptr) {
    return kRefused;
  }
  if (src->Depth() != 32 || dst->Depth() != 32 || !src->HasPixels() || !dst->HasPixels()) {
    return kRefused;
  }
  const uint32_t flags = params ? params->flags : 0;
  if ((flags & dib_flags::kModeMask) == 7) return kRefused;
  *opacity = 255;
  if (flags & dib_flags::kOpacity) {
    if (params->opacity == 0) return kDone;
    if (params->opacity > 255) return kRefused;
    *opacity = params->opacity;
  }
  return kDraw;
}

// The part of a blit that is drawn: both rectangles clipped, the directions and the walk.
struct BlitArea {
  RECT d;
  RECT s;  // mirrored axes keep their swapped ends
  bool mirror_x = false;
  bool mirror_y = false;
  bool scaling = false;
  bool bilinear = false;
  StretchSteps steps;  // scaling

  int Width() const { return d.right - d.left; }
  int Height() const { return d.bottom - d.top; }
  // The source pixel the walk starts on (the far end of a mirrored axis).
  int FirstCol() const { return mirror_x ? s.right - 1 : s.left; }
  int FirstRow() const { return mirror_y ? s.bottom - 1 : s.top; }
};

// Bilinear scaling needs two source pixels across and down and may not shrink to half or less.
bool BilinearFits(const RECT& d, const RECT& s) {
  const int64_t sw = std::abs(int64_t{s.right} - s.left);
  const int64_t sh = std::abs(int64_t{s.bottom} - s.top);
  const int64_t dw = int64_t{d.right} - d.left;
  const int64_t dh = int64_t{d.bottom} - d.top;
  return sw > 1 && sh > 1 && sw / 2 < dw && sh / 2 < dh;
}

// The last column and row (on the mirrored side of a mirrored axis) give way to the 2 x 2
// reads.
void LeaveRoomForBilinear(const BlitArea& area, RECT* s, RECT* bounds) {
  if (area.mirror_x) {
    s->right += 1;
    bounds->left += 1;
  } else {
    s->right -= 1;
    bounds->right -= 1;
  }
  if (area.mirror_y) {
    s->bottom += 1;
    bounds->top += 1;
  } else {
    s->bottom -= 1;
    bounds->bottom -= 1;
  }
}

// Clips a scaled blit so that every sample (and its neighbours) lies inside the source;
// false when nothing is left to draw.
bool ClipScaled(DibImage* dst, BlitArea* area, RECT bounds) {
  RECT& d = area->d;
  RECT& s = area->s;
  if (area->bilinear) LeaveRoomForBilinear(*area, &s, &bounds);
  if (!dst->ClipStretchBlit(&d, &s, &bounds, &area->steps)) return false;
  if (s.left < bounds.left || s.top < bounds.top || s.right > bounds.right ||
      s.bottom > bounds.bottom) {
    return false;
  }
  const int64_t room_x =
      area->mirror_x ? int64_t{s.right} - bounds.left : int64_t{bounds.right} - s.left;
  const int64_t room_y =
      area->mirror_y ? int64_t{s.bottom} - bounds.top : int64_t{bounds.bottom} - s.top;
  const StretchSteps& steps = area->steps;
  const int64_t w =
      SamplesWithin(room_x, steps.x_fraction, steps.x_step, int64_t{d.right} - d.left);
  const int64_t h =
      SamplesWithin(room_y, steps.y_fraction, steps.y_step, int64_t{d.bottom} - d.top);
  if (w <= 0 || h <= 0) return false;
  d.right = static_cast<int32_t>(d.left + w);
  d.bottom = static_cast<int32_t>(d.top + h);
  return true;
}

// The rectangles clipped against both images (same size or scaled); false when nothing is
// visible.
bool ClipArea(DibImage* dst, const DibImage* src, const RECT& dst_rect, const RECT& src_rect,
              uint32_t flags, BlitArea* area) {
  area->d = dst_rect;
  area->s = src_rect;
  area->mirror_x = area->s.right < area->s.left;
  area->mirror_y = area->s.bottom < area->s.top;
  area->scaling = NeedsStretch(&area->d, &area->s) != 0;
  RECT bounds = src->GetBounds();
  if (!area->scaling) return dst->ClipBlit(&area->d, &area->s, &bounds) != 0;
  area->bilinear = (flags & dib_flags::kBilinear) != 0 && BilinearFits(area->d, area->s);
  return ClipScaled(dst, area, bounds);
}

// The record the loop reads: the clipped area's first pixels, skips and the engine's tables.
BlitLoopArgs LoopArgs(DibImage* dst, DibImage* src, const BlitArea& area, uint32_t flags,
                      uint32_t opacity, const DibBlendParams* params) {
  const int width = area.Width();
  const int height = area.Height();
  const ptrdiff_t src_stride = area.mirror_y ? -src->Stride() : src->Stride();
  BlitLoopArgs args{};
  args.flags = flags;
  args.dst = dst->PixelAt(area.d.left, area.d.top);
  args.src = src->PixelAt(area.FirstCol(), area.FirstRow());
  args.dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
  args.src_skip = src_stride - (area.mirror_x ? -4 : 4) * static_cast<ptrdiff_t>(width);
  args.src_stride = src_stride;
  args.width = width;
  args.height = height;
  args.opacity = opacity;
  args.colour = params ? params->colour : 0;
  args.channel_mask = params ? params->channel_mask : 0xFFFFFFFFu;
  args.product_row = g_dib_tables.ProductTable[opacity];
  args.steps = &area.steps;
  args.y_position = area.steps.y_fraction;
  args.weight_table = g_dib_tables.WeightTable;
  args.source_weight_table = &g_dib_tables.SourceWeightTable[0][0];
  args.constants = &kConstants;
  return args;
}

}  // namespace

size_t BlitCompiler::EmitLoop(uint8_t* out, size_t capacity, uint32_t flags, bool scaling,
                              bool mirror) {
  Assembler a(out, capacity);
  LoopWriter w(a, flags, scaling, mirror);
  w.Prologue();
  const size_t row_head = a.Size();
  w.RowHead();
  const size_t pixel_head = a.Size();
  w.PixelHead();
  w.Pixel();
  w.PixelStep(pixel_head);
  w.RowStep(row_head);
  w.Epilogue();
  return a.Overflowed() ? 0 : a.Size();
}

BlitCompiler::BlitCompiler() = default;

BlitCompiler::~BlitCompiler() {
  if (code_ != nullptr) memory_->Release(code_, code_bytes_);
}

uint8_t* BlitCompiler::Acquire() {
  lock_.lock();
  if (code_ == nullptr) {
    platform::ExecMemory& memory = platform::GetExecMemory();
    const size_t page = platform::ExecPageSize();
    const size_t bytes = (kBufferBytes + page - 1) / page * page;
    code_ = static_cast<uint8_t*>(memory.Allocate(bytes));
    if (code_ != nullptr) {
      memory_ = &memory;
      code_bytes_ = bytes;
      has_loop_ = false;
    }
  }
  return code_;
}

void BlitCompiler::Leave() {
  lock_.unlock();
}

bool BlitCompiler::RunLoop(uint32_t code_flags, bool scaling, bool mirror, BlitLoopArgs* args) {
  uint8_t* code = Acquire();
  struct LeaveOnExit {
    BlitCompiler* self;
    ~LeaveOnExit() { self->Leave(); }
  } leave{this};
  if (code == nullptr) return false;
  if (!has_loop_ || cached_flags_ != code_flags || cached_scaling_ != scaling ||
      cached_mirror_ != mirror) {
    std::array<uint8_t, kBufferBytes> staged;
    const size_t size = EmitLoop(staged.data(), staged.size(), code_flags, scaling, mirror);
    if (size == 0) return false;
    has_loop_ = false;
    if (!memory_->MakeWritable(code_, code_bytes_)) return false;
    std::memcpy(code_, staged.data(), size);
    if (!memory_->MakeExecutable(code_, code_bytes_)) return false;
    has_loop_ = true;
    cached_flags_ = code_flags;
    cached_scaling_ = scaling;
    cached_mirror_ = mirror;
    ++emit_count_;
  }
  reinterpret_cast<LoopFn>(code_)(args);
  return true;
}

int BlitCompiler::Blit(DibImage* dst, RECT* dst_rect, DibImage* src, RECT* src_rect,
                       const DibBlendParams* params) {
#if defined(__x86_64__)
  uint32_t opacity = 255;
  const int verdict = CheckBlit(dst, dst_rect, src, src_rect, params, &opacity);
  if (verdict != kDraw) return verdict;
  uint32_t flags = params ? params->flags : 0;
  BlitArea area;
  if (!ClipArea(dst, src, *dst_rect, *src_rect, flags, &area)) return kDone;
  if (!area.bilinear) flags &= ~dib_flags::kBilinear;
  if ((flags & dib_flags::kModeMask) != 0) flags &= ~dib_flags::kLayer;
  if (area.scaling &&
      !WalkInside(src, area.FirstCol(), area.FirstRow(), area.mirror_x, area.mirror_y, area.steps,
                  area.Width(), area.Height(), area.bilinear)) {
    return kRefused;
  }
  BlitLoopArgs args = LoopArgs(dst, src, area, flags, opacity, params);
  return RunLoop(flags & kBlitCodeFlags, area.scaling, area.mirror_x, &args) ? kDone : kRefused;
#else
  (void)dst;
  (void)dst_rect;
  (void)src;
  (void)src_rect;
  (void)params;
  return 0;
#endif
}
