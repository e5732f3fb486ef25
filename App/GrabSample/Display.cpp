// The display thread: the window that paints the grabbed frame.
#include "GrabSample.h"

std::atomic<int> g_state{kStateRunning};
std::atomic<HWND> g_window{nullptr};
BYTE* g_frameBuffer = nullptr;
BITMAPINFOHEADER g_frameHeader = {};

const wchar_t kWindowClass[] = L"VornDirectShow";
// "DirectShowサンプルプログラム"
static const wchar_t kWindowTitle[] = L"DirectShow\x30b5\x30f3\x30d7\x30eb\x30d7\x30ed\x30b0\x30e9\x30e0";

DWORD WINAPI DisplayThread(LPVOID) {
  constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  constexpr DWORD kExStyle = 0;
  // The outer size comes from the window's own styles, so that the client
  // area is exactly one frame: a sizing frame is wider than a dialog frame,
  // so dialog-frame metrics would cut off the last column and row.
  RECT bounds = {0, 0, g_frameHeader.biWidth, g_frameHeader.biHeight};
  AdjustWindowRectEx(&bounds, kStyle, FALSE, kExStyle);
  HWND window = CreateWindowExW(kExStyle, kWindowClass, kWindowTitle, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr, nullptr,
                                nullptr);
  if (window == nullptr) {
    // Without a window neither Q nor closing could ever end the program.
    g_state = kStateEnding;
    return 0;
  }
  g_window = window;
  SetForegroundWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

LRESULT CALLBACK DisplayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (g_frameBuffer != nullptr) {
        const LONG width = g_frameHeader.biWidth;
        const LONG height = g_frameHeader.biHeight;
        SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, g_frameBuffer,
                          reinterpret_cast<const BITMAPINFO*>(&g_frameHeader), DIB_RGB_COLORS);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == 'Q') {
        g_state = kStateEnding;
        PostQuitMessage(0);
      }
      return 0;
    case WM_DESTROY:
      g_state = kStateEnding;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
