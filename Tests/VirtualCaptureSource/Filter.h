// The virtual capture filter and its one output pin.
#pragma once

#include <dshow.h>

#include <atomic>
#include <string>

namespace vcs {

// What the process that loaded the filter asked for (environment variables).
struct Options {
  std::string logPath;
  int recordSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  bool zeroImageSize = false;
  bool noFrames = false;

  static Options FromEnvironment();
};

// Appends one line to the log file of the options, when there is one.
void Log(const Options& options, const char* format, ...);

// Objects alive and server locks, for DllCanUnloadNow.
extern std::atomic<long> g_objects;
extern std::atomic<long> g_locks;

class CaptureFilter;

// The output pin. Its reference count is the filter's.
class CapturePin final : public IPin, public IKsPropertySet, public IAMStreamConfig {
 public:
  explicit CapturePin(CaptureFilter* filter);
  ~CapturePin();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPin
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IKsPropertySet
  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data, DWORD dataBytes) override;
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data, DWORD dataBytes,
                   DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  // IAMStreamConfig
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** mt) override;
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

  // For the filter, under its lock.
  bool IsConnected() const { return peer_ != nullptr; }
  IMemAllocator* allocator() const { return allocator_; }
  IMemInputPin* input() const { return input_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool Accepts(const AM_MEDIA_TYPE& mt) const;
  HRESULT DecideAllocator();
  void ReleaseConnection();

  CaptureFilter* filter_;
  IPin* peer_ = nullptr;
  IMemInputPin* input_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
  AM_MEDIA_TYPE connected_ = {};
  AM_MEDIA_TYPE format_ = {};  // what the pin offers, set by SetFormat
  int width_;
  int height_;
};

class CaptureFilter final : public IBaseFilter {
 public:
  CaptureFilter();
  ~CaptureFilter();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;

  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

 private:
  friend class CapturePin;

  void StartStreaming();
  void StopStreaming();
  static DWORD WINAPI StreamThread(void* self);
  void PushFrames();

  std::atomic<long> refs_{1};
  CRITICAL_SECTION lock_;
  Options options_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;  // not counted: the graph holds the filter
  WCHAR name_[MAX_FILTER_NAME] = {};
  IReferenceClock* clock_ = nullptr;
  CapturePin pin_;

  // Streaming, from Pause until Stop: the worker pushes while running_.
  HANDLE thread_ = nullptr;
  HANDLE stopEvent_ = nullptr;
  std::atomic<bool> running_{false};
  IMemAllocator* streamAllocator_ = nullptr;
  IMemInputPin* streamInput_ = nullptr;
  int streamWidth_ = 0;
  int streamHeight_ = 0;
};

}  // namespace vcs
