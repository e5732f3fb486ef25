// Camera error texts, the error message box and the logging of system errors.
#include <thread>

#include "CameraFixture.h"
#include "Diagnostics/ErrorText.h"

namespace {

// One code, the text expected for it, and the function's result.
struct TextCase {
  int code;
  const char* text;
  int result;
};

class ErrorText : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorText, GivesTheTextAndResult) {
  char text[256];
  // Filling with 'x' makes STREQ fail unless the text is terminated.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(T61R205_GetErrText(GetParam().code, text), GetParam().result);
  EXPECT_STREQ(text, GetParam().text);
}

// Codes without a text give T61R205:Error( plus the code in upper-case hex and return that text's
// length: 22 gives 0016 and 19 characters, and -1 gives FFFFFFFF and 23.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorText,
    testing::Values(TextCase{0, "Normal end", 0}, TextCase{4, "A device number is different", 0},
                    TextCase{6, "HEX file format eror MISS_END", 0}, TextCase{19, "Vender request error", 0},
                    TextCase{22, "T61R205:Error(0016)", 19}, TextCase{64, "Isochronous transfer : copy start error", 0},
                    TextCase{65, "Isochronous transfer : copy end   error", 0},
                    TextCase{100, "T61R205:Error(0064)", 19}, TextCase{105, "bandwidth allocate error", 0},
                    TextCase{261, "ISO:stream busy error", 0}, TextCase{527, "RS232C Uninitialize error", 0},
                    TextCase{768, "Cam: Size Change Error", 0}, TextCase{769, "Cam: Size Change Error2", 0},
                    TextCase{770, "Cam: Size Change Error3", 0}, TextCase{771, "T61R205:Error(0303)", 19},
                    TextCase{100000, "T61R205:Error(186A0)", 20}, TextCase{-1, "T61R205:Error(FFFFFFFF)", 23}));

TEST(ErrorTable, HasTheDocumentedGroups) {
  int known = 0;
  // 125 codes between -10 and 999 have a text, and each listed code has none.
  for (int code = -10; code < 1000; ++code) known += CameraErrorText(code) != nullptr;
  EXPECT_EQ(known, 125);
  for (int code : {11, 15, 22, 100, 106, 127, 129, 255, 262, 511, 528, 767})
    EXPECT_EQ(CameraErrorText(code), nullptr) << code;
}

class ErrMsgTest : public CameraTest {};

TEST_F(ErrMsgTest, CodeZeroShowsNothing) { EXPECT_EQ(T61R205_ErrMsg(0), 0); }

TEST_F(ErrMsgTest, OtherCodesShowTheTextUntilClosed) {
  std::string shown;
  // The message box blocks T61R205_ErrMsg until it is closed, so another thread closes it and
  // captures its text.
  std::thread closer([&] { shown = testsupport::CloseMessageBox(TheCameraApp().AppName()); });
  int result = T61R205_ErrMsg(30);
  closer.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(shown, "Isochronous read overtime");
}

class LogLastErrorTest : public CameraTest {};

TEST(LastErrorLogText, EnglishCrcTextBecomesEndpointError) {
  // Only the full English CRC text, with or without its trailing CR LF, becomes Endpoint Error; a
  // cut or different text is returned unchanged.
  EXPECT_STREQ(LastErrorLogText("Data error (cyclic redundancy check).\r\n"), "Endpoint Error");
  EXPECT_STREQ(LastErrorLogText("Data error (cyclic redundancy check)"), "Endpoint Error");
  EXPECT_STREQ(LastErrorLogText("Data error (cyclic redundancy"), "Data error (cyclic redundancy");
  EXPECT_STREQ(LastErrorLogText("CRC error.\r\n"), "CRC error.\r\n");
}

TEST_F(LogLastErrorTest, CrcErrorIsLoggedWithItsLineEnd) {
  DumpToFile(1);
  const std::string system = SystemText(ERROR_CRC);
  SetLastError(ERROR_CRC);
  LogLastError(2);
  // LogLastError leaves the thread's last error as it found it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
  // Windows in English says "Data error (cyclic redundancy check)"; other
  // systems' wording is written as it is.
  const std::string expected = system.rfind("Data error (cyclic redundancy check)", 0) == 0 ? "Endpoint Error" : system;
  EXPECT_EQ(DumpBody(2), AsWritten(expected + "\n"));
}

TEST_F(LogLastErrorTest, WritesNothingWithoutAnErrorADumpOrAValidBoard) {
  DumpToFile(1);
  // A last error of 0, boards 4 and -1, and a switched-off dump each write nothing.
  SetLastError(0);
  LogLastError(0);
  SetLastError(ERROR_CRC);
  LogLastError(4);
  LogLastError(-1);
  IoDumpMode off = {0, 0, 0};
  T61R205_SetIoDumpMode(&off);
  LogLastError(0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
  EXPECT_FALSE(testsupport::FileExists(DumpFile(0)));
}

TEST_F(LogLastErrorTest, OtherErrorsKeepTheSystemText) {
  DumpToFile(1);
  SetLastError(ERROR_GEN_FAILURE);
  LogLastError(0);
  // Other errors are written as the system's text lines, converted the way the file writes them.
  EXPECT_EQ(DumpBody(0), AsWritten(SystemTextLines(ERROR_GEN_FAILURE)));
}

}  // namespace
