// What the capture sample's two threads share: the main thread builds the
// graph and copies frames; the display thread owns the window that paints
// them.
#pragma once

#include <windows.h>

#include <atomic>

// g_state values.
constexpr int kStateRunning = 0;
constexpr int kStateEnding = 2;

// Written by the window procedure (Q key, window destroyed), polled by the
// main thread.
extern std::atomic<int> g_state;
// The display window, null until the display thread has created it.
extern std::atomic<HWND> g_window;
// Set by the main thread before the display thread starts and left in place
// until it has ended; the main thread rewrites the pixels while the window
// paints them. Null when no frame format was connected.
extern BYTE* g_frameBuffer;
extern BITMAPINFOHEADER g_frameHeader;

extern const wchar_t kWindowClass[];

DWORD WINAPI DisplayThread(LPVOID);
LRESULT CALLBACK DisplayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
