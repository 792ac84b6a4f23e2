// The text generator: a line of text in a named face and weight, extruded along z, scaled,
// aligned, rotated and placed.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"
#include "scene/mesh.h"

namespace ruvo {

// What a text asks of its font. The height stays 50 (a cell height in the Windows sense);
// outlines come in units of the cell height whatever it is.
struct FontDescription {
  int32_t height = 50;
  int32_t weight = 400;
  char faceName[32] = {};
};

enum TextAlignment : uint32_t { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

class TextMesh : public Mesh {
 public:
  static constexpr uint32_t kMaxTextLength = 255;
  static constexpr uint32_t kMaxFaceNameLength = 31;

  // Longer texts and names are cut to what the fields hold.
  void SetText(const char16_t* text);
  void SetFontFace(const char* faceName);
  // 0 -> 400, 1 -> 700, 2 -> 900; any other index is ignored.
  void SetFontWeight(uint32_t index);
  void SetScale(float scale) { scale_ = scale; }
  void SetExtrusion(float extrusion) { extrusion_ = extrusion; }
  void SetPosition(const Vec3& position) { position_ = position; }
  void SetRotation(const Vec3& rotation) { rotation_ = rotation; }
  void SetSideColor(const Vec4& color) { sideColor_ = color; }
  void SetFaceColor(const Vec4& color) { faceColor_ = color; }
  void SetAlignment(uint32_t alignment) { alignment_ = alignment; }
  // Builds the solid text with its lowest point at y = 0 and its depth starting at z = 0,
  // scaled by scale * 0.78; caps glow in the face colour, walls in the side colour. A text that
  // yields no triangle leaves the mesh empty and says so on stderr.
  void Build();

  const char16_t* text() const { return text_; }
  const FontDescription& font() const { return font_; }

 private:
  char16_t text_[kMaxTextLength + 1] = {};
  FontDescription font_;
  Vec3 position_ = {0, 0, 0};
  Vec3 rotation_ = {0, 0, 0};
  Vec4 sideColor_ = {0, 0, 0, 0};
  Vec4 faceColor_ = {0, 0, 0, 0};
  float scale_ = 0;
  float extrusion_ = 0;
  uint32_t alignment_ = AlignLeft;
};

}  // namespace ruvo
