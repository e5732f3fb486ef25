// Resource and command ids of the device number writer.
#pragma once

#define IDC_STATIC (-1)

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_IDSTAMP_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_DEV1 1006
#define IDC_DEV2 1007
#define IDC_DEV3 1008
#define IDC_DEV4 1009
#define IDC_WRITE 1729
#define IDC_REFRESH 1730
#define IDC_DEVICE_NUMBER 2834
#define IDC_STATUS 2835

#define ID_HELP 57670
