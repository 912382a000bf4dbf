// IDropSource, IDropTarget and an empty IDataObject, each a static object living as long as the
// process.
#include "ole_drag.h"

#include <ole2.h>

#include <cstdlib>

namespace desktop_client {

namespace {

LONG drops = 0;
// MK_LBUTTON or MK_RBUTTON: the button of the drag under way, which the drop waits for.
DWORD dragButton = MK_LBUTTON;

// IUnknown for an object that lives as long as the process: its count means nothing.
template <typename Interface>
struct StaticObject : Interface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

struct DropSource final : StaticObject<IDropSource> {
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & dragButton) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD /*effect*/) override {
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

struct DropTarget final : StaticObject<IDropTarget> {
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* /*data*/, DWORD /*keys*/, POINTL /*at*/,
                                      DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD /*keys*/, POINTL /*at*/, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* /*data*/, DWORD /*keys*/, POINTL /*at*/,
                                 DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    InterlockedIncrement(&drops);
    return S_OK;
  }
};

// Offers no format: enough for a drag that only has to happen.
struct EmptyData final : StaticObject<IDataObject> {
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) override {
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) override {
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* /*format*/) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* /*in*/, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/,
                                    BOOL /*release*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD /*direction*/, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* /*format*/, DWORD /*flags*/, IAdviseSink* /*sink*/,
                                    DWORD* /*connection*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD /*connection*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override {
    *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
};

DropSource dropSource;
DropTarget dropTarget;
EmptyData emptyData;

constexpr wchar_t kPressProperty[] = L"desktop_client.press";

struct Press {
  bool held = false;
  DWORD button = MK_LBUTTON;
  POINT at{};
};

Press* pressOf(HWND window) { return static_cast<Press*>(GetPropW(window, kPressProperty)); }

}  // namespace

void makeDragSource(HWND window) { SetPropW(window, kPressProperty, new Press); }

bool handleDragSourceMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Press* press = pressOf(window);
  if (!press) return false;
  POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  // Windows hands a swapped physical right press over as WM_LBUTTONDOWN; Wine 8 leaves input
  // unswapped. So while swapped either button drags, and the tests tell a primary drag from a
  // secondary one by the physical button they press.
  bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  if (message == WM_RBUTTONDOWN && swapped) message = WM_LBUTTONDOWN;
  if (message == WM_RBUTTONUP && swapped) message = WM_LBUTTONUP;
  switch (message) {
    case WM_LBUTTONDOWN:
      press->held = true;
      press->button = (wParam & MK_LBUTTON) ? MK_LBUTTON : MK_RBUTTON;
      press->at = at;
      SetCapture(window);
      return true;
    case WM_MOUSEMOVE: {
      if (!press->held) return false;
      if (std::abs(at.x - press->at.x) <= GetSystemMetrics(SM_CXDRAG) &&
          std::abs(at.y - press->at.y) <= GetSystemMetrics(SM_CYDRAG))
        return true;
      press->held = false;
      ReleaseCapture();
      DWORD effect = 0;
      dragButton = press->button;
      DoDragDrop(&emptyData, &dropSource, DROPEFFECT_COPY, &effect);
      return true;
    }
    case WM_LBUTTONUP:
      if (press->held) ReleaseCapture();
      press->held = false;
      return true;
    default:
      return false;
  }
}

bool makeDropTarget(HWND window) { return SUCCEEDED(RegisterDragDrop(window, &dropTarget)); }

LONG dropCount() { return InterlockedCompareExchange(&drops, 0, 0); }

}  // namespace desktop_client
