// The show's window with its Direct3D 11 device and flip-model swap chain. Headless, the device
// has no window and the back buffer is an ordinary render target that can be read back.
#include <windows.h>
// After windows.h, which they build on.
#include <d3d11.h>
#include <dxgi.h>

#include "gpu/texture.h"
#include "gpu/win32/d3d11_context.h"
#include "shell/graphics_device.h"
#include "shell/win32/graphics_device_win32.h"

namespace ruvo {

namespace {

// Windowed adds only a caption to the shared frameless style; Fullscreen and Borderless both use
// the frameless one, so AdjustWindowRectEx leaves their rectangle as it is.
constexpr wchar_t kWindowClass[] = L"ruvo";
constexpr wchar_t kWindowTitle[] = L"valtri design - now on directx 11!";
constexpr DWORD kWindowedStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = WS_EX_APPWINDOW;
constexpr UINT kSdkVersion = 7;

// One window exists at a time; its procedure finds the device here from WM_CREATE on.
GraphicsDevice* windowDevice = nullptr;

// Releases the COM reference if there is one and nulls the pointer, so releasing the same field
// twice does nothing.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

// Holds every Windows handle and Direct3D interface the device owns; each member is checked before
// use, so DestroyPlatform can tear down a partly built platform.
struct GraphicsDevice::Platform {
  HWND window = nullptr;
  bool classRegistered = false;
  IDXGISwapChain* swapChain = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  D3D11Context* gpu = nullptr;  // the GPU interface over device and context
  // Stays at 9_1 until a device exists: Create reads it from the device afterwards, while
  // CreateHeadless has D3D11CreateDevice fill it.
  D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_9_1;

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT Handle(GraphicsDevice* device, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam);
};

// WM_CLOSE still falls through to DefWindowProcW, which destroys the window; the IsWindow check in
// DestroyPlatform covers that case.
LRESULT GraphicsDevice::Platform::Handle(GraphicsDevice* device, HWND window, UINT message,
                                         WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      device->quitRequested = 1;
      break;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) device->quitRequested = 1;
      break;
    case WM_SYSCOMMAND:
      // Refused: no screen saver and no monitor power-down while the show runs.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Messages before WM_CREATE, such as WM_NCCREATE, find no device and go to DefWindowProcW; from
// WM_CREATE on, the pointer passed as CreateWindowExW's last argument routes them to Handle.
LRESULT CALLBACK GraphicsDevice::Platform::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    windowDevice = static_cast<GraphicsDevice*>(creation->lpCreateParams);
  }
  if (!windowDevice) return DefWindowProcW(window, message, wParam, lParam);
  return Handle(windowDevice, window, message, wParam, lParam);
}

namespace {

// RegisterClassW fails if the class already exists, and Create then returns false with
// classRegistered still false.
bool registerWindowClass(WNDPROC procedure) {
  WNDCLASSW windowClass = {};
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassW(&windowClass) != 0;
}

// Centres the outer rectangle: a frameless 1280 x 720 window on a 1920 x 1080 screen gets x =
// (1920 - 1280) / 2 = 320 and y = (1080 - 720) / 2 = 180.
HWND createCentredWindow(const ShowSettings& settings, GraphicsDevice* device) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const DWORD style = settings.style == WindowStyle::Windowed ? kWindowedStyle : kFullScreenStyle;
  RECT rect = {0, 0, settings.width, settings.height};
  // Borderless covers the whole screen (x = y = 0) whatever size was chosen, while the swap chain
  // still takes the chosen size.
  if (settings.style == WindowStyle::Borderless) rect = {0, 0, screenWidth, screenHeight};
  AdjustWindowRectEx(&rect, style, FALSE, kExtendedStyle);
  const int x = (screenWidth + rect.left - rect.right) / 2;
  const int y = (screenHeight + rect.top - rect.bottom) / 2;
  HWND window = CreateWindowExW(kExtendedStyle, kWindowClass, kWindowTitle, style, x, y,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), device);
  if (!window) return nullptr;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(window);
  // Both frameless styles hide the cursor.
  if (settings.style != WindowStyle::Windowed) ShowCursor(FALSE);
  return window;
}

// Copies the first display mode of exactly this size on the first output of the first adapter.
void findDisplayMode(DXGI_FORMAT format, UINT width, UINT height, DXGI_MODE_DESC* mode) {
  // If any step fails or no mode matches, *mode keeps what it held, so the swap chain keeps the
  // chosen size and its zero refresh rate.
  IDXGIFactory1* factory = nullptr;
  IDXGIAdapter1* adapter = nullptr;
  IDXGIOutput* output = nullptr;
  if (SUCCEEDED(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)))) {
    if (SUCCEEDED(factory->EnumAdapters1(0, &adapter))) adapter->EnumOutputs(0, &output);
  }
  UINT count = 0;
  const UINT flags = DXGI_ENUM_MODES_INTERLACED | DXGI_ENUM_MODES_SCALING;
  // The first call only counts the modes; the second fills an array of that count.
  if (output && SUCCEEDED(output->GetDisplayModeList(format, flags, &count, nullptr)) && count) {
    auto* modes = new DXGI_MODE_DESC[count];
    if (SUCCEEDED(output->GetDisplayModeList(format, flags, &count, modes))) {
      for (UINT i = 0; i < count; ++i) {
        if (modes[i].Width == width && modes[i].Height == height) {
          *mode = modes[i];
          break;
        }
      }
    }
    delete[] modes;
  }
  release(output);
  release(adapter);
  release(factory);
}

