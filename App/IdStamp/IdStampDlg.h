// The device number writer's dialogs: the main dialog that shows which of
// the first four device objects open and writes a device number into the
// only connected camera, and the About box.
#pragma once

#include <cstdint>

#include "DialogLayer.h"

// Device numbers by combo box index ("1" to "4").
inline constexpr uint16_t DeviceNumberTable[4] = {0x7210, 0x7211, 0x7212, 0x7213};

class CIdStampDlg : public CDialog {
 public:
  explicit CIdStampDlg(CWnd* parent = nullptr);
  ~CIdStampDlg() override;

  const DialogMessageMap* GetMessageMap() const override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnWrite();
  void OnRefresh();

  // Probes device objects 0 to 3 and puts the labels, WRITE and the status
  // line into the scanned state.
  void ScanBoards();
  void SetStatus(const char* text) const;

  CComboBox m_comboBox;
  int m_selectedIndex = -1;
  HICON m_hIcon;

 private:
  static const DialogMessageEntry s_entries[];
  static const DialogMessageMap s_messageMap;
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

  const DialogMessageMap* GetMessageMap() const override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  static const DialogMessageMap s_messageMap;
};

// Program-wide state of the writer's dialog, kept for the whole program.
namespace idstamp_state {
// The first device object among 0 to 3 that opened at the last scan, or -1.
extern int foundIndex;
// The device object that WRITE addresses.
extern int currentIndex;
}  // namespace idstamp_state
