#include "scene/mesh_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ruvo {

namespace {

constexpr float kNear = 0.02f;

struct ScreenPoint {
  float x, y, depth;
};

bool project(const Vec3& p, const Matrix4& viewProjection, const PictureView& view,
             ScreenPoint& out) {
  const Vec4 clip = transform({p.x, p.y, p.z, 1}, viewProjection);
  if (clip.w < kNear) return false;  // behind the eye: the whole triangle is skipped
  out = {(clip.x / clip.w + 1) * 0.5f * view.width, (1 - clip.y / clip.w) * 0.5f * view.height,
         clip.z / clip.w};
  return true;
}

float edge(const ScreenPoint& a, const ScreenPoint& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

Vec3 shade(const Triangle& t, const Vec3& toLight) {
  const Vec3 n = normalize(add(add(t.v[0].Normal, t.v[1].Normal), t.v[2].Normal));
  const float light = 0.3f + 0.7f * std::fabs(dot(n, toLight));
  const MeshVertex& v = t.v[0];
  const float glow = v.ColorEmissive.w;
  return {std::min(1.0f, v.ColorDiffuse.x * light + v.ColorEmissive.x * glow),
          std::min(1.0f, v.ColorDiffuse.y * light + v.ColorEmissive.y * glow),
          std::min(1.0f, v.ColorDiffuse.z * light + v.ColorEmissive.z * glow)};
}

class Rasteriser {
 public:
  explicit Rasteriser(const PictureView& view)
      : view_(view),
        depth_(static_cast<size_t>(view.width) * view.height, std::numeric_limits<float>::max()) {
    picture_.width = view.width;
    picture_.height = view.height;
    picture_.rgb.assign(depth_.size() * 3, 24);  // a dark grey background
  }

  void fill(const ScreenPoint (&p)[3], const Vec3& colour) {
    const float area = edge(p[0], p[1], p[2].x, p[2].y);
    // y grows downwards here, so a clockwise triangle on screen has a positive area.
    if (area == 0 || (view_.cullCounterClockwise && area < 0)) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
    const int x1 = std::min(static_cast<int>(view_.width) - 1,
                            static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
    const int y1 = std::min(static_cast<int>(view_.height) - 1,
                            static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float w0 = edge(p[1], p[2], px, py) / area;
        const float w1 = edge(p[2], p[0], px, py) / area;
        const float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        plot(x, y, w0 * p[0].depth + w1 * p[1].depth + w2 * p[2].depth, colour);
      }
    }
  }

  Picture take() { return std::move(picture_); }

 private:
  void plot(int x, int y, float depth, const Vec3& colour) {
    const size_t at = static_cast<size_t>(y) * view_.width + x;
    if (depth >= depth_[at]) return;
    depth_[at] = depth;
    picture_.rgb[3 * at] = static_cast<uint8_t>(colour.x * 255 + 0.5f);
    picture_.rgb[3 * at + 1] = static_cast<uint8_t>(colour.y * 255 + 0.5f);
    picture_.rgb[3 * at + 2] = static_cast<uint8_t>(colour.z * 255 + 0.5f);
  }

  PictureView view_;
  std::vector<float> depth_;
  Picture picture_;
};

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void putBig(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  putBig(file, static_cast<uint32_t>(data.size()));
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  putBig(file, crc32(file.data() + start, file.size() - start));
}

// A zlib stream of stored deflate blocks: no compression, but every PNG reader takes it.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t size = std::min<size_t>(65535, raw.size() - at);
    out.push_back(at + size == raw.size() ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + size);
    at += size;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBig(out, (b << 16) | a);
  return out;
}

}  // namespace

Picture renderMeshPicture(const Mesh& mesh, const PictureView& view) {
  const Matrix4 viewMatrix = lookAtRH(view.eye, view.target, {0, 1, 0});
  const Matrix4 projection = perspectiveFovRH(
      view.fieldOfView, static_cast<float>(view.width) / view.height, kNear, 100.0f);
  const Matrix4 viewProjection = multiply(viewMatrix, projection);
  const Vec3 toLight = normalize(subtract(add(view.eye, {1, 2, 0}), view.target));
  Rasteriser rasteriser(view);
  const Triangle* triangles = mesh.GetTriangles();
  for (uint32_t t = 0; t < mesh.triangleCountWide(); ++t) {
    ScreenPoint p[3];
    bool visible = true;
    for (int k = 0; k < 3; ++k)
      visible = visible && project(triangles[t].v[k].Pos, viewProjection, view, p[k]);
    if (visible) rasteriser.fill(p, shade(triangles[t], toLight));
  }
  return rasteriser.take();
}

bool writePngFile(const Picture& picture, const char* path) {
  std::vector<uint8_t> header;
  putBig(header, picture.width);
  putBig(header, picture.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  std::vector<uint8_t> raw;
  raw.reserve((picture.width * 3 + 1) * picture.height);
  for (uint32_t y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = picture.rgb.begin() + static_cast<size_t>(y) * picture.width * 3;
    raw.insert(raw.end(), row, row + picture.width * 3);
  }
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", storedZlib(raw));
  putChunk(file, "IEND", {});
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace ruvo
