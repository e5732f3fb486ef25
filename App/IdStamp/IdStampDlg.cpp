/*
 * Probes device objects 0 to 3, enables WRITE only when the probe counts one device and one of
 * them opened, and writes the device number picked in the combo box into that device, then reads
 * it back to check it. ScanBoards sets the shared foundIndex and currentIndex, which OnInitDialog
 * uses to preselect the combo box and OnWrite uses as the target device. Results go to the status
 * line; the About box opens from the system menu.
 */
#include "IdStampDlg.h"

#include <windows.h>

#include <cstdio>

#include "DeviceAccess.h"
#include "WinApp.h"
#include "resource.h"

namespace idstamp_state {
// Starts at 0, so a first scan that finds nothing leaves the combo box on "1".
int foundIndex = 0;
int currentIndex = 0;
}  // namespace idstamp_state

namespace {

using idstamp_state::currentIndex;
using idstamp_state::foundIndex;

constexpr int kScannedBoards = 4;
constexpr int kDeviceNumberRequest = 4;  // wValue of the device number requests
constexpr int kDeviceNumberLength = 2;
constexpr DWORD kSettleMs = 300;
// Indexed like the device objects: label i is enabled when object i opened.
constexpr int kLabels[kScannedBoards] = {IDC_DEV1, IDC_DEV2, IDC_DEV3, IDC_DEV4};

// Without an application object the message box is owned by the active window.
int ShowMessage(const char* text, UINT type) {
  if (CWinApp* app = CWinApp::Current()) return app->ShowMessage(text, type);
  return MessageBoxA(GetActiveWindow(), text, nullptr, type);
}

// The icon and the About menu text come from the application's instance, or from the program's own
// module when there is none.
HINSTANCE ResourceModule() {
  CWinApp* app = CWinApp::Current();
  return app != nullptr && app->Instance() != nullptr ? app->Instance() : GetModuleHandleA(nullptr);
}

}  // namespace

// ---- Main dialog ----------------------------------------------------------------

const DialogMessageEntry CIdStampDlg::s_entries[] = {
    OnSysCommandMessage(&CIdStampDlg::OnSysCommand),
    OnMessage(WM_PAINT, &CIdStampDlg::OnPaint),
    OnQueryDragIconMessage(&CIdStampDlg::OnQueryDragIcon),
    OnCommand(BN_CLICKED, IDC_WRITE, &CIdStampDlg::OnWrite),
    OnCommand(BN_CLICKED, IDC_REFRESH, &CIdStampDlg::OnRefresh),
};

const DialogMessageMap CIdStampDlg::s_messageMap = {&CDialog::s_messageMap, s_entries,
                                                    sizeof s_entries / sizeof s_entries[0]};

