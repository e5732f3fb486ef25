// The DLL's COM entry points: class factory and registration as a video
// input device.
#include <dshow.h>

#include <atomic>
#include <new>
#include <string>

#include "Filter.h"
#include "VirtualCaptureSource.h"

namespace {

// DllMain sets this handle, and DllRegisterServer uses it to find the DLL's own path.
HMODULE g_module = nullptr;

// The video input device category.
constexpr wchar_t kCategoryKey[] = L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\";

class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static; it counts as a server lock while referenced.
  STDMETHODIMP_(ULONG) AddRef() override { return ++vcs::g_locks; }
  STDMETHODIMP_(ULONG) Release() override { return --vcs::g_locks; }

  // The new filter starts with one reference. QueryInterface adds the caller's reference, and
  // Release then drops the first one. On failure the filter is freed here; on success the caller
  // holds the only reference.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* filter = new (std::nothrow) vcs::CaptureFilter();
    if (filter == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = filter->QueryInterface(iid, out);
    filter->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      ++vcs::g_locks;
    } else {
      --vcs::g_locks;
    }
    return S_OK;
  }
};

Factory g_factory;

// A null name writes the key's default value. The byte count includes the terminating null.
bool SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG rc = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return rc == ERROR_SUCCESS;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    // The DLL receives no thread attach or detach notifications, because it does nothing with
    // them.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != vcs::kClsid) return CLASS_E_CLASSNOTAVAILABLE;
  // The caller gets the one static factory. Its AddRef counts as a server lock until it is
  // released.
  return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  // Unloading is allowed only when no filter object is alive and no lock or factory reference is
  // held.
  return vcs::g_objects == 0 && vcs::g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH * 2] = {};
  // A result equal to the buffer size means the path was cut short, so registration fails rather
  // than writing a truncated path.
  DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return SELFREG_E_CLASS;
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + vcs::kClsidText;
  const std::wstring instanceKey = std::wstring(kCategoryKey) + vcs::kClsidText;
  // The chain stops at the first failed write. Any keys already written stay in place.
  bool ok = SetString(HKEY_CLASSES_ROOT, clsidKey, nullptr, vcs::kFriendlyName) &&
            SetString(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", nullptr, path) &&
            SetString(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
            SetString(HKEY_CLASSES_ROOT, instanceKey, L"FriendlyName", vcs::kFriendlyName) &&
            SetString(HKEY_CLASSES_ROOT, instanceKey, L"CLSID", vcs::kClsidText);
  return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + vcs::kClsidText;
  const std::wstring instanceKey = std::wstring(kCategoryKey) + vcs::kClsidText;
  // The category entry is deleted before the class key. A key that is already absent counts as
  // removed, so unregistering twice still returns S_OK.
  LONG a = RegDeleteTreeW(HKEY_CLASSES_ROOT, instanceKey.c_str());
  LONG b = RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey.c_str());
  auto gone = [](LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND; };
  return gone(a) && gone(b) ? S_OK : SELFREG_E_CLASS;
}