DXGI_SWAP_CHAIN_DESC swapChainDesc(const ShowSettings& settings, HWND window) {
  DXGI_SWAP_CHAIN_DESC desc = {};
  desc.BufferDesc.Width = static_cast<UINT>(settings.width);
  desc.BufferDesc.Height = static_cast<UINT>(settings.height);
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.OutputWindow = window;
  // Only Fullscreen asks for an exclusive swap chain; Borderless presents windowed into its
  // screen-sized window.
  desc.Windowed = settings.style != WindowStyle::Fullscreen;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  desc.Flags = 0;
  return desc;
}

}  // namespace

// The order matters: the window must exist before the swap chain names it as output. An early
// false leaves platform allocated with whatever was built so far.
bool GraphicsDevice::Create(const ShowSettings& settings) {
  if (context || platform || settings.width <= 0 || settings.height <= 0) return false;
  width = static_cast<uint32_t>(settings.width);
  height = static_cast<uint32_t>(settings.height);
  platform = new Platform();
  if (!registerWindowClass(Platform::WindowProcedure)) return false;
  platform->classRegistered = true;
  platform->window = createCentredWindow(settings, this);
  if (!platform->window) return false;

  DXGI_SWAP_CHAIN_DESC desc = swapChainDesc(settings, platform->window);
  // Matching an exact display mode also turns on presenting once per vertical blank.
  if (settings.matchDisplayMode) {
    presentSync = 1;
    findDisplayMode(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, &desc.BufferDesc);
  }
  // Default adapter, hardware driver, no creation flags and the runtime's default feature levels;
  // the level is not returned here, so the device is asked for it below.
  if (FAILED(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr,
                                           0, kSdkVersion, &desc, &platform->swapChain,
                                           &platform->device, nullptr, &platform->context))) {
    return false;
  }
  platform->featureLevel = platform->device->GetFeatureLevel();
  platform->gpu = new D3D11Context(platform->device, platform->context);
  context = platform->gpu;
  ID3D11Texture2D* buffer = nullptr;
  // The view is made only when the buffer was adopted.
  platform->swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer));
  backBuffer = platform->gpu->AdoptTexture2D(buffer);
  if (backBuffer)
    backBufferView =
        context->CreateView(backBuffer, {ViewKind::RenderTarget, GpuFormat::Unknown, 0, 1});
  BindBackBuffer(nullptr);
  return true;
}

// No window and no swap chain: Present then does nothing and HandleOneEvent returns at once.
bool GraphicsDevice::CreateHeadless(uint32_t w, uint32_t h) {
  if (context || platform || w == 0 || h == 0) return false;
  width = w;
  height = h;
  platform = new Platform();
  if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                               D3D11_SDK_VERSION, &platform->device, &platform->featureLevel,
                               &platform->context))) {
    return false;
  }
  platform->gpu = new D3D11Context(platform->device, platform->context);
  context = platform->gpu;
  return CreateBackBuffer();
}

// Nothing to do: the Direct3D 11 context is used through its interface, not made current.
void GraphicsDevice::MakeCurrent() {}

// Removes at most one message per call, and only those for this window, so thread messages posted
// with no window are not taken here.
void GraphicsDevice::HandleOneEvent() {
  if (!platform || !platform->window) return;
  MSG message;
  if (PeekMessageW(&message, platform->window, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void GraphicsDevice::PresentPlatform() {
  // Sync interval 1 waits for one vertical blank; 0 presents at once.
  if (platform && platform->swapChain) platform->swapChain->Present(presentSync ? 1 : 0, 0);
}

void GraphicsDevice::DestroyPlatform() {
  if (!platform) return;
  // A swap chain must leave full-screen state before it goes.
  if (platform->swapChain) platform->swapChain->SetFullscreenState(FALSE, nullptr);
  // The GPU wrapper is built over the device and context, so it goes before they are released.
  delete platform->gpu;
  platform->gpu = nullptr;
  release(platform->context);
  release(platform->device);
  release(platform->swapChain);
  if (platform->window && IsWindow(platform->window)) DestroyWindow(platform->window);
  platform->window = nullptr;
  // Cleared so a window procedure call after this point goes to DefWindowProcW instead of a
  // destroyed device.
  windowDevice = nullptr;
  if (platform->classRegistered) UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  delete platform;
  platform = nullptr;
}

uint32_t graphicsFeatureLevel(const GraphicsDevice& device) {
  const GraphicsDevice::Platform* platform = device.GetPlatform();
  return platform ? static_cast<uint32_t>(platform->featureLevel) : 0;
}

// Has no owner window, so it can show before the window exists or after it is gone.
void showErrorBox(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace ruvo
