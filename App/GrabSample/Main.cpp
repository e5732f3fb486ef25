// GrabSample: shows the live picture of the first video input device in a
// window, through a DirectShow graph with a Sample Grabber, until the user
// presses Q in the window or closes it.
#include <conio.h>
#include <dshow.h>
#include <qedit.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GrabSample.h"
#include "MediaType.h"

// qedit.h declares the Sample Grabber's interface but not its class id.
extern "C" const CLSID CLSID_SampleGrabber;

namespace {

// The console texts, in Shift-JIS.
// "画像入力サンプルプログラム\n\n"
constexpr char kTitleText[] =
    "\x89\xE6\x91\x9C\x93\xFC\x97\xCD\x83T\x83\x93\x83v\x83\x8B\x83v\x83\x8D\x83O\x83\x89\x83\x80\n\n";
// "解像度 : %d x %d\n"
constexpr char kResolutionText[] = "\x89\xF0\x91\x9C\x93x : %d x %d\n";
// "キーを入力するとキャプチャを開始します。\n"
constexpr char kStartText[] =
    "\x83L\x81[\x82\xF0\x93\xFC\x97\xCD\x82\xB7\x82\xE9\x82\xC6\x83L\x83\x83\x83v\x83`\x83\x83\x82\xF0\x8A"
    "J\x8E"
    "n\x82\xB5\x82\xDC\x82\xB7\x81"
    "B\n";
// "「q」キーを入力すると終了します。\n"
constexpr char kQuitText[] =
    "\x81uq\x81v\x83L\x81[\x82\xF0\x93\xFC\x97\xCD\x82\xB7\x82\xE9\x82\xC6\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81"
    "B\n";
// "ビデオキャプチャデバイスは存在しません\n"
constexpr char kNoDeviceText[] =
    "\x83r\x83"
    "f\x83I\x83L\x83\x83\x83v\x83`\x83\x83\x83"
    "f\x83o\x83"
    "C\x83X\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";

constexpr char kSection[] = "CAMERA_PARAM";
constexpr int kCapabilityRecordSize = 128;
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == kCapabilityRecordSize);
// The BITMAPINFOHEADER of a VIDEOINFOHEADER format block.
constexpr size_t kHeaderOffset = 48;
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == kHeaderOffset);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
// How long the teardown waits for the display thread to leave.
constexpr DWORD kDisplayThreadWaitMs = 5000;

struct Settings {
  int width;
  int height;
  int interval;  // milliseconds between two repaints
};

// The settings file beside the program: its own path with the extension
// replaced by ".ini". Empty when the program's path cannot be read whole.
std::string SettingsPath() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  const std::string full(path, n);
  const size_t slash = full.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash);
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return folder + "\\" + name + ".ini";
}

// A number of the settings file; without a settings path, the default.
int ReadSetting(const std::string& path, const char* key, const char* fallback) {
  if (path.empty()) return std::atoi(fallback);
  char value[255] = {};
  GetPrivateProfileStringA(kSection, key, fallback, value, sizeof value, path.c_str());
  return std::atoi(value);
}

Settings ReadSettings() {
  const std::string path = SettingsPath();
  Settings settings;
  settings.width = ReadSetting(path, "WIDTH", "640");
  settings.height = ReadSetting(path, "HEIGHT", "480");
  settings.interval = ReadSetting(path, "DISP_INTERVAL", "30");
  // A negative interval would sleep for weeks (or for ever): no sleep instead.
  if (settings.interval < 0) settings.interval = 0;
  return settings;
}

template <class Interface>
void SafeRelease(Interface*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The BITMAPINFOHEADER of a VIDEOINFOHEADER media type; null for any other.
BITMAPINFOHEADER* VideoHeader(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_VideoInfo || mt.pbFormat == nullptr || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
    return nullptr;
  }
  return reinterpret_cast<BITMAPINFOHEADER*>(mt.pbFormat + kHeaderOffset);
}

// Asks the device for the settings' size, through every capability that has a
// VIDEOINFOHEADER format; only when its capability records have the expected
// size.
void SetCaptureSize(IAMStreamConfig* config, const Settings& settings) {
  int count = 0, size = 0;
  config->GetNumberOfCapabilities(&count, &size);
  if (size != kCapabilityRecordSize) return;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* capability = nullptr;
    VIDEO_STREAM_CONFIG_CAPS record;
    HRESULT hr = config->GetStreamCaps(i, &capability, reinterpret_cast<BYTE*>(&record));
    if (SUCCEEDED(hr) && capability != nullptr && VideoHeader(*capability) != nullptr) {
      AM_MEDIA_TYPE* current = nullptr;
      config->GetFormat(&current);
      BITMAPINFOHEADER* header = current != nullptr ? VideoHeader(*current) : nullptr;
      if (header != nullptr) {
        header->biWidth = settings.width;
        header->biHeight = settings.height;
        config->SetFormat(current);
      }
      DeleteMediaType(current);
    }
    DeleteMediaType(capability);
  }
}

// Bytes of the frame buffer: what painting reads for the header (rows padded
// to 4 bytes), and never less than biSizeImage. 0 when that does not fit the
// grabber's size argument.
long FrameBufferBytes(const BITMAPINFOHEADER& header) {
  const long long width = header.biWidth > 0 ? header.biWidth : 0;
  const long long height = header.biHeight >= 0 ? header.biHeight : -static_cast<long long>(header.biHeight);
  const long long stride = (width * header.biBitCount + 31) / 32 * 4;
  if (height != 0 && stride > LONG_MAX / height) return 0;
  long long bytes = stride * height;
  if (bytes < header.biSizeImage) bytes = header.biSizeImage;
  return bytes <= LONG_MAX ? static_cast<long>(bytes) : 0;
}