// One icon serves both title bar sizes, the minimized painting and the drag image.
CIdStampDlg::CIdStampDlg(CWnd* parent)
    : CDialog(IDD_IDSTAMP_DIALOG, parent), m_hIcon(LoadIconA(ResourceModule(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

CIdStampDlg::~CIdStampDlg() = default;

const DialogMessageMap* CIdStampDlg::GetMessageMap() const { return &s_messageMap; }

void CIdStampDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DEVICE_NUMBER, m_comboBox);
  DDX_CBIndex(dx, IDC_DEVICE_NUMBER, m_selectedIndex);
}

void CIdStampDlg::SetStatus(const char* text) const { SetDlgItemTextA(m_hWnd, IDC_STATUS, text); }

void CIdStampDlg::ScanBoards() {
  int present[kScannedBoards] = {};
  int count = kScannedBoards;
  // ShowErrorText stays silent for ERR_NORMAL_END, so only a failed probe shows a box.
  idstamp::ShowErrorText(idstamp::ProbeBoards(&count, present));
  foundIndex = -1;
  for (int i = 0; i < kScannedBoards; ++i) EnableWindow(GetDlgItem(kLabels[i]), present[i] != 0);
  for (int i = 0; i < kScannedBoards; ++i) {
    if (present[i] == 0) continue;
    foundIndex = i;
    // currentIndex moves only when a device opened; after an empty scan it keeps its last value
    // while foundIndex is -1.
    currentIndex = i;
    break;
  }
  // With two devices present WRITE is disabled and the status reads "CONNECT ONLY ONE DEVICE".
  EnableWindow(GetDlgItem(IDC_WRITE), foundIndex != -1 && count == 1);
  if (count == 0)
    SetStatus("NO DEVICE");
  else if (count == 1)
    SetStatus("");
  else
    SetStatus("CONNECT ONLY ONE DEVICE");
}

BOOL CIdStampDlg::OnInitDialog() {
  // The controls are in their scanned state before the data is loaded.
  ScanBoards();
  CDialog::OnInitDialog();

  if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
    // The item's text is read as UTF-16 so that it shows right whatever the
    // system's ANSI code page.
    wchar_t about[256] = {};
    // A missing string adds neither the separator nor the item.
    if (LoadStringW(ResourceModule(), IDS_ABOUTBOX, about, sizeof about / sizeof about[0]) > 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  for (int n = 1; n <= kScannedBoards; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    m_comboBox.AddString(text);
  }
  // Selects the device object found by the scan, e.g. object 2 shows "3".
  m_comboBox.SetCurSel(currentIndex);
  return TRUE;
}

void CIdStampDlg::OnRefresh() {
  CWaitCursor wait;
  // Reading the choice first lets UpdateData(FALSE) put it back after ScanBoards.
  if (!UpdateData(TRUE)) return;
  ScanBoards();
  Sleep(kSettleMs);
  // The scan does not move the operator's choice.
  UpdateData(FALSE);
}

void CIdStampDlg::OnWrite() {
  CWaitCursor wait;
  if (!UpdateData(TRUE)) return;
  // After an empty scan this is -1, which as unsigned exceeds 3.
  currentIndex = foundIndex;
  char text[256];
  if (static_cast<unsigned>(currentIndex) > 3) {
    std::snprintf(text, sizeof text, "MAX_DEVICE ERROR dwDev=%d\n", currentIndex);
    ShowMessage(text, MB_ICONERROR);
  }
  // Without a selection there is no device number to write.
  if (static_cast<unsigned>(m_selectedIndex) >= sizeof DeviceNumberTable / sizeof DeviceNumberTable[0]) return;

  // Object 0 with "3" picked reads "[ Dev-1 ]  --->  [ Dev-3 ]".
  std::snprintf(text, sizeof text, "Are you change Device Number ? \n\n   [ Dev-%d ]  --->  [ Dev-%d ]",
                currentIndex + 1, m_selectedIndex + 1);
  // No and Cancel both count as cancelling.
  if (ShowMessage(text, MB_ICONWARNING | MB_YESNOCANCEL) != IDYES) {
    SetStatus("Canceled");
    return;
  }

  const uint16_t written = DeviceNumberTable[m_selectedIndex];
  // Low byte first: 0x7212 becomes {0x12, 0x72}.
  uint8_t number[kDeviceNumberLength] = {static_cast<uint8_t>(written & 0xFF), static_cast<uint8_t>(written >> 8)};
  // Bytes the camera does not send back keep the complement of what was
  // written, so a short reply never reads back as a match.
  const uint16_t unread = static_cast<uint16_t>(~written);
  // For 0x7212 the complement 0x8DED gives {0xED, 0x8D}.
  uint8_t readBack[kDeviceNumberLength] = {static_cast<uint8_t>(unread & 0xFF), static_cast<uint8_t>(unread >> 8)};

  int result = idstamp::WriteDeviceNumber(currentIndex, kDeviceNumberRequest, kDeviceNumberLength, number);
  // The read runs only after a successful write; either call's error text goes to the status line.
  if (result == idstamp::ERR_NORMAL_END)
    result = idstamp::ReadDeviceNumber(currentIndex, kDeviceNumberRequest, kDeviceNumberLength, readBack);
  if (result != idstamp::ERR_NORMAL_END) {
    idstamp::ErrorText(result, text, sizeof text);
    SetStatus(text);
    return;
  }
  // "WRITE OK" needs both bytes to match what was written.
  const uint16_t read = static_cast<uint16_t>(readBack[0] | readBack[1] << 8);
  std::snprintf(text, sizeof text, "WRITE %s", read == written ? "OK" : "NG");
  SetStatus(text);
  Sleep(kSettleMs);
}

void CIdStampDlg::OnSysCommand(UINT id, LPARAM) {
  // The system uses the low four bits of system command ids, so they are masked off.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  Default();
}

void CIdStampDlg::OnPaint() {
  if (!IsIconic(m_hWnd)) {
    Default();
    return;
  }
  CPaintDC dc(m_hWnd);
  SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  RECT client;
  GetClientRect(m_hWnd, &client);
  // Centres the icon; a 32-pixel icon in a 32-pixel client area gives (32 - 32 + 1) / 2 = 0.
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc.GetSafeHdc(), x, y, m_hIcon);
}

// The icon handle serves as the cursor shown while the minimized window is dragged.
HCURSOR CIdStampDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// ---- About box --------------------------------------------------------------------

const DialogMessageMap CAboutDlg::s_messageMap = {&CDialog::s_messageMap, nullptr, 0};

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {}

CAboutDlg::~CAboutDlg() = default;

const DialogMessageMap* CAboutDlg::GetMessageMap() const { return &s_messageMap; }

void CAboutDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }
