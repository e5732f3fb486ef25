// The output pin: connection, allocator, pin category and stream configuration.
#include <dshow.h>
#include <dvdmedia.h>

#include <cstring>

#include "Enumerators.h"
#include "Filter.h"
#include "Formats.h"
#include "VirtualCaptureSource.h"

namespace vcs {

namespace {

// This one string serves as both the pin's name and its id.
constexpr wchar_t kPinName[] = L"Capture";
// At least three buffers: the smart tee that a capture graph builder puts
// behind a source with only a capture pin holds on to samples.
constexpr long kMinBuffers = 3;

// A GUID of a partial media type matches anything when it is GUID_NULL.
bool Matches(const GUID& wanted, const GUID& actual) { return wanted == GUID_NULL || wanted == actual; }

// Automatic lock of the filter's critical section.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~Lock() { LeaveCriticalSection(section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

}  // namespace

// This runs while the filter is being constructed. It reads filter_->options_, which CaptureFilter
// declares before pin_, so options_ already exists. A failed MakeVideoType leaves format_ with a
// null block.
CapturePin::CapturePin(CaptureFilter* filter) : filter_(filter), width_(kDefaultWidth), height_(kDefaultHeight) {
  MakeVideoType(&format_, width_, height_, false, filter_->options_.zeroImageSize);
}

CapturePin::~CapturePin() {
  ReleaseConnection();
  FreeMediaType(format_);
}

STDMETHODIMP CapturePin::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
  } else if (iid == IID_IKsPropertySet) {
    *out = static_cast<IKsPropertySet*>(this);
  } else if (iid == IID_IAMStreamConfig) {
    *out = static_cast<IAMStreamConfig*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The pin keeps no count of its own. Every reference to it is a reference to the filter, so the
// pin lives exactly as long as its filter.
STDMETHODIMP_(ULONG) CapturePin::AddRef() { return filter_->AddRef(); }

STDMETHODIMP_(ULONG) CapturePin::Release() { return filter_->Release(); }

// A partial type with GUID_NULL fields matches on those fields. A VideoInfo type with a block must
// also have the current size: 640x480 is refused while the pin is at 320x240. A VideoInfo type
// without a block passes on its GUIDs alone.
bool CapturePin::Accepts(const AM_MEDIA_TYPE& mt) const {
  if (!Matches(mt.majortype, MEDIATYPE_Video) || !Matches(mt.subtype, MEDIASUBTYPE_RGB24) ||
      !Matches(mt.formattype, FORMAT_VideoInfo)) {
    return false;
  }
  int width = 0, height = 0;
  if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat != nullptr) {
    return ReadVideoSize(mt, &width, &height) && width == width_ && height == height_;
  }
  return true;
}

// The pin always proposes format_, never mt; mt only has to be acceptable. The stopped state and
// the single connection are checked under the filter lock.
STDMETHODIMP CapturePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  if (receivePin == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  if (peer_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (mt != nullptr && !Accepts(*mt)) return VFW_E_NO_ACCEPTABLE_TYPES;
  AM_MEDIA_TYPE type;
  HRESULT hr = CopyMediaType(&type, format_);
  if (FAILED(hr)) {
    FreeMediaType(type);
    return hr;
  }
  // Whatever code the peer returns on failure, Connect reports it as VFW_E_NO_ACCEPTABLE_TYPES.
  if (FAILED(receivePin->ReceiveConnection(this, &type))) {
    FreeMediaType(type);
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  peer_ = receivePin;
  peer_->AddRef();
  // connected_ takes ownership of the copy, and ReleaseConnection frees it.
  connected_ = type;
  // If no allocator works, the peer is told to drop its side first, and then this pin forgets the
  // peer, the input pin and the type.
  hr = DecideAllocator();
  if (FAILED(hr)) {
    receivePin->Disconnect();
    ReleaseConnection();
  }
  return hr;
}

// The downstream pin's requirements are raised to at least three buffers of one whole frame,
// aligned to at least 1 byte. For 640x480 a frame needs 1920 x 480 = 921600 bytes.
HRESULT CapturePin::DecideAllocator() {
  HRESULT hr = peer_->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input_));
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES wanted = {};
  // The result is ignored. If the input pin fills nothing, wanted stays zeroed and the minimums
  // below supply every field.
  input_->GetAllocatorRequirements(&wanted);
  const long frameBytes = static_cast<long>(FrameBytes(width_, height_));
  if (wanted.cBuffers < kMinBuffers) wanted.cBuffers = kMinBuffers;
  if (wanted.cbBuffer < frameBytes) wanted.cbBuffer = frameBytes;
  if (wanted.cbAlign < 1) wanted.cbAlign = 1;

  // The downstream pin's allocator first, then one of our own.
  for (int attempt = 0; attempt < 2; ++attempt) {
    IMemAllocator* allocator = nullptr;
    if (attempt == 0) {
      // A downstream pin without an allocator of its own sends the loop straight to the second
      // attempt, which creates a standard memory allocator.
      if (FAILED(input_->GetAllocator(&allocator))) continue;
    } else if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                       reinterpret_cast<void**>(&allocator)))) {
      break;
    }
    ALLOCATOR_PROPERTIES actual = {};
    // The allocator may grant different properties than asked. It is kept only if it still gives
    // at least three buffers of a whole frame and the downstream pin accepts it as writable.
    if (SUCCEEDED(allocator->SetProperties(&wanted, &actual)) && actual.cbBuffer >= frameBytes &&
        actual.cBuffers >= kMinBuffers && SUCCEEDED(input_->NotifyAllocator(allocator, FALSE))) {
      allocator_ = allocator;
      return S_OK;
    }
    // The allocator is released on rejection, but input_ stays referenced. After a failed search,
    // Connect drops input_ through ReleaseConnection.
    allocator->Release();
  }
  return VFW_E_NO_ALLOCATOR;
}

void CapturePin::ReleaseConnection() {
  // This is also called from the destructor and after a failed Connect, so each pointer is checked
  // before it is released and then cleared.
  if (allocator_ != nullptr) allocator_->Release();
  if (input_ != nullptr) input_->Release();
  if (peer_ != nullptr) peer_->Release();
  allocator_ = nullptr;
  input_ = nullptr;
  peer_ = nullptr;
  FreeMediaType(connected_);
}

// An output pin never receives a connection; its peer is always the receiving side.
STDMETHODIMP CapturePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) { return E_UNEXPECTED; }

// Disconnecting is allowed only while stopped, and returns S_FALSE when nothing is connected. Only
// this pin's side is released.
STDMETHODIMP CapturePin::Disconnect() {
  Lock lock(&filter_->lock_);
  if (filter_->state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (peer_ == nullptr) return S_FALSE;
  ReleaseConnection();
  return S_OK;
}

STDMETHODIMP CapturePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  *pin = peer_;
  if (peer_ == nullptr) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

STDMETHODIMP CapturePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  if (peer_ == nullptr) {
    *mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(mt, connected_);
}

STDMETHODIMP CapturePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  // The caller receives a reference on the filter that it must release.
  info->pFilter = filter_;
  filter_->AddRef();
  info->dir = PINDIR_OUTPUT;
  std::wcscpy(info->achName, kPinName);
  return S_OK;
}

STDMETHODIMP CapturePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = PINDIR_OUTPUT;
  return S_OK;
}

STDMETHODIMP CapturePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*id, kPinName, sizeof kPinName);
  return S_OK;
}

STDMETHODIMP CapturePin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  return Accepts(*mt) ? S_OK : S_FALSE;
}

STDMETHODIMP CapturePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  // The enumerator is built from format_, so after SetFormat it offers the new size.
  return CreateMediaTypeEnumerator(format_, types);
}

STDMETHODIMP CapturePin::QueryInternalConnections(IPin** pins, ULONG* count) { return E_NOTIMPL; }

STDMETHODIMP CapturePin::EndOfStream() { return E_UNEXPECTED; }

STDMETHODIMP CapturePin::BeginFlush() { return E_UNEXPECTED; }

STDMETHODIMP CapturePin::EndFlush() { return E_UNEXPECTED; }

STDMETHODIMP CapturePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) { return S_OK; }

