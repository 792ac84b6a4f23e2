// The Direct3D 11 device comes with the Windows backend; until then creation fails cleanly and the
// show reports it with its error box.
#include <windows.h>

#include "shell/graphics_device.h"

namespace ruvo {

struct GraphicsDevice::Platform {};

bool GraphicsDevice::Create(const ShowSettings&) { return false; }
bool GraphicsDevice::CreateHeadless(uint32_t, uint32_t) { return false; }
void GraphicsDevice::MakeCurrent() {}
void GraphicsDevice::HandleOneEvent() {}
void GraphicsDevice::PresentPlatform() {}
void GraphicsDevice::DestroyPlatform() {
  delete platform;
  platform = nullptr;
}

void showErrorBox(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace ruvo
