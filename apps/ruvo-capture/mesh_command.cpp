// ruvo-capture mesh: writes one of the show's built meshes to a Wavefront OBJ file, and on
// request a software-rendered picture of it.
#include <cstdio>
#include <cstring>

#include "apps/ruvo-capture/commands.h"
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

int runMesh(int argc, char** argv) {
  const bool known =
      argc >= 2 && (std::strcmp(argv[1], "static") == 0 || std::strcmp(argv[1], "moving") == 0);
  if (!known || argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: ruvo-capture mesh static|moving OUT.obj [PICTURE.png]\n");
    return 2;
  }
  const bool staticScene = std::strcmp(argv[1], "static") == 0;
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
  if (!writeObjFile(*root, argv[2])) {
    std::fprintf(stderr, "ruvo-capture: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s scene: %zu objects, %u triangles -> %s\n", argv[1], objectCount,
              root->triangleCountWide(), argv[2]);
  if (argc == 4) {
    if (!writePngFile(renderMeshPicture(*root, viewOf(staticScene)), argv[3])) {
      std::fprintf(stderr, "ruvo-capture: cannot write %s\n", argv[3]);
      return 1;
    }
    std::printf("picture -> %s\n", argv[3]);
  }
  return 0;
}

const CaptureCommandRegistration registration(
    {"mesh", "static|moving OUT.obj [PICTURE.png]",
     "write a built scene mesh as a Wavefront OBJ file, and optionally a picture of it", runMesh});

}  // namespace

}  // namespace ruvo::capture