void CopyCurrentFrame(ISampleGrabber* grabber, long bufferBytes) {
  if (grabber == nullptr || g_frameBuffer == nullptr) return;
  long size = bufferBytes;
  grabber->GetCurrentBuffer(&size, reinterpret_cast<long*>(g_frameBuffer));
}

}  // namespace

int main() {
  const Settings settings = ReadSettings();

  std::printf("%s", kTitleText);
  std::printf(kResolutionText, settings.width, settings.height);
  std::printf("%s", kStartText);
  std::printf("%s", kQuitText);
  // Seen before the wait even when the output goes to a file or a pipe.
  std::fflush(stdout);
  _getch();

  CoInitialize(nullptr);
  ICreateDevEnum* deviceEnum = nullptr;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                   reinterpret_cast<void**>(&deviceEnum));
  IEnumMoniker* devices = nullptr;
  if (deviceEnum != nullptr) deviceEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &devices, 0);
  if (devices == nullptr) {
    std::printf("%s", kNoDeviceText);
    std::fflush(stdout);
    SafeRelease(deviceEnum);
    CoUninitialize();
    return 0;
  }

  // The first device's capture filter.
  IBaseFilter* capture = nullptr;
  IMoniker* moniker = nullptr;
  if (devices->Next(1, &moniker, nullptr) == S_OK && moniker != nullptr) {
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&capture));
  }
  SafeRelease(moniker);
  SafeRelease(devices);

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
  if (graph != nullptr) {
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (capture != nullptr) graph->AddFilter(capture, L"Video Capture");
  }

  // The Sample Grabber takes RGB24 frames.
  IBaseFilter* grabberFilter = nullptr;
  ISampleGrabber* grabber = nullptr;
  CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&grabberFilter));
  if (grabberFilter != nullptr) {
    grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber));
  }
  if (grabber != nullptr) {
    AM_MEDIA_TYPE wanted = {};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB24;
    wanted.formattype = FORMAT_VideoInfo;
    grabber->SetMediaType(&wanted);
  }
  if (graph != nullptr && grabberFilter != nullptr) graph->AddFilter(grabberFilter, L"SamGra");

  ICaptureGraphBuilder2* builder = nullptr;
  CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                   reinterpret_cast<void**>(&builder));
  IAMStreamConfig* config = nullptr;
  if (builder != nullptr) {
    builder->SetFiltergraph(graph);
    if (capture != nullptr) {
      builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, capture, IID_IAMStreamConfig,
                             reinterpret_cast<void**>(&config));
    }
  }
  if (config != nullptr) SetCaptureSize(config, settings);
  SafeRelease(config);

  if (builder != nullptr && capture != nullptr && grabberFilter != nullptr) {
    builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, capture, nullptr, grabberFilter);
  }

  // The window and the frame buffer follow the format that was connected.
  long bufferBytes = 0;
  if (grabber != nullptr) {
    AM_MEDIA_TYPE connected = {};
    if (SUCCEEDED(grabber->GetConnectedMediaType(&connected))) {
      const BITMAPINFOHEADER* header = VideoHeader(connected);
      if (header != nullptr) std::memcpy(&g_frameHeader, header, sizeof g_frameHeader);
      FreeMediaType(connected);
    }
    bufferBytes = FrameBufferBytes(g_frameHeader);
    // Zeroed: the window paints the buffer before the first frame arrives,
    // and shows black until then.
    if (bufferBytes > 0) g_frameBuffer = static_cast<BYTE*>(std::calloc(1, bufferBytes));
    if (g_frameBuffer == nullptr) bufferBytes = 0;
  }

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DisplayWndProc;
  windowClass.cbWndExtra = 10;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);
  g_state = kStateRunning;
  g_window = nullptr;
  HANDLE display = CreateThread(nullptr, 0, DisplayThread, nullptr, 0, nullptr);
  // Without the display thread nothing could end the polling loop.
  if (display == nullptr) g_state = kStateEnding;

  if (grabber != nullptr) grabber->SetBufferSamples(TRUE);
  if (control != nullptr) control->Run();
  CopyCurrentFrame(grabber, bufferBytes);

  while (g_state != kStateEnding) {
    // No repaint before the window exists: a null window would mean the
    // whole desktop.
    HWND window = g_window;
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
    if (settings.interval != 0) Sleep(static_cast<DWORD>(settings.interval));
    CopyCurrentFrame(grabber, bufferBytes);
  }

  if (control != nullptr) control->Stop();
  if (grabber != nullptr) grabber->SetBufferSamples(FALSE);
  SafeRelease(control);
  SafeRelease(deviceEnum);
  SafeRelease(graph);
  SafeRelease(builder);
  SafeRelease(grabber);
  SafeRelease(grabberFilter);
  SafeRelease(capture);
  CoUninitialize();

  // Posted, not sent: the display thread may already have left its message
  // loop, and a sent message would then wait for it.
  HWND window = g_window;
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  bool displayEnded = true;
  if (display != nullptr) {
    displayEnded = WaitForSingleObject(display, kDisplayThreadWaitMs) == WAIT_OBJECT_0;
    CloseHandle(display);
  }
  // A display thread that is still there could still paint from the buffer.
  if (displayEnded) {
    std::free(g_frameBuffer);
    g_frameBuffer = nullptr;
  }
  return 0;
}
