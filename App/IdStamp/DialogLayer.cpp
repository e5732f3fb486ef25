/*
 * Runs modal dialogs over plain Win32. DoModal hands the CDialog pointer to DialogBoxParamW, and
 * DialogProc stores it in the window's DWLP_USER slot at WM_INITDIALOG. After that, DialogProc
 * routes each message through Dispatch, which searches the message maps from the derived class
 * down through base. OK and Cancel clicks that no entry takes go to OnOK and OnCancel, and other
 * commands go to the application. UpdateData runs DoDataExchange with a CDataExchange that records
 * missing controls.
 */
#include "DialogLayer.h"

#include "WinApp.h"

// ---- Controls and data exchange ---------------------------------------------

CComboBox::~CComboBox() { m_hWnd = nullptr; }

int CComboBox::AddString(const char* text) const {
  return static_cast<int>(SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

// An index of -1 clears the selection, as CB_SETCURSEL does.
int CComboBox::SetCurSel(int index) const { return static_cast<int>(SendMessageA(m_hWnd, CB_SETCURSEL, index, 0)); }

int CComboBox::GetCurSel() const { return static_cast<int>(SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0)); }

// m_failed is only ever set, so one missing control fails the whole exchange.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = m_pDlgWnd->GetDlgItem(id);
  if (control == nullptr) m_failed = true;
  return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Binding happens once, so repeated UpdateData calls keep the first handle.
  if (control.m_hWnd != nullptr) return;  // bound by an earlier exchange
  control.m_hWnd = dx->PrepareCtrl(id);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND combo = dx->PrepareCtrl(id);
  if (combo == nullptr) return;
  // Saving reads CB_GETCURSEL, -1 when nothing is selected. Loading sends the member back as the
  // selection.
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  else
    SendMessageA(combo, CB_SETCURSEL, index, 0);
}

// ---- Dialogs ------------------------------------------------------------------

const DialogMessageMap CDialog::s_messageMap = {nullptr, nullptr, 0};

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
  // A dialog object that goes while its window is still up takes it along.
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

const DialogMessageMap* CDialog::GetMessageMap() const { return &s_messageMap; }

INT_PTR CDialog::DoModal() {
  CWinApp* app = CWinApp::Current();
  // Without an application object or its instance, the program's own module supplies the template.
  HINSTANCE instance = app != nullptr && app->Instance() != nullptr ? app->Instance() : GetModuleHandleA(nullptr);
  // Without a parent of its own the dialog belongs to the application's window.
  HWND owner = m_parent != nullptr ? m_parent->m_hWnd : app != nullptr ? app->MessageOwner() : GetActiveWindow();
  // A Unicode dialog keeps the template's texts (Japanese among them) as they
  // are, whatever the system's ANSI code page.
  const INT_PTR result =
      DialogBoxParamW(instance, MAKEINTRESOURCEW(m_templateId), owner, DialogProc, reinterpret_cast<LPARAM>(this));
  // The window is gone once DialogBoxParamW returns. Clearing the handle keeps the destructor from
  // calling DestroyWindow on it.
  m_hWnd = nullptr;
  return result;
}

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  // TRUE unless PrepareCtrl met a missing control during this exchange.
  return dx.m_failed ? FALSE : TRUE;
}

HICON CDialog::SetIcon(HICON icon, BOOL big) const {
  return reinterpret_cast<HICON>(
      SendMessageA(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed save leaves the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // Derived maps come first, so a derived entry for a message wins over a base entry for the same
  // message.
  for (const DialogMessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (int i = 0; i < map->entryCount; ++i) {
      const DialogMessageEntry& e = map->entries[i];
      if (e.message != message) continue;
      // WM_COMMAND entries match on both control id and notification. Other messages match on the
      // message alone.
      if (message == WM_COMMAND && (e.id != id || e.notifyCode != code)) continue;
      // A handler may run a nested message loop (a message box) that
      // dispatches further messages to this dialog: each keeps its own flag.
      const bool outer = m_default;
      m_default = false;
      // The kind of handler follows which pointer the entry helpers filled: OnSysCommandMessage,
      // OnQueryDragIconMessage, or otherwise onVoid.
      if (e.onSysCommand != nullptr) {
        (this->*e.onSysCommand)(static_cast<UINT>(wParam), lParam);
        *result = TRUE;
      } else if (e.onQueryIcon != nullptr) {
        *result = reinterpret_cast<INT_PTR>((this->*e.onQueryIcon)());
      } else {
        (this->*e.onVoid)();
        *result = TRUE;
      }
      // A handler that called Default() makes this false. DialogProc then goes on to its own
      // handling and finally returns FALSE so the system handles the message.
      const bool handled = !m_default;
      m_default = outer;
      return handled;
    }
  }
  return false;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    // Stored before OnInitDialog so that messages it triggers already find the object.
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    // Set before OnInitDialog, because its UpdateData needs m_hWnd for GetDlgItem.
    dialog->m_hWnd = hwnd;
    return dialog->OnInitDialog();
  }
  CDialog* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find the slot still zero and get FALSE.
  if (dialog == nullptr) return FALSE;
  INT_PTR result = FALSE;
  if (dialog->Dispatch(message, wParam, lParam, &result)) return result;
  // Only button clicks reach the IDOK and IDCANCEL fallback, and only when no map entry handled
  // them.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDOK:
        dialog->OnOK();
        return TRUE;
      case IDCANCEL:
        dialog->OnCancel();
        return TRUE;
      default:
        // Commands no dialog handler takes go on to the application.
        if (CWinApp* app = CWinApp::Current()) return app->OnCmdMsg(LOWORD(wParam)) ? TRUE : FALSE;
        return FALSE;
    }
  }
  return FALSE;
}
