// ruvo-capture mesh: writes one of the show's built meshes to a Wavefront OBJ file, and on
// request a software-rendered picture of it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/ruvo-capture/commands.h"
#include "apps/ruvo-capture/png_writer.h"
#include "runtime/printable_text.h"
#include "scene/mesh_picture.h"
#include "scene/obj_writer.h"
#include "show/run_show.h"
#include "show/scene_content.h"
#include "show/show_assets.h"

namespace ruvo::capture {

namespace {

// The static scene seen down its corridor; the moving object from above its front corner.
PictureView viewOf(bool staticScene) {
  PictureView view;
  if (staticScene) {
    view.eye = {1.0f, 0.3f, 2.5f};
    view.target = {0.8f, 0, -1.5f};
    view.fieldOfView = 1.2f;
  } else {
    view.eye = {0.3f, 0.25f, 0.4f};
    view.target = {0, 0, 0};
  }
  return view;
}

// The OBJ text goes through an OutputFile: an exclusive temporary renamed into place once
// complete, removed if the tool is interrupted.
bool writeObjThrough(const Mesh& mesh, tools::OutputFile& file) {
  if (writeObj(mesh, file.Stream())) return commitOutput(file);
  failWith(file.WriteFailed() ? file.WriteError() : "cannot write " + file.Target());
  file.Abandon();
  return false;
}

bool writePicture(const Picture& picture, tools::OutputFile& file) {
  std::vector<uint8_t> rgba(static_cast<size_t>(picture.width) * picture.height * 4, 255);
  for (size_t i = 0; i < static_cast<size_t>(picture.width) * picture.height; ++i) {
    for (size_t c = 0; c < 3; ++c) rgba[4 * i + c] = picture.rgb[3 * i + c];
  }
  const int32_t width = static_cast<int32_t>(picture.width);
  return writePng(file, rgba.data(), width, static_cast<int32_t>(picture.height), width * 4,
                  PngChannels::Rgb);
}

constexpr const char* kUsage =
    "usage: ruvo-capture mesh static|moving OUT.obj [PICTURE.png] [--force]";

int runMesh(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usageFailure(error + "; " + kUsage);
  const auto& words = arguments.positional;
  const bool known = !words.empty() &&
                     (std::strcmp(words[0], "static") == 0 || std::strcmp(words[0], "moving") == 0);
  if (!known || words.size() < 2 || words.size() > 3) return usageFailure(kUsage);
  const char* objPath = words[1];
  const char* picturePath = words.size() == 3 ? words[2] : nullptr;
  // Both outputs are checked before anything is built or written.
  const bool force = arguments.Has("--force");
  tools::OutputFile objFile, pictureFile;
  if (!openOutput(objFile, objPath, force)) return 1;
  if (picturePath && !openOutput(pictureFile, picturePath, force)) return 1;
  const bool staticScene = std::strcmp(words[0], "static") == 0;
  // Built where the show builds them, after the draws that come before in its start-up.
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  StartupContent content;
  RetroScreen screen;
  RunStartupDraws(content, screen);
  screen.FreeBuffers();
  const size_t allObjects = content.sceneObjects.size();
  const size_t objectCount =
      staticScene ? content.staticSceneObjectCount : allObjects - content.staticSceneObjectCount;
  const Mesh* root = staticScene ? content.staticScene : content.movingObject;
  if (!writeObjThrough(*root, objFile)) return 1;
  std::printf("%s scene: %zu objects, %u triangles -> %s\n", words[0], objectCount,
              root->triangleCountWide(), printableText(objPath).c_str());
  if (picturePath) {
    if (!writePicture(renderMeshPicture(*root, viewOf(staticScene)), pictureFile)) return 1;
    std::printf("picture -> %s\n", printableText(picturePath).c_str());
  }
  return 0;
}

const CaptureCommandRegistration registration(
    {"mesh", "static|moving OUT.obj [PICTURE.png] [--force]",
     "write a built scene mesh as a Wavefront OBJ file, and optionally a picture of it", runMesh});

}  // namespace

}  // namespace ruvo::capture
