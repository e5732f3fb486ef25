#include "IdStampApp.h"

#include "IdStampDlg.h"
#include "resource.h"

const AppCommandEntry CIdStampApp::s_entries[] = {
    {ID_HELP, &CWinApp::OnHelp},
};

const AppMessageMap CIdStampApp::s_messageMap = {&CWinApp::s_baseMessageMap, 1, s_entries};

CIdStampApp::~CIdStampApp() = default;

const AppMessageMap* CIdStampApp::GetMessageMap() const { return &s_messageMap; }

HWND CIdStampApp::MessageOwner() const {
  if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr) return m_pMainWnd->m_hWnd;
  return CWinApp::MessageOwner();
}

BOOL CIdStampApp::InitInstance() {
  // The dialogs hold no ActiveX controls to host, and the system draws every
  // control three-dimensionally itself: neither needs any work here.
  CIdStampDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // No message loop of the program's own: it ends with the dialog.
  return FALSE;
}
