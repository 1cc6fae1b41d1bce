/*
 * Turns each sprite's position, rotations, scale and pivot into matrices, in two separate ways.
 * Drawing nests through CurrentMatrix: a shown group saves it on the stack, applies its own
 * transform, draws its children and restores it, so children find the parent's transform in place.
 * Conversions instead climb the parents with GetWorldTransform and build a fresh matrix from
 * identity, so they do not depend on a draw being under way. The stack is shared by all groups and
 * must be allocated before they can draw their children.
 */
#include "scene/sprite_node.h"

#include <cmath>
#include <cstring>

Matrix4 CurrentMatrix = Matrix4::Identity();

namespace {

Matrix4* g_stack_base = nullptr;
int g_stack_depth = 0;
int g_stack_capacity = 0;

void SinCos(int32_t angle, float* s, float* c) {
  // The mask also wraps negative angles: 16384 is a quarter turn, and -16384 becomes 49152, three
  // quarters.
  const float theta =
      static_cast<float>(static_cast<uint32_t>(angle) & 0xFFFFu) * static_cast<float>(kAngleUnit);
  *s = std::sin(theta);
  *c = std::cos(theta);
}

// Truncation toward zero into 32 bits, saturating instead of overflowing.
int32_t TruncInt32(float f) {
  // NaN is the one value unequal to itself and gives 0. The range tests must precede the cast,
  // which is undefined in C++ for values that do not fit.
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

int16_t TruncInt16(float f) {
  // Keeps the low 16 bits, so large values wrap rather than saturate: 70000 becomes 4464.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TruncInt32(f))));
}

}  // namespace

// --- Matrix4 ---------------------------------------------------------------------------------

Matrix4 Matrix4::Identity() {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

void Matrix4::Translate(float x, float y, float z) {
  // The offset passes through the rows already in the matrix, so it is turned and scaled by what
  // was applied before: under a scale of 2, moving by 10 shifts row 3 by 20.
  for (int j = 0; j < 4; ++j) m[3][j] += x * m[0][j] + y * m[1][j] + z * m[2][j];
}

void Matrix4::RotateX(int32_t angle) {
  float s, c;
  SinCos(angle, &s, &c);
  for (int j = 0; j < 4; ++j) {
    // Both old values are saved first, since each new row is built from the two of them.
    const float r1 = m[1][j], r2 = m[2][j];
    m[1][j] = c * r1 + s * r2;
    m[2][j] = c * r2 - s * r1;
  }
}

void Matrix4::RotateY(int32_t angle) {
  float s, c;
  SinCos(angle, &s, &c);
  for (int j = 0; j < 4; ++j) {
    const float r0 = m[0][j], r2 = m[2][j];
    m[0][j] = c * r0 - s * r2;
    m[2][j] = c * r2 + s * r0;
  }
}

void Matrix4::RotateZ(int32_t angle) {
  float s, c;
  SinCos(angle, &s, &c);
  for (int j = 0; j < 4; ++j) {
    const float r0 = m[0][j], r1 = m[1][j];
    m[0][j] = c * r0 + s * r1;
    m[1][j] = c * r1 - s * r0;
  }
}

void Matrix4::RotateYXZ(int32_t x_angle, int32_t y_angle, int32_t z_angle) {
  RotateY(y_angle);
  RotateX(x_angle);
  RotateZ(z_angle);
}

void Matrix4::Scale(float sx, float sy, float sz) {
  // Scales the columns of the first three rows, so the factors act along the outer axes, after any
  // rotation already held. Row 3 is left out, so the origin stays where it is.
  for (int i = 0; i < 3; ++i) {
    m[i][0] *= sx;
    m[i][1] *= sy;
    m[i][2] *= sz;
  }
}

void Matrix4::ProjectPoint(const Float3& p, int16_t* x, int16_t* y) const {
  const float fx = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
  const float fy = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
  *x = TruncInt16(fx);
  *y = TruncInt16(fy);
}

bool Matrix4::Push(const Matrix4& matrix) {
  if (!g_stack_base || g_stack_depth >= g_stack_capacity) return false;
  g_stack_base[g_stack_depth++] = matrix;
  return true;
}

bool Matrix4::Pop(Matrix4& matrix) {
  if (!g_stack_base || g_stack_depth <= 0) return false;
  matrix = g_stack_base[--g_stack_depth];
  return true;
}

void MatrixStack::Alloc(int count) {
  // An earlier stack is dropped with its saved entries. A count of 0 or less leaves no stack, and
  // Push then refuses.
  Free();
  if (count <= 0) return;
  g_stack_base = new Matrix4[count];
  g_stack_capacity = count;
  g_stack_depth = 0;
}

void MatrixStack::Free() {
  delete[] g_stack_base;
  g_stack_base = nullptr;
  g_stack_capacity = 0;
  g_stack_depth = 0;
}

int MatrixStack::Depth() {
  return g_stack_depth;
}
int MatrixStack::Capacity() {
  return g_stack_capacity;
}

TransformParams TransformParams::Identity() {
  TransformParams t{};
  t.scale = Float3{1, 1, 1};
  return t;
}

// --- SpriteNode ------------------------------------------------------------------------------

SpriteNode::SpriteNode(uintptr_t word) {
  InitTransform();
  user_word = word;
}

void SpriteNode::InitTransform() {
  callback = nullptr;
  position = pivot = Float3{0, 0, 0};
  rotation = pre_rotation = Angle3{0, 0, 0};
  scale = Float3{1, 1, 1};
  // The rotation bits start off, so the rotation fields do not affect the matrix until their flags
  // are set.
  transform_flags = TransformFlag::Pivot | TransformFlag::Scale;
  matrix = &CurrentMatrix;
  world = TransformParams::Identity();
}

void SpriteNode::ResetWorldTransform() {
  // The defaults are set first because a parent that does not know GetTransform leaves both values
  // untouched.
  matrix = &CurrentMatrix;
  world = TransformParams::Identity();
  if (Parent()) {
    Parent()->HandleMessage(NodeMessage::GetTransform, reinterpret_cast<MessageArg>(&matrix),
                            reinterpret_cast<MessageArg>(&world));
  }
}

int SpriteNode::RunCallback() {
  return callback ? callback(this) : 0;
}

void SpriteNode::SetPositionInt(const POINT* point) {
  SetPosition(static_cast<float>(point->x), static_cast<float>(point->y));
}

void SpriteNode::SetPosition(float x, float y) {
  position.x = x;
  position.y = y;
}

void SpriteNode::GetBounds(RECT*) {}

TransformParams SpriteNode::ParentWorld(Matrix4* out_matrix) {
  Matrix4 m = Matrix4::Identity();
  TransformParams w = TransformParams::Identity();
  if (Parent()) {
    Parent()->HandleMessage(NodeMessage::GetWorldTransform, reinterpret_cast<MessageArg>(&m),
                            reinterpret_cast<MessageArg>(&w));
  }
  if (out_matrix) *out_matrix = m;
  return w;
}

void SpriteNode::WorldPosition(int16_t* x, int16_t* y) {
  Matrix4 m;
  // The parents' matrix is applied to this node's position alone; its own pivot, scale and
  // rotations do not enter.
  ParentWorld(&m);
  m.ProjectPoint(position, x, y);
}

void SpriteNode::LocalToWorldPoints(POINT* points, int count) {
  int16_t wx, wy;
  WorldPosition(&wx, &wy);
  for (int i = 0; i < count; ++i) {
    points[i].x += wx;
    points[i].y += wy;
  }
}

void SpriteNode::LocalToWorldRect(RECT* rect) {
  int16_t wx, wy;
  WorldPosition(&wx, &wy);
  rect->left += wx;
  rect->right += wx;
  rect->top += wy;
  rect->bottom += wy;
}

void SpriteNode::WorldToLocalPoints(POINT* points, int count) {
  // Converting the point (0, 0) yields the world offset to subtract. Going through the virtual
  // LocalToWorldPoints keeps the two directions matched if a subclass overrides it.
  POINT origin{0, 0};
  LocalToWorldPoints(&origin, 1);
  for (int i = 0; i < count; ++i) {
    points[i].x -= origin.x;
    points[i].y -= origin.y;
  }
}

void SpriteNode::WorldToLocalRect(RECT* rect) {
  POINT origin{0, 0};
  LocalToWorldPoints(&origin, 1);
  rect->left -= origin.x;
  rect->right -= origin.x;
  rect->top -= origin.y;
  rect->bottom -= origin.y;
}

// The order matters, as each step works in the axes left by the one before. From identity, with
// position x 100, scale 2 and pivot x 10, row 3 becomes 100 and then 100 - 10 x 2 = 80, so the
// local point 10 lands on 100: the pivot sits at the position.
void SpriteNode::ApplyTransform(Matrix4* m) {
  if (!m) return;
  if (transform_flags & TransformFlag::PreRotate)
    m->RotateYXZ(pre_rotation.x, pre_rotation.y, pre_rotation.z);
  m->Translate(position);
  if (transform_flags & TransformFlag::Rotate) m->RotateYXZ(rotation.x, rotation.y, rotation.z);
  if (transform_flags & TransformFlag::Scale) m->Scale(scale);
  if (transform_flags & TransformFlag::Pivot) m->Translate(-pivot.x, -pivot.y, -pivot.z);
}

void SpriteNode::AccumulateTransform(TransformParams* w) {
  // A plain running total by component, regardless of transform_flags; positions are added without
  // the parents' rotation or scale, so the matrix is the source for real places.
  if (!w) return;
  w->rotation.x += static_cast<float>(rotation.x);
  w->rotation.y += static_cast<float>(rotation.y);
  w->rotation.z += static_cast<float>(rotation.z);
  w->scale.x *= scale.x;
  w->scale.y *= scale.y;
  w->scale.z *= scale.z;
  w->pivot.x += pivot.x;
  w->pivot.y += pivot.y;
  w->pivot.z += pivot.z;
  w->pre_rotation.x += static_cast<float>(pre_rotation.x);
  w->pre_rotation.y += static_cast<float>(pre_rotation.y);
  w->pre_rotation.z += static_cast<float>(pre_rotation.z);
  w->position.x += position.x;
  w->position.y += position.y;
  w->position.z += position.z;
}

int SpriteNode::HandleSpriteMessage(uint32_t code, MessageArg a, MessageArg b) {
  if (code == NodeMessage::Callback) {
    RunCallback();
    return 0;
  }
  return SceneNode::HandleMessage(code, a, b);
}

int SpriteNode::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  return HandleSpriteMessage(code, a, b);
}

// --- SpriteGroup -----------------------------------------------------------------------------

SpriteGroup::SpriteGroup() : SpriteNode(0) {}

void SpriteGroup::GetBounds(RECT* out) {
  Matrix4 m;
  const TransformParams w = ParentWorld(&m);
  int16_t wx, wy;
  m.ProjectPoint(position, &wx, &wy);
  out->left = wx;
  out->top = wy;
  // Rotation does not count here. With wx 10, width 50, parent scale 2 and own scale 1.5, right is
  // 10 + 50 x 3 = 160.
  out->right = TruncInt32(static_cast<float>(wx) + width * (w.scale.x * scale.x));
  out->bottom = TruncInt32(static_cast<float>(wy) + height * (w.scale.y * scale.y));
}

int SpriteGroup::HandleSpriteGroupMessage(uint32_t code, MessageArg a, MessageArg b) {
  switch (code) {
    case NodeMessage::Callback:
      RunCallback();
      return 0;
    case NodeMessage::GetTransform:
      if (b) *reinterpret_cast<TransformParams*>(b) = world;
      if (a) *reinterpret_cast<Matrix4**>(a) = matrix;
      return 0;
    case NodeMessage::GetWorldTransform:
      // Parents go first, so the transforms are applied from the root down to this group.
      if (Parent()) Parent()->HandleMessage(code, a, b);
      ApplyTransform(reinterpret_cast<Matrix4*>(a));
      AccumulateTransform(reinterpret_cast<TransformParams*>(b));
      return 0;
    case NodeMessage::HitTest: {
      // A hidden group leaves the output untouched, so the caller must have set it to null
      // beforehand.
      if (!IsShown()) return 0;
      auto* pt = reinterpret_cast<POINT*>(a);
      auto* out = reinterpret_cast<SceneNode**>(b);
      // Moves the point into the group's coordinates by position alone: (120, 80) in a group at
      // (100, 50) reaches the children as (20, 30).
      pt->x = TruncInt32(static_cast<float>(pt->x) - position.x);
      pt->y = TruncInt32(static_cast<float>(pt->y) - position.y);
      *out = nullptr;
      // The topmost (last) child first.
      SceneNode* c = LastChild();
      while (c) {
        c->HandleMessage(code, a, b);
        if (*out) return 1;
        c = c->PrevSibling();
      }
      pt->x = TruncInt32(static_cast<float>(pt->x) + position.x);
      pt->y = TruncInt32(static_cast<float>(pt->y) + position.y);
      return 0;
    }
    default:
      return HandleGroupMessage(code, a, b);
  }
}

int SpriteGroup::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  return HandleSpriteGroupMessage(code, a, b);
}

void SpriteGroup::Update() {
  RunCallback();
  SceneGroup::Update();
}

void SpriteGroup::Draw(DrawContext* context) {
  if (!IsShown()) return;
  // world restarts from the parent's totals on each draw, so they do not pile up between frames.
  // Own values are added before the children draw, because they fetch world and matrix from here
  // with GetTransform.
  ResetWorldTransform();
  AccumulateTransform(&world);
  Matrix4* m = matrix;
  // A push past the end of the stack is refused; the subtree is then not drawn, so the matrix
  // is never left changed without its saved copy.
  if (!Matrix4::Push(*m)) return;
  ApplyTransform(m);
  SceneGroup::Draw(context);
  Matrix4::Pop(*m);
}
