/*
 * Builds the COM enumerators of the filter's single pin and single media type. SingleEnumerator
 * keeps the reference count and a position of 0 before the one item and 1 after it, serving Next,
 * Skip and Reset from that. The item supplies HandOut, which gives each caller its own reference
 * or copy, and Clone makes a new enumerator over a new item at the same position.
 */
#include "Enumerators.h"

#include <atomic>
#include <utility>

#include "Filter.h"
#include "Formats.h"

namespace vcs {

namespace {

// An enumerator of one item; Item supplies the interface, the item's type and
// how an item is handed out.
template <class Interface, class Item>
class SingleEnumerator : public Interface {
 public:
  // Starts with one reference, owned by whoever receives the object, and counts in g_objects while
  // alive.
  explicit SingleEnumerator(Item item, ULONG position = 0) : item_(std::move(item)), position_(position) {
    ++g_objects;
  }
  virtual ~SingleEnumerator() { --g_objects; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  template <class Out>
  HRESULT NextItems(ULONG count, Out* items, ULONG* fetched) {
    if (items == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    if (count > 0 && position_ == 0) {
      items[0] = item_.HandOut();
      if (items[0] == nullptr) return E_OUTOFMEMORY;
      position_ = 1;
      n = 1;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    if (count == 0) return S_OK;
    // Skip(2) at 0 or Skip(1) at 1 stops at the end, position 1, and returns S_FALSE.
    if (position_ + count > 1) {
      position_ = 1;
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }

 protected:
  Item item_;
  ULONG position_;

 private:
  std::atomic<ULONG> refs_{1};
};

struct PinItem {
  // A move takes over the pin reference and nulls the source, so the reference is released once.
  explicit PinItem(IPin* p) : pin(p) { pin->AddRef(); }
  PinItem(PinItem&& other) noexcept : pin(other.pin) { other.pin = nullptr; }
  ~PinItem() {
    if (pin != nullptr) pin->Release();
  }
  IPin* HandOut() const {
    pin->AddRef();
    return pin;
  }
  IPin* pin;
};

struct TypeItem {
  explicit TypeItem(const AM_MEDIA_TYPE& source) { CopyMediaType(&type, source); }
  // The move leaves the source with an empty type, so only one item frees the format data.
  TypeItem(TypeItem&& other) noexcept : type(other.type) { other.type = AM_MEDIA_TYPE{}; }
  ~TypeItem() { FreeMediaType(type); }
  AM_MEDIA_TYPE* HandOut() const { return NewMediaType(type); }
  AM_MEDIA_TYPE type = {};
};

class PinEnumerator final : public SingleEnumerator<IEnumPins, PinItem> {
 public:
  using SingleEnumerator::SingleEnumerator;
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override { return NextItems(count, pins, fetched); }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new PinEnumerator(PinItem(item_.pin), position_);
    return S_OK;
  }
};

class TypeEnumerator final : public SingleEnumerator<IEnumMediaTypes, TypeItem> {
 public:
  using SingleEnumerator::SingleEnumerator;
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    return NextItems(count, types, fetched);
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new TypeEnumerator(TypeItem(item_.type), position_);
    return S_OK;
  }
};

}  // namespace

HRESULT CreatePinEnumerator(IPin* pin, IEnumPins** out) {
  if (out == nullptr) return E_POINTER;
  *out = new PinEnumerator(PinItem(pin));
  return S_OK;
}

HRESULT CreateMediaTypeEnumerator(const AM_MEDIA_TYPE& type, IEnumMediaTypes** out) {
  if (out == nullptr) return E_POINTER;
  *out = new TypeEnumerator(TypeItem(type));
  return S_OK;
}

}  // namespace vcs
