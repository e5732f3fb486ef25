// The filter object: state changes and the worker thread that pushes frames.
#include "Filter.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "Enumerators.h"
#include "Formats.h"
#include "VirtualCaptureSource.h"

namespace vcs {

namespace {

constexpr DWORD kFramePeriodMs = 33;

// Empty both when the variable is unset and when its value does not fit in 1024 bytes, since
// GetEnvironmentVariableA then returns the size it would need.
std::string Environment(const char* name) {
  char value[1024] = {};
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

}  // namespace

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// The flags are on only for the exact value "1"; a record size that atoi cannot read becomes 0.
Options Options::FromEnvironment() {
  Options options;
  options.logPath = Environment(kLogVariable);
  std::string size = Environment(kRecordSizeVariable);
  if (!size.empty()) options.recordSize = std::atoi(size.c_str());
  options.zeroImageSize = Environment(kZeroImageSizeVariable) == "1";
  options.noFrames = Environment(kNoFramesVariable) == "1";
  return options;
}

// Appends one line ended by CR LF, opening and closing the file on each call so other readers see
// it at once; without a log path nothing is written.
void Log(const Options& options, const char* format, ...) {
  if (options.logPath.empty()) return;
  char line[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf fills at most 253 characters of the 254 bytes it is given; a longer message is cut
  // to those 253, so CR and LF land at indices 253 and 254 and 255 bytes are written.
  if (n > static_cast<int>(sizeof line) - 3) n = sizeof line - 3;
  line[n++] = '\r';
  line[n++] = '\n';
  HANDLE file = CreateFileA(options.logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, n, &written, nullptr);
  CloseHandle(file);
}

CaptureFilter::CaptureFilter() : options_(Options::FromEnvironment()), pin_(this) {
  InitializeCriticalSection(&lock_);
  ++g_objects;
}

CaptureFilter::~CaptureFilter() {
  // Stops and joins the worker before the clock is released and the lock deleted.
  StopStreaming();
  if (clock_ != nullptr) clock_->Release();
  Log(options_, "Destroyed");
  DeleteCriticalSection(&lock_);
  --g_objects;
}

STDMETHODIMP CaptureFilter::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CaptureFilter::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) CaptureFilter::Release() {
  long n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CaptureFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = kClsid;
  return S_OK;
}

STDMETHODIMP CaptureFilter::Stop() {
  EnterCriticalSection(&lock_);
  if (state_ != State_Stopped) Log(options_, "Stop");
  state_ = State_Stopped;
  LeaveCriticalSection(&lock_);
  // Outside the lock: the worker may be inside a downstream Receive that
  // calls back into the pin.
  StopStreaming();
  return S_OK;
}

STDMETHODIMP CaptureFilter::Pause() {
  EnterCriticalSection(&lock_);
  // Leaving the stopped state starts the worker; with running_ false it takes no buffers while
  // paused.
  if (state_ == State_Stopped) StartStreaming();
  running_ = false;
  state_ = State_Paused;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CaptureFilter::Run(REFERENCE_TIME start) {
  EnterCriticalSection(&lock_);
  if (state_ == State_Stopped) StartStreaming();
  if (state_ != State_Running) Log(options_, "Run");
  running_ = true;
  state_ = State_Running;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CaptureFilter::GetState(DWORD timeoutMs, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  EnterCriticalSection(&lock_);
  *state = state_;
  LeaveCriticalSection(&lock_);
  // A live source delivers nothing while paused.
  return *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CaptureFilter::SetSyncSource(IReferenceClock* clock) {
  EnterCriticalSection(&lock_);
  // AddRef before Release keeps the clock alive when the same clock is set again.
  if (clock != nullptr) clock->AddRef();
  if (clock_ != nullptr) clock_->Release();
  clock_ = clock;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CaptureFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  EnterCriticalSection(&lock_);
  *clock = clock_;
  if (clock_ != nullptr) clock_->AddRef();
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CaptureFilter::EnumPins(IEnumPins** pins) { return CreatePinEnumerator(&pin_, pins); }

STDMETHODIMP CaptureFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  if (std::wcscmp(id, L"Capture") != 0) {
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  *pin = &pin_;
  pin_.AddRef();
  return S_OK;
}

STDMETHODIMP CaptureFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  EnterCriticalSection(&lock_);
  std::wcscpy(info->achName, name_);
  // graph_ is stored without a reference of its own, but the caller gets one.
  info->pGraph = graph_;
  if (graph_ != nullptr) graph_->AddRef();
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CaptureFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  EnterCriticalSection(&lock_);
  graph_ = graph;
  name_[0] = L'\0';
  if (name != nullptr) {
    // A longer name is cut to MAX_FILTER_NAME - 1 characters and always ends in a null.
    std::wcsncpy(name_, name, MAX_FILTER_NAME - 1);
    name_[MAX_FILTER_NAME - 1] = L'\0';
  }
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CaptureFilter::QueryVendorInfo(LPWSTR* info) { return E_NOTIMPL; }

// Called under the lock when leaving the stopped state.
void CaptureFilter::StartStreaming() {
  // Nothing happens when a worker already runs, the pin lacks a connection or allocator, or Commit
  // fails. The worker uses its own referenced copies of the allocator and downstream input and a
  // frame size fixed here, not the pin's current values.
  if (thread_ != nullptr || !pin_.IsConnected() || pin_.allocator() == nullptr) return;
  if (FAILED(pin_.allocator()->Commit())) return;
  streamAllocator_ = pin_.allocator();
  streamAllocator_->AddRef();
  streamInput_ = pin_.input();
  streamInput_->AddRef();
  streamWidth_ = pin_.width();
  streamHeight_ = pin_.height();
  stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, StreamThread, this, 0, nullptr);
  // If the thread cannot be made, each step above is undone, leaving the filter as it was before.
  if (thread_ == nullptr) {
    CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
    streamAllocator_->Decommit();
    streamAllocator_->Release();
    streamInput_->Release();
    streamAllocator_ = nullptr;
    streamInput_ = nullptr;
  }
}

// With no worker, as on a second Stop or in the destructor, it only clears running_. Otherwise it
// signals the worker and waits for it to end before closing the handles and dropping the stream
// references the worker used.
void CaptureFilter::StopStreaming() {
  running_ = false;
  if (thread_ == nullptr) return;
  SetEvent(stopEvent_);
  // Decommitting wakes a worker that waits for a free buffer.
  streamAllocator_->Decommit();
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(stopEvent_);
  thread_ = nullptr;
  stopEvent_ = nullptr;
  streamAllocator_->Release();
  streamInput_->Release();
  streamAllocator_ = nullptr;
  streamInput_ = nullptr;
}

DWORD WINAPI CaptureFilter::StreamThread(void* self) {
  static_cast<CaptureFilter*>(self)->PushFrames();
  return 0;
}

void CaptureFilter::PushFrames() {
  const DWORD frameBytes = FrameBytes(streamWidth_, streamHeight_);
  unsigned frame = 0;
  // Each 33 ms timeout of the wait on the stop event is one tick, so at most about 30 frames a
  // second go out; once the event is set the loop ends.
  while (WaitForSingleObject(stopEvent_, kFramePeriodMs) == WAIT_TIMEOUT) {
    if (!running_ || options_.noFrames) continue;
    IMediaSample* sample = nullptr;
    // A failed GetBuffer, as after the decommit in StopStreaming, just passes the tick.
    if (FAILED(streamAllocator_->GetBuffer(&sample, nullptr, nullptr, 0)) || sample == nullptr) continue;
    BYTE* data = nullptr;
    // A buffer too small for one frame is released unfilled, and the frame number counts only
    // frames sent downstream.
    if (SUCCEEDED(sample->GetPointer(&data)) && sample->GetSize() >= static_cast<long>(frameBytes)) {
      FillFrame(data, streamWidth_, streamHeight_, frame);
      sample->SetActualDataLength(frameBytes);
      sample->SetSyncPoint(TRUE);
      streamInput_->Receive(sample);
      ++frame;
    }
    sample->Release();
  }
}

}  // namespace vcs