STDMETHODIMP CapturePin::Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data,
                             DWORD dataBytes) {
  // The pin category can be read but not set. The Pin set gives an unsupported id, and any other
  // set gives an unsupported set.
  return set == AMPROPSETID_Pin ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

STDMETHODIMP CapturePin::Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data, DWORD dataBytes,
                             DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // With data null the call only reports the size needed, which is 16 bytes for a GUID.
  if (data == nullptr && returned == nullptr) return E_POINTER;
  if (returned != nullptr) *returned = sizeof(GUID);
  if (data == nullptr) return S_OK;
  if (dataBytes < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
  return S_OK;
}

STDMETHODIMP CapturePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // The category supports Get only.
  if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

// Accepts an RGB24 VIDEOINFOHEADER type of one of the capability sizes while
// unconnected; the device then works at that size.
STDMETHODIMP CapturePin::SetFormat(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  const bool videoInfo =
      mt->formattype == FORMAT_VideoInfo && mt->pbFormat != nullptr && mt->cbFormat >= sizeof(VIDEOINFOHEADER);
  const BITMAPINFOHEADER* header =
      videoInfo ? &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader : nullptr;
  int width = 0, height = 0;
  bool supported = false;
  if (header != nullptr && ReadVideoSize(*mt, &width, &height) && header->biBitCount == 24 &&
      header->biCompression == BI_RGB) {
    // Only VIDEOINFOHEADER entries count, so 640x480 is accepted through entry 2, not entry 1.
    for (const Capability& cap : kCapabilities) {
      if (!cap.videoInfo2 && cap.width == width && cap.height == height) supported = true;
    }
  }
  if (header != nullptr) {
    Log(filter_->options_, "SetFormat %ldx%ld %s", static_cast<long>(header->biWidth),
        static_cast<long>(header->biHeight), supported ? "accepted" : "rejected");
  } else {
    Log(filter_->options_, "SetFormat - rejected");
  }
  // The size is checked before the connection. An unsupported type is rejected with
  // VFW_E_INVALIDMEDIATYPE even while the pin is connected.
  if (!supported) return VFW_E_INVALIDMEDIATYPE;
  if (peer_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  AM_MEDIA_TYPE format;
  // The new type is built from scratch and only the size is taken from mt. The offered type
  // therefore keeps the pin's own sample size and frame interval.
  if (FAILED(MakeVideoType(&format, width, height, false, filter_->options_.zeroImageSize))) {
    FreeMediaType(format);
    return E_OUTOFMEMORY;
  }
  // format_ and the size change only after the new type has been built, so a failure leaves the
  // old format intact.
  FreeMediaType(format_);
  format_ = format;
  width_ = width;
  height_ = height;
  return S_OK;
}

STDMETHODIMP CapturePin::GetFormat(AM_MEDIA_TYPE** mt) {
  if (mt == nullptr) return E_POINTER;
  Lock lock(&filter_->lock_);
  *mt = NewMediaType(format_);
  return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (count == nullptr || size == nullptr) return E_POINTER;
  *count = kCapabilityCount;
  *size = filter_->options_.recordSize;
  return S_OK;
}

STDMETHODIMP CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
  if (mt == nullptr || caps == nullptr) return E_POINTER;
  *mt = nullptr;
  // An index out of range returns S_FALSE with *mt left null.
  if (index < 0 || index >= kCapabilityCount) return S_FALSE;
  const Capability& cap = kCapabilities[index];
  AM_MEDIA_TYPE type;
  HRESULT hr = MakeVideoType(&type, cap.width, cap.height, cap.videoInfo2, filter_->options_.zeroImageSize);
  if (FAILED(hr)) return hr;
  *mt = NewMediaType(type);
  FreeMediaType(type);
  if (*mt == nullptr) return E_OUTOFMEMORY;

  VIDEO_STREAM_CONFIG_CAPS record = {};
  const SIZE size = {cap.width, cap.height};
  record.guid = cap.videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
  // One fixed size per capability: no cropping or scaling.
  record.InputSize = record.MinCroppingSize = record.MaxCroppingSize = size;
  record.MinOutputSize = record.MaxOutputSize = size;
  record.CropGranularityX = record.CropGranularityY = record.CropAlignX = record.CropAlignY = 1;
  record.OutputGranularityX = record.OutputGranularityY = 1;
  record.MinFrameInterval = record.MaxFrameInterval = kFrameInterval;
  record.MinBitsPerSecond = record.MaxBitsPerSecond =
      static_cast<LONG>(FrameBytes(cap.width, cap.height) * 8 * (10000000 / kFrameInterval));
  std::memcpy(caps, &record, sizeof record);
  return S_OK;
}

}  // namespace vcs
