// Sprite nodes: scene nodes with a place in 2D space (float position, pivot, scale, two sets
// of rotations), a per-frame user callback and the transform matrix they are drawn with.
// SpriteGroup is a sprite that is also a group, with a box of its own.
//
// The full transform is evaluated by the draw passes (nested through the tree with CurrentMatrix
// and the global matrix stack) and by the local/world conversions, which move points by the
// node's world position only.
#pragma once

#include <cstdint>

#include "graphics/dib/dib_types.h"
#include "scene/scene_node.h"

#ifndef VELORA_POINT_DEFINED
#define VELORA_POINT_DEFINED
struct POINT {
  int32_t x, y;
};
#endif

struct Float3 {
  float x, y, z;
};

// Four rows of four floats; a point is a row vector multiplied from the left, so row 3 holds
// the translation. Angles are in 1/65536 of a turn; only their low 16 bits count.
struct Matrix4 {
  float m[4][4];

  static Matrix4 Identity();
  void Translate(float x, float y, float z);
  void Translate(const Float3& t) { Translate(t.x, t.y, t.z); }
  void RotateX(int32_t angle);
  void RotateY(int32_t angle);
  void RotateZ(int32_t angle);
  void RotateYXZ(int32_t x_angle, int32_t y_angle, int32_t z_angle);
  void Scale(float sx, float sy, float sz);
  void Scale(const Float3& s) { Scale(s.x, s.y, s.z); }
  // x = m00 px + m10 py + m20 pz + m30 (likewise y), truncated toward zero and kept to 16 bits.
  // No perspective divide.
  void ProjectPoint(const Float3& p, int16_t* x, int16_t* y) const;

  // Copies the matrix onto the stack. Refused (false, nothing written) when the stack is full
  // or was never allocated.
  static bool Push(const Matrix4& matrix);
  // Copies the top entry back into the matrix. Refused (false, matrix unchanged) when empty.
  static bool Pop(Matrix4& matrix);
};

// The radians of one angle unit: 2 pi at single precision divided by 65536.
constexpr double kAngleUnit = 9.58738019107841e-05;

// The global stack of saved matrices. Start-up allocates room for 128 and frees it at exit.
struct MatrixStack {
  static void Alloc(int count);
  static void Free();
  static int Depth();
  static int Capacity();
};

// The global matrix every sprite is drawn with; identity at start.
extern Matrix4 CurrentMatrix;

// Accumulated world parameters: five float triples.
struct TransformParams {
  Float3 position, pivot, scale, rotation, pre_rotation;
  static TransformParams Identity();
};

// A node's own angle triple (1/65536 of a turn).
struct Angle3 {
  int32_t x, y, z;
};

struct TransformFlag {
  static constexpr uint32_t Pivot = 1;
  static constexpr uint32_t Scale = 2;
  static constexpr uint32_t Rotate = 4;
  static constexpr uint32_t PreRotate = 8;
};

class SpriteNode : public virtual SceneNode {
 public:
  using UserCallback = int (*)(SpriteNode* node);

  explicit SpriteNode(uintptr_t user_word = 0);

  // The integer point as floats, through the virtual SetPosition.
  virtual void SetPositionInt(const POINT* point);
  virtual void SetPosition(float x, float y);
  // Leaves the rectangle unchanged.
  virtual void GetBounds(RECT* out);
  // Move by the node's world position (no rotation or scaling of the points themselves).
  virtual void LocalToWorldPoints(POINT* points, int count);
  virtual void LocalToWorldRect(RECT* rect);
  virtual void WorldToLocalPoints(POINT* points, int count);
  virtual void WorldToLocalRect(RECT* rect);
  virtual void ApplyTransform(Matrix4* matrix);
  virtual void AccumulateTransform(TransformParams* world);

  // Callback: runs the user callback and returns 0; other codes as a plain node.
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  // The user callback, when set.
  void Update() override { RunCallback(); }

  void InitTransform();
  void ResetWorldTransform();
  int RunCallback();
  // The node's world position: the parents' transforms applied to its own position.
  void WorldPosition(int16_t* x, int16_t* y);

  uintptr_t user_word;
  UserCallback callback = nullptr;
  Matrix4* matrix = &CurrentMatrix;
  Float3 position{0, 0, 0};
  Float3 pivot{0, 0, 0};
  Float3 scale{1, 1, 1};
  Angle3 rotation{0, 0, 0};
  Angle3 pre_rotation{0, 0, 0};
  uint32_t transform_flags = TransformFlag::Pivot | TransformFlag::Scale;
  TransformParams world = TransformParams::Identity();

 protected:
  int HandleSpriteMessage(uint32_t code, MessageArg a, MessageArg b);
  // The world parameters of the chain of parents (identity without a parent).
  TransformParams ParentWorld(Matrix4* out_matrix);
};

class SpriteGroup : public SpriteNode, public SceneGroup {
 public:
  SpriteGroup();

  // {wx, wy, wx + width x world scale x, wy + height x world scale y}, truncated.
  void GetBounds(RECT* out) override;
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  // The user callback, then the children.
  void Update() override;
  // Shown only: the children under this group's transform, pushed and popped around them.
  void Draw(DrawContext* context) override;

  int16_t width = 0;
  int16_t height = 0;

 protected:
  int HandleSpriteGroupMessage(uint32_t code, MessageArg a, MessageArg b);
};
