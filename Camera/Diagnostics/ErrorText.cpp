#include "Diagnostics/ErrorText.h"

#include <windows.h>

#include <cstring>

#include "Driver/BoardTable.h"
#include "Diagnostics/IoDump.h"
#include "QDR2719.h"
#include "WinApp.h"

namespace {

struct ErrorTextEntry {
  unsigned code;
  const char* text;
};

constexpr ErrorTextEntry kErrorTexts[] = {
    {0, "Normal end"},
    {1, "Parameter error"},
    {2, "Y size error"},
    {3, "Device open error"},
    {4, "A device number is different"},
    {5, "File size is over"},
    {6, "HEX file format eror MISS_END"},
    {7, "HEX file format eror"},
    {8, "Device communication error"},
    {9, "No pipe error"},
    {10, "File open error"},
    {16, "File close error"},
    {17, "File format error"},
    {18, "File name error"},
    {19, "Vender request error"},
    {20, "Vender class request error"},
    {21, "Pipe information acquisition error"},
    {23, "Bulk read error"},
    {24, "Bulk read overtime"},
    {25, "Bulk read cancel"},
    {26, "Bulk write error"},
    {27, "Bulk write overtime"},
    {28, "Bulk write cancel"},
    {29, "Isochronous read error"},
    {30, "Isochronous read overtime"},
    {31, "Isochronous read cancel"},
    {32, "Isochronous write error"},
    {33, "Isochronous write overtime"},
    {34, "Isochronous write cancel"},
    {35, "Isochronous stream start error"},
    {36, "Isochronous stream stop error"},
    {37, "Isochronous stream kill error"},
    {38, "Isochronous stream read error"},
    {39, "Isochronous stream read overtime"},
    {40, "Reset error"},
    {41, "Abort pipe error"},
    {42, "Reset pipe error"},
    {43, "Set interface error"},
    {44, "get error of a last error"},
    {45, "get Current frame number error"},
    {46, "get Device descriptor error"},
    {47, "get Config descriptor error"},
    {48, "get String descriptor error"},
    {49, "I2C read error"},
    {50, "I2C read overtime"},
    {51, "I2C read cancel"},
    {52, "I2C write error"},
    {53, "I2C write overtime"},
    {54, "I2C write cancel"},
    {55, "IO read error"},
    {56, "IO read overtime"},
    {57, "IO read cancel"},
    {58, "IO write error"},
    {59, "IO write overtime"},
    {60, "IO write cancel"},
    {61, "Isochronous buffering error"},
    {62, "Event connect error"},
    {63, "Memory secured error"},
    {64, "Isochronous transfer : copy start error"},
    {65, "Isochronous transfer : copy end   error"},
    {66, "Isochronous flag acquisition error"},
    {67, "Isochronous setting error"},
    {68, "Isochronous Xfer Gap error"},
    {69, "I2C get status error"},
    {70, "I2C write NACK"},
    {71, "I2C read NACK"},
    {72, "I2C write bus error"},
    {73, "I2C read bus error"},
    {74, "I2C write response error"},
    {75, "I2C read response error"},
    {76, "I2C write over length"},
    {77, "I2C read over length"},
    {78, "Cmd write over length"},
    {79, "Cmd read over length"},
    {80, "SROM read error"},
    {81, "SROM read overtime"},
    {82, "SROM read cancel"},
    {83, "SROM write error"},
    {84, "SROM write overtime"},
    {85, "SROM write cancel"},
    {86, "I2C write NACK2"},
    {87, "I2C write NACK3"},
    {88, "I2C write NACK4"},
    {89, "I2C read NACK2"},
    {90, "I2C read NACK3"},
    {91, "I2C read NACK4"},
    {92, "I2C write bus error2"},
    {93, "I2C write bus error3"},
    {94, "I2C write bus error4"},
    {95, "I2C read bus error2"},
    {96, "I2C read bus error3"},
    {97, "I2C read bus error4"},
    {98, "Event2 Connect error"},
    {99, "GetGPIO Read Cancel"},
    {101, "Init Already"},
    {102, "Uninitialized error"},
    {103, "Event3 Connect error"},
    {104, "mismatch OS"},
    {105, "bandwidth allocate error"},
    {128, "Picture size changed"},
    {256, "ISO:Packet size exceeded"},
    {257, "ISO:Packet count error"},
    {258, "ISO:Total size exceeded"},
    {259, "ISO:Descriptor offset error"},
    {260, "ISO:write pipe error"},
    {261, "ISO:stream busy error"},
    {512, "RS232:Read error"},
    {513, "RS232:Write error"},
    {514, "RS232:Read count error"},
    {515, "RS232:Read over time"},
    {516, "RS232:NAKx3 error"},
    {517, "RS232:Send frame error"},
    {518, "RS232:Framing error"},
    {519, "RS232:Over run"},
    {520, "RS232:SUM check error"},
    {521, "RS232:Data size error"},
    {522, "RS232:ACK recv error"},
    {523, "RS232:Data send - ACK recv error"},
    {524, "RS232:Data send - Read over time"},
    {525, "RS232:Read num short"},
    {526, "RS232:Read num over"},
    {527, "RS232C Uninitialize error"},
    {768, "Cam: Size Change Error"},
    {769, "Cam: Size Change Error2"},
    {770, "Cam: Size Change Error3"},
};

constexpr size_t kErrTextBuffer = 256;

}  // namespace

const char* CameraErrorText(int code) {
  for (const ErrorTextEntry& e : kErrorTexts)
    if (e.code == static_cast<unsigned>(code)) return e.text;
  return nullptr;
}

const char* LastErrorLogText(const char* systemText) {
  static const char kCrcText[] = "Data error (cyclic redundancy check)";
  return std::strncmp(systemText, kCrcText, sizeof kCrcText - 1) == 0 ? "Endpoint Error" : systemText;
}

void LogLastError(int board) {
  DWORD error = GetLastError();
  if (error == 0) return;
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<char*>(&text), 0, nullptr);
  if (n != 0 && text != nullptr && iodump::g_state.enabled != 0) {
    const char* message = LastErrorLogText(text);
    if (!BoardAbove3(board)) {
      iodump::Write(board, message);
      iodump::Write(board, "\n");
    }
  }
  if (text != nullptr) LocalFree(text);
  SetLastError(error);
}

extern "C" {

int T61R205_GetErrText(int code, char* text) {
  if (text == nullptr) return 0;
  if (const char* known = CameraErrorText(code)) {
    lstrcpynA(text, known, kErrTextBuffer);
    return 0;
  }
  return wsprintfA(text, "T61R205:Error(%04X)", static_cast<unsigned>(code));
}

int T61R205_ErrMsg(int code) {
  char text[512];
  int result = T61R205_GetErrText(code, text);
  if (code == 0) return result;
  CWinApp* app = CWinApp::Current();
  if (app != nullptr) return app->ShowMessage(text, MB_ICONERROR | MB_OK);
  return MessageBoxA(nullptr, text, nullptr, MB_ICONERROR | MB_OK);
}

}  // extern "C"
