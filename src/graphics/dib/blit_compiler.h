// The blit code generator of 32-bit images (flag 0x80000000): a loop specialised for one
// combination of flags, scaling and horizontal mirroring is assembled from fixed instruction
// fragments into a small buffer of executable memory, kept, and run directly. The next blit
// through the same image that asks for the same combination reuses the loop; any other
// combination rebuilds it. On x86-64 the fragments are SSE2 instructions that work on one pixel
// unpacked to four 16-bit words, with the arithmetic of the MMX rows.
//
// What a loop can do, fragment by fragment: grey (0x80000), tint toward the colour word by its
// alpha (0x40), one of the seven blend modes, the composite onto a destination with its own
// alpha (0x20, normal mode only), the weight by the source's alpha (0x800), the channel mask
// (0x200), nearest or bilinear scaling (0x2000) and mirroring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "graphics/dib/dib_image.h"

namespace platform {
class ExecMemory;
}

// What a generated loop receives (through one pointer, in this order).
struct BlitLoopArgs {
  uint64_t flags;
  uint8_t* dst;        // the first destination pixel
  const uint8_t* src;  // the first source pixel (scaling: of the first source row)
  int64_t dst_skip;    // stride - 4 x width
  int64_t src_skip;    // same size: the (possibly negated) stride less the row's bytes
  int64_t src_stride;  // possibly negated
  int64_t width;
  int64_t height;
  uint64_t opacity;            // 0..255
  uint64_t colour;             // B, G, R, A
  uint64_t channel_mask;       // with 0x200
  const uint8_t* product_row;  // ProductTable[opacity]
  const StretchSteps* steps;   // scaling
  uint64_t y_position;         // scaling: 32.32, starting at the y start fraction; updated
  // The engine's tables and the fragments' constants.
  const uint16_t (*weight_table)[4];
  const uint8_t* source_weight_table;  // [256][256]
  const void* constants;
};

// The null code buffer of 8-bit images is NullBlitCompiler (dib_image.h).
class BlitCompiler : public CodeBuffer {
 public:
  // Room for the longest loop the fragments make (far more than needed).
  static constexpr size_t kBufferBytes = 2048;

  BlitCompiler();
  ~BlitCompiler() override;

  // 1 done (also when nothing is visible), 0 refused: without MMX, for a source that is not
  // 32-bit, an opacity above 255, blend mode 7, or when no executable memory can be had. The
  // source rectangle already carries the mirror swaps.
  int Blit(DibImage* dst, RECT* dst_rect, DibImage* src, RECT* src_rect,
           const DibBlendParams* params) override;

  // How many loops this object has assembled (tests and benchmarks).
  int EmitCount() const { return emit_count_; }

  // The machine code of the loop for a combination, into `out` (at most `capacity` bytes).
  // Returns its length, 0 when it does not fit. `flags` are the flags the loop is made for.
  static size_t EmitLoop(uint8_t* out, size_t capacity, uint32_t flags, bool scaling, bool mirror);

 private:
  // Enters the object's lock (the caller leaves it with Leave) and returns the code buffer,
  // allocated on first use; null when it cannot be had.
  uint8_t* Acquire();
  void Leave();
  // Runs the loop for a combination on `args`, assembling it first unless it is the one kept.
  // False when no loop can be had (no executable memory, or it does not fit).
  bool RunLoop(uint32_t code_flags, bool scaling, bool mirror, BlitLoopArgs* args);

  std::mutex lock_;
  uint8_t* code_ = nullptr;
  size_t code_bytes_ = 0;
  platform::ExecMemory* memory_ = nullptr;  // the backend the buffer came from
  bool has_loop_ = false;
  uint32_t cached_flags_ = 0;
  bool cached_scaling_ = false;
  bool cached_mirror_ = false;
  int emit_count_ = 0;
};

// The flag bits that change a generated loop.
constexpr uint32_t kBlitCodeFlags = 0x7 | 0x20 | 0x40 | 0x200 | 0x800 | 0x2000 | 0x80000;
