// A small dialog layer over plain Win32 for the device number writer: dialog
// objects on resource templates run modally, message maps of handlers,
// data exchange with controls, a combo box object and a wait cursor.
#pragma once

#include <windows.h>

class CDialog;

// One control of a dialog, by its window handle.
class CWnd {
 public:
  virtual ~CWnd() = default;
  HWND m_hWnd = nullptr;
};

class CComboBox : public CWnd {
 public:
  ~CComboBox() override;
  int AddString(const char* text) const;
  int SetCurSel(int index) const;
  int GetCurSel() const;
};

// One exchange between a dialog's members and its controls: saving reads the
// controls into the members, loading sets the controls from the members.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // The control with this id, or null (the exchange then fails).
  HWND PrepareCtrl(int id);

  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  bool m_failed = false;
};

// Binds a control object to the dialog's control with this id.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// A combo box's selection index (-1: none) and an int member.
void DDX_CBIndex(CDataExchange* dx, int id, int& index);

// One message map entry: the message (for WM_COMMAND also the notification
// and the control id) and its handler, one of three kinds.
struct DialogMessageEntry {
  UINT message;
  UINT notifyCode;  // WM_COMMAND only: the notification (BN_CLICKED)
  UINT id;          // WM_COMMAND only: the control id
  void (CDialog::*onVoid)();
  void (CDialog::*onSysCommand)(UINT id, LPARAM lParam);
  HCURSOR (CDialog::*onQueryIcon)();  // its result is the message's result
};

struct DialogMessageMap {
  const DialogMessageMap* base;  // the base class's map, or null
  const DialogMessageEntry* entries;
  int entryCount;
};

// Entries for the handlers of a derived dialog.
template <class Dialog>
DialogMessageEntry OnMessage(UINT message, void (Dialog::*handler)()) {
  return {message, 0, 0, static_cast<void (CDialog::*)()>(handler), nullptr, nullptr};
}
template <class Dialog>
DialogMessageEntry OnCommand(UINT notifyCode, UINT id, void (Dialog::*handler)()) {
  return {WM_COMMAND, notifyCode, id, static_cast<void (CDialog::*)()>(handler), nullptr, nullptr};
}
template <class Dialog>
DialogMessageEntry OnSysCommandMessage(void (Dialog::*handler)(UINT, LPARAM)) {
  return {WM_SYSCOMMAND, 0, 0, nullptr, static_cast<void (CDialog::*)(UINT, LPARAM)>(handler), nullptr};
}
template <class Dialog>
DialogMessageEntry OnQueryDragIconMessage(HCURSOR (Dialog::*handler)()) {
  return {WM_QUERYDRAGICON, 0, 0, nullptr, nullptr, static_cast<HCURSOR (CDialog::*)()>(handler)};
}

// A modal dialog on a dialog template of the program's resources.
class CDialog : public CWnd {
 public:
  CDialog(UINT templateId, CWnd* parent);
  ~CDialog() override;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  virtual const DialogMessageMap* GetMessageMap() const;
  // Runs the dialog until it ends; its end code, or -1 when it could not be
  // created.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);

  // Saving (TRUE) or loading (FALSE) the dialog data; FALSE when a control
  // was missing.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HICON SetIcon(HICON icon, BOOL big) const;

 protected:
  virtual void DoDataExchange(CDataExchange* dx);
  // Loads the dialog data; TRUE lets the system set the focus.
  virtual BOOL OnInitDialog();
  // Enter while no push button has the focus: save the data, end with IDOK.
  virtual void OnOK();
  // Esc and the close box: end with IDCANCEL.
  virtual void OnCancel();
  // Asks for the system's default handling of the message being handled.
  void Default() { m_default = true; }

  static const DialogMessageMap s_messageMap;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);

  UINT m_templateId;
  CWnd* m_parent;
  bool m_default = false;
};

// Shows the wait cursor while it lives.
class CWaitCursor {
 public:
  CWaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { SetCursor(m_previous); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR m_previous;
};

// The painting device context of a window while it lives.
class CPaintDC {
 public:
  explicit CPaintDC(HWND hwnd) : m_hwnd(hwnd), m_hDC(BeginPaint(hwnd, &m_ps)) {}
  ~CPaintDC() { EndPaint(m_hwnd, &m_ps); }
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  HDC GetSafeHdc() const { return m_hDC; }

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_ps = {};
  HDC m_hDC;
};
