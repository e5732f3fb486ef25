// The wrappers of the driver's control codes: their lines in the dump, their
// error codes, the bytes they send, and the decoder of driver calls.
#include "DriverFixture.h"
#include "Driver/DriverHandle.h"

namespace {

// ---- Every wrapper's call line, failure line and error code -----------------

struct WrapperCase {
  // Names the test instance.
  const char* name;
  // The one control code the wrapper sends, which the driver is set to fail.
  DWORD code;
  // The wrapper's return value when that code fails. SetCopyMode, GetAcqCount, GetExtension and
  // SetExtension all return 3.
  int error;
  const char* callLine;     // written before the call at a non-zero level
  const char* failureName;  // the code's name in the failure line
  bool systemText;          // the failure line is followed by the system's text
  // Extra text after the failure and system lines; only GetLastError has any.
  const char* afterFailure;
  // Calls the wrapper on the open handle with fixed arguments and returns its result.
  int (*call)(BoardHandle*);
};

// Buffer and count for the lambdas in kWrappers. The lambdas must not capture so they convert to
// the call pointer, so this storage lives at namespace scope.
uint8_t g_data[16];
unsigned g_count;

// An empty callLine means the wrapper writes nothing before sending. VendorClassRequest is the
// only wrapper with no system text after its failure line.
const WrapperCase kWrappers[] = {
    {"GetPipeInfo", 0x222000, 21, "", "IOCTL_Ezusb_GET_PIPE_INFO", true, "",
     [](BoardHandle* h) { return L_GetPipeInfo(h, nullptr); }},
    {"SetInterface", 0x222040, 43, "L_SetInterface\n", "IOCTL_Ezusb_SETINTERFACE", true, "",
     [](BoardHandle* h) {
       const SetInterfaceInput s = {1, 1};
       return L_SetInterface(h, &s);
     }},
    {"GetLastError", 0x22205C, 44, "GetLastError\n", "IOCTL_EZUSB_GET_LAST_ERROR", true, "Get Last Error Failed\n",
     [](BoardHandle* h) { return L_GetLastError(h); }},
    {"BulkRead", 0x22204E, 23, "", "IOCTL_EZUSB_BULK_READ", true, "",
     [](BoardHandle* h) { return L_BulkRead(h, 0, g_data, sizeof g_data, &g_count); }},
    {"BulkWrite", 0x222051, 26, "", "IOCTL_EZUSB_BULK_WRITE", true, "",
     [](BoardHandle* h) { return L_BulkWrite(h, 1, g_data, 4, &g_count); }},
    {"VendorClassRequest", 0x222059, 20, "L_VendorClassRequest\n", "IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST", false, "",
     [](BoardHandle* h) {
       // The same block that the pass-through test below decodes field by field.
       const VendorRequestBlock block = {1, 2, 0, 0, 0xE0, 0, 0, 1};
       return L_VendorClassRequest(h, &block, g_data, 4, &g_count, nullptr);
     }},
    {"ResetPipe", 0x222035, 42, "L_ResetPipe 2\n", "IOCTL_Ezusb_RESETPIPE", true, "",
     [](BoardHandle* h) { return L_ResetPipe(h, 2, &g_count); }},
    {"AbortPipe", 0x22203D, 41, "L_AbortPipe 2\n", "IOCTL_Ezusb_ABORTPIPE", true, "",
     [](BoardHandle* h) { return L_AbortPipe(h, 2, &g_count); }},
    {"StopIsoStream", 0x22207C, 36, "L_StopIsoStream\n", "IOCTL_EZUSB_STOP_ISO_STREAM", true, "",
     [](BoardHandle* h) { return L_StopIsoStream(h); }},
    {"ConnectAcquireEvent", 0x222190, 62, "T61R205_L_ConnectAcquireEvent\n", "IOCTL_VORN_CONNECT_ACQUIRE_EVENT", true,
     "", [](BoardHandle* h) { return T61R205_L_ConnectAcquireEvent(h, 0, nullptr); }},
    {"StartIsoStream2", 0x222320, 35, "L_StartIsoStream2\n", "IOCTL_VORN_START_ISO_STREAM", true, "",
     [](BoardHandle* h) {
       const IsoStreamStartInput start = {2, 3072, 384, 32, 2, 640 * 480};
       return L_StartIsoStream2(h, &start);
     }},
    {"KillIsoStream", 0x222324, 37, "L_KillIsoStream\n", "IOCTL_VORN_KILL_ISO_STREAM", true, "",
     [](BoardHandle* h) { return L_KillIsoStream(h); }},
    {"SetIsoBuffer", 0x22232E, 61, "L_SetIsoBuffer\n", "IOCTL_VORN_SET_ISO_BUFFER", true, "",
     [](BoardHandle* h) {
       const IsoBufferParam param = {0, 1, 0, 2, g_data, sizeof g_data, 3, 4, 0};
       return L_SetIsoBuffer(h, &param);
     }},
    {"StartIsoCopy", 0x222330, 64, "L_StartIsoCopy\n", "IOCTL_VORN_START_ISO_COPY", true, "",
     [](BoardHandle* h) { return L_StartIsoCopy(h); }},
    {"GetIsoFlags", 0x222338, 66, "L_GetIsoFlags\n", "T61R205_ISO_FLAGS_CONTROL", true, "",
     [](BoardHandle* h) {
       IsoFlagsOutput flags;
       return L_GetIsoFlags(h, &flags);
     }},
    {"SetCopyMode", 0x222340, 3, "L_SetCopyMode\n", "IOCTL_VORN_SET_ISO_COPYMODE", true, "",
     [](BoardHandle* h) {
       const IsoCopyModeInput mode = {{1, 2, 3, 4}};
       return L_SetCopyMode(h, &mode);
     }},
    {"GetAcqCount", 0x222348, 3, "L_GetAcqCount\n", "IOCTL_VORN_GET_ACQ_COUNT", true, "",
     [](BoardHandle* h) {
       AcqCountOutput counts;
       return L_GetAcqCount(h, &counts);
     }},
    {"GetExtension", 0x22234C, 3, "L_GetExtension\n", "IOCTL_VORN_GET_EXTENSION", true, "",
     [](BoardHandle* h) {
       unsigned value;
       return L_GetExtension(h, 31, &value, 4);
     }},
    {"SetExtension", 0x222350, 3, "L_SetExtension\n", "IOCTL_VORN_SET_EXTENSION", true, "",
     [](BoardHandle* h) {
       const unsigned value = 5;
       return L_SetExtension(h, 6, &value, 4);
     }},
};

// Each case of kWrappers runs once under each of the two level tests below.
class FailingWrapper : public DriverTest, public testing::WithParamInterface<WrapperCase> {
 protected:
  // Sends the case's code on an open handle of board 0 while the driver
  // fails it; returns the wrapper's result. The driver's error stays the
  // thread's last error, whatever the wrapper logs after the failure.
  int CallFailing() {
    const WrapperCase& c = GetParam();
    // The simulated driver fails this code with ERROR_GEN_FAILURE.
    driver.FailCode(c.code, ERROR_GEN_FAILURE);
    // An open handle of board 0 for the length of this call.
    ScopedBoard handle(0);
    EXPECT_TRUE(handle.ok());
    const int result = c.call(handle.get());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    const std::vector<sim::IoctlCall> sent = driver.callsOf(c.code);
    // Exactly one request is sent, so the wrapper does not retry.
    EXPECT_EQ(sent.size(), 1u);
    if (!sent.empty()) {
      // The wrapper sends synchronously, without an OVERLAPPED structure.
      EXPECT_FALSE(sent[0].overlapped);
    }
    return result;
  }
};

// At level 1 the dump holds the call line, then "<failureName> : return NG", then the system's
// text for ERROR_GEN_FAILURE where systemText is set, and last afterFailure.
TEST_P(FailingWrapper, WritesItsLinesAtLevel1) {
  const WrapperCase& c = GetParam();
  DumpToFile(1);
  EXPECT_EQ(CallFailing(), c.error);
  std::string expected = std::string(c.callLine) + c.failureName + " : return NG\n";
  if (c.systemText) expected += SystemTextLines(ERROR_GEN_FAILURE);
  expected += c.afterFailure;
  EXPECT_EQ(DumpBody(), AsWritten(expected));
}

// Level 0 creates no dump file at all, even though DumpToFile turns the switch on, and the error
// code is unchanged.
TEST_P(FailingWrapper, WritesNothingAtLevel0) {
  DumpToFile(0);
  EXPECT_EQ(CallFailing(), GetParam().error);
  EXPECT_FALSE(testsupport::FileExists(DumpFile(0)));
}

// Test names come from WrapperCase::name.
INSTANTIATE_TEST_SUITE_P(Codes, FailingWrapper, testing::ValuesIn(kWrappers),
                         [](const testing::TestParamInfo<WrapperCase>& info) { return info.param.name; });

// ---- Lines of successful calls, and the decoded calls at level 4 ------------

using WrapperLines = DriverTest;

// At level 4 the exported call writes the decoded header and pipes, then its own size line. The 96
// bytes are a 24-byte header and three 24-byte pipe records, matching the record size that
// ReadsOnlyWholePipeRecordsOfTheOutput uses.
TEST_F(WrapperLines, PipeInformationIsDecodedAtLevel4) {
  DumpToFile(4);
  // Board 0 with a null output still returns 0.
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  EXPECT_EQ(DumpBody(), AsWritten("\n\t\t\tDeviceIoControl IOCTL_Ezusb_GET_PIPE_INFO\n"
                                  "Interface Size 96\n"
                                  "Pipe:  0   Type: BLK Endpoint:  1 IN   MaxPktSize: 0x200\n"
                                  "Interval            : 0\n"
                                  "PipeHandle          : 0000A100\n"
                                  "MaximumTransferSize : 65536\n"
                                  "Pipe:  1   Type: BLK Endpoint:  1 OUT  MaxPktSize: 0x200\n"
                                  "Interval            : 0\n"
                                  "PipeHandle          : 0000A110\n"
                                  "MaximumTransferSize : 65536\n"
                                  "Pipe:  2   Type: ISO Endpoint:  2 IN   MaxPktSize: 0xc00\n"
                                  "Interval            : 1\n"
                                  "PipeHandle          : 0000A120\n"
                                  "MaximumTransferSize : 1048576\n"
                                  "Interface Size 96\n"));
}

// Level 1 keeps only the wrapper's size line, because the decoded part needs level 4.
TEST_F(WrapperLines, PipeInformationAtLevel1GivesOnlyItsSize) {
  DumpToFile(1);
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  EXPECT_EQ(DumpBody(), AsWritten("Interface Size 96\n"));
}

// At level 4 the decoded request, with its PipeNum, comes before the failure line, so the request
// is decoded before it is sent.
TEST_F(WrapperLines, ResetPipeIsDecodedBeforeItIsSent) {
  DumpToFile(4);
  driver.FailCode(IOCTL_Ezusb_RESETPIPE, ERROR_GEN_FAILURE);
  ScopedBoard handle(0);
  unsigned count = 0;
  // 42 is ResetPipe's failure code, as in kWrappers.
  EXPECT_EQ(L_ResetPipe(handle.get(), 2, &count), 42);
  EXPECT_EQ(DumpBody(), AsWritten("L_ResetPipe 2\n"
                                  "\n\t\t\tDeviceIoControl IOCTL_Ezusb_RESETPIPE\n"
                                  "PipeNum : 2\n"
                                  "IOCTL_Ezusb_RESETPIPE : return NG\n" +
                                  SystemTextLines(ERROR_GEN_FAILURE)));
}

// A bulk write gets only the header line, and the failure line follows it.
TEST_F(WrapperLines, BulkWriteIsDecodedAfterItFailed) {
  DumpToFile(4);
  driver.FailCode(IOCTL_EZUSB_BULK_WRITE, ERROR_GEN_FAILURE);
  ScopedBoard handle(0);
  const uint8_t command[2] = {0x10, 0x20};
  // Preset to 99 so the test sees the wrapper clear the count to 0 on failure.
  unsigned count = 99;
  EXPECT_EQ(L_BulkWrite(handle.get(), 1, command, sizeof command, &count), 26);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DumpBody(), AsWritten("\n\t\t\tDeviceIoControl IOCTL_EZUSB_BULK_WRITE\n"
                                  "IOCTL_EZUSB_BULK_WRITE : return NG\n" +
                                  SystemTextLines(ERROR_GEN_FAILURE)));
  // The pipe goes as input, the data to send as the output buffer.
  const sim::IoctlCall sent = driver.callsOf(IOCTL_EZUSB_BULK_WRITE).at(0);
  EXPECT_EQ(sent.in, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(sent.out, (Bytes{0x10, 0x20}));
}

// A successful pass-through request at level 4 writes the call line, each block field, the reply
// buffer's address and size, and a hex dump of the reply the simulated camera returned.
TEST_F(WrapperLines, PassThroughRequestIsDecodedWithItsReplyAtLevel4) {
  DumpToFile(4);
  uint8_t reply[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // The 0xEE bytes are overwritten by the reply, which the dump shows as 02 00 00 00.
  VendorRequestCall call = {{1, 2, 0, 0, 0xE0, 0, 0, 1}, reply, sizeof reply, 0, nullptr};
  EXPECT_EQ(T61R205_VendorClassRequest(0, &call), 0);
  // The address line depends on where reply lies, so it is built the way the dump prints it: eight
  // hex digits of the pointer cut to unsigned.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "buffer                  : 0x%08X\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(reply)));
  EXPECT_EQ(DumpBody(), AsWritten(std::string("L_VendorClassRequest\n"
                                              "\n\t\t\tDeviceIoControl IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST\n"
                                              "direction               : 1 IN\n"
                                              "requestType             : 2\n"
                                              "recepient               : 0\n"
                                              "requestTypeReservedBits : 0\n"
                                              "request                 : 0xE0\n"
                                              "value                   : 0x0000\n"
                                              "index                   : 0x0001\n") +
                                  buffer +
                                  "bufferSize              : 4\n"
                                  "0000 02 00 00 00 \n"));
}

// ---- The decoder on its own ---------------------------------------------------

struct NameCase {
  DWORD code;
  const char* line;
};

// Codes outside the named ones print as dwCtrl(...) with eight upper-case hex digits, 0 included.
const NameCase kNames[] = {
    {0x222000, "IOCTL_Ezusb_GET_PIPE_INFO\n"},
    {0x222004, "IOCTL_Ezusb_GET_DEVICE_DESCRIPTOR\n"},
    {0x222008, "IOCTL_Ezusb_GET_CONFIGURATION_DESCRIPTOR\n"},
    {0x222014, "IOCTL_Ezusb_VENDOR_REQUEST\n"},
    {0x222031, "IOCTL_Ezusb_RESET\n"},
    {0x222035, "IOCTL_Ezusb_RESETPIPE\n"},
    {0x22203D, "IOCTL_Ezusb_ABORTPIPE\n"},
    {0x222040, "IOCTL_Ezusb_SETINTERFACE\n"},
    {0x22204E, "IOCTL_EZUSB_BULK_READ\n"},
    {0x222051, "IOCTL_EZUSB_BULK_WRITE\n"},
    {0x222054, "IOCTL_EZUSB_GET_CURRENT_FRAME_NUMBER\n"},
    {0x222059, "IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST\n"},
    {0x22205C, "IOCTL_EZUSB_GET_LAST_ERROR\n"},
    {0x222066, "IOCTL_EZUSB_ISO_READ\n"},
    {0x222069, "IOCTL_EZUSB_ISO_WRITE\n"},
    {0x22206D, "IOCTL_EZUSB_ANCHOR_DOWNLOAD\n"},
    // The driver's own codes are not named.
    {0x222190, "dwCtrl(00222190)\n"},
    {0x222320, "dwCtrl(00222320)\n"},
    {0x222338, "dwCtrl(00222338)\n"},
    {0x222350, "dwCtrl(00222350)\n"},
    {0x00000000, "dwCtrl(00000000)\n"},
};

class DecoderName : public DriverTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DecoderName, HeaderLineNamesTheCode) {
  DumpToFile(1);
  // Without input or a successful call, no code adds details.
  T61R205_DumpIoCtrl(0, GetParam().code, nullptr, 0, nullptr, 0, 0, 0);
  EXPECT_EQ(DumpBody(), AsWritten(std::string("\n\t\t\tDeviceIoControl ") + GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Codes, DecoderName, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& info) {
                           // gtest names must be identifiers, so each code becomes x plus six hex
                           // digits: 0x222000 becomes x222000 and 0 becomes x000000.
                           char name[16];
                           std::snprintf(name, sizeof name, "x%06lX", static_cast<unsigned long>(info.param.code));
                           return std::string(name);
                         });

using Decoder = DriverTest;

// Fields come out little-endian and in hex. Bytes 34 12 give wValue 1234, 78 56 give wIndex 5678,
// and 10 00 give wLength 10, which is sixteen.
TEST_F(Decoder, VendorRequestFields) {
  DumpToFile(1);
  const uint8_t in[10] = {0xB3, 0x00, 0x34, 0x12, 0x78, 0x56, 0x10, 0x00, 0x01, 0xAB};
  // With all 10 input bytes and a success flag of 1, the decoder reads the whole record.
  T61R205_DumpIoCtrl(0, 0x222014, in, sizeof in, nullptr, 0, 0, 1);
  EXPECT_EQ(DumpBody(), AsWritten("\n\t\t\tDeviceIoControl IOCTL_Ezusb_VENDOR_REQUEST\n"
                                  "bRequest  : B3\n"
                                  "wValue    : 1234\n"
                                  "wIndex    : 5678\n"
                                  "wLength   : 10\n"
                                  "direction : 1\n"
                                  "bData     : AB\n"));
}

// The offset is the two input bytes read little-endian, so 00 1F gives 0x1f00. Both calls write
// the same fields, and only the second, at level 4, adds the hex dump of the 3 data bytes.
TEST_F(Decoder, AnchorDownloadDumpsItsDataOnlyAtLevel4) {
  const uint8_t in[2] = {0x00, 0x1F};
  uint8_t data[3] = {0x01, 0x40, 0x01};
  char pointer[40];
  std::snprintf(pointer, sizeof pointer, "pData2  : 0x%08X\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
  const std::string fields = std::string("\n\t\t\tDeviceIoControl IOCTL_EZUSB_ANCHOR_DOWNLOAD\nOffset  : 0x1f00\n") +
                             pointer + "dwSize2 : 3\n";
  DumpToFile(1);
  T61R205_DumpIoCtrl(0, 0x22206D, in, sizeof in, data, sizeof data, 0, 1);
  // The level is raised directly in the dump state, so only the second call runs at level 4.
  iodump::g_state.level = 4;
  T61R205_DumpIoCtrl(0, 0x22206D, in, sizeof in, data, sizeof data, 0, 1);
  EXPECT_EQ(DumpBody(), AsWritten(fields + fields + "0000 01 40 01 \n"));
}

// Only a success flag of exactly 1 decodes the pipes; flags 0 and 2 write the header alone. The
// size line shows the returned byte count of 48, endpoint address 0x86 prints as endpoint 6 IN,
// and the 64-bit pipe handle prints as its low 32 bits, 90ABCDEF.
TEST_F(Decoder, PipeInformationOnlyForASuccessfulCall) {
  PipeInformation info = {};
  info.NumberOfPipes = 1;
  info.Pipes[0] = {64, 0x86, 4, 3, 0x1234567890ABCDEFull, 4096, 0};
  const std::string header = "\n\t\t\tDeviceIoControl IOCTL_Ezusb_GET_PIPE_INFO\n";
  DumpToFile(1);
  T61R205_DumpIoCtrl(0, 0x222000, nullptr, 0, &info, sizeof info, 48, 0);
  T61R205_DumpIoCtrl(0, 0x222000, nullptr, 0, &info, sizeof info, 48, 2);
  T61R205_DumpIoCtrl(0, 0x222000, nullptr, 0, &info, sizeof info, 48, 1);
  EXPECT_EQ(DumpBody(), AsWritten(header + header + header +
                                  "Interface Size 48\n"
                                  "Pipe:  0   Type: INT Endpoint:  6 IN   MaxPktSize: 0x40\n"
                                  "Interval            : 4\n"
                                  "PipeHandle          : 90ABCDEF\n"
                                  "MaximumTransferSize : 4096\n"));
}

// An input shorter than its record gets the header line and no fields: 4 bytes for the request
// block, 2 for the reset pipe.
TEST_F(Decoder, DecodesNoInputShorterThanItsRecord) {
  DumpToFile(1);
  const uint8_t shortBlock[4] = {1, 2, 0, 0};
  T61R205_DumpIoCtrl(0, 0x222059, shortBlock, sizeof shortBlock, nullptr, 0, 0, 1);
  T61R205_DumpIoCtrl(0, 0x222035, shortBlock, 2, nullptr, 0, 0, 1);
  EXPECT_EQ(DumpBody(), AsWritten("\n\t\t\tDeviceIoControl IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST\n"
                                  "\n\t\t\tDeviceIoControl IOCTL_Ezusb_RESETPIPE\n"));
}

// Only whole 24-byte records after the 24-byte header are read, however large NumberOfPipes is. 95
// bytes hold two records and sizeof info holds 41.
TEST_F(Decoder, ReadsOnlyWholePipeRecordsOfTheOutput) {
  PipeInformation info = {};
  info.NumberOfPipes = 1000;
  DumpToFile(1);
  T61R205_DumpIoCtrl(0, 0x222000, nullptr, 0, &info, 24 + 2 * 24 + 23, 0, 1);  // two whole records
  T61R205_DumpIoCtrl(0, 0x222000, nullptr, 0, &info, sizeof info, 0, 1);       // all 41
  const std::string body = DumpBody();
  size_t pipes = 0;
  // PipeHandle lines do not contain "Pipe: ", so each hit is one record's first line.
  for (size_t at = body.find("Pipe: "); at != std::string::npos; at = body.find("Pipe: ", at + 1)) ++pipes;
  EXPECT_EQ(pipes, 2u + 41u);
  // Pipe 40 is the last of the 41 records, counting from 0.
  EXPECT_NE(body.find("Pipe: 40 "), std::string::npos);
}

// ---- Extension values, ISO flags, counters, copy mode -----------------------

using Extensions = DriverTest;

// With a 2-byte size the index goes as 2 bytes, so 0x0001001E sends the same 1E 00 as 30 and reads
// the same value.
TEST_F(Extensions, TwoByteReadSendsOnlyTheLowHalfOfTheIndex) {
  ScopedBoard handle(0);
  uint16_t version = 0;
  EXPECT_EQ(L_GetExtension(handle.get(), 30, &version, 2), 0);
  // kDefaultStoreVersion is the simulated camera's value for extension 30.
  EXPECT_EQ(version, sim::Camera::kDefaultStoreVersion);
  uint16_t again = 0;
  EXPECT_EQ(L_GetExtension(handle.get(), 0x0001001E, &again, 2), 0);
  EXPECT_EQ(again, sim::Camera::kDefaultStoreVersion);
  const std::vector<sim::IoctlCall> sent = driver.callsOf(IOCTL_VORN_GET_EXTENSION);
  ASSERT_EQ(sent.size(), 2u);
  for (const sim::IoctlCall& c : sent) {
    EXPECT_EQ(c.in, (Bytes{0x1E, 0x00}));
    EXPECT_EQ(c.outSize, 2u);
  }
}

// SetExtension sends the index, then the value, each as 4 little-endian bytes, so 0x11223344 goes
// as 44 33 22 11.
TEST_F(Extensions, SetSendsIndexAndValue) {
  // Set beforehand so that the 0 written is visible.
  camera().extension[6] = 77;
  EXPECT_EQ(T61R205_SetExtension(0, 6, 0), 0);
  EXPECT_EQ(driver.callsOf(IOCTL_VORN_SET_EXTENSION).at(0).in, (Bytes{6, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(camera().extension[6], 0u);
  EXPECT_EQ(T61R205_SetExtension(0, 0x11223344, 0xA1B2C3D4), 3);  // the camera has no such value
  EXPECT_EQ(driver.callsOf(IOCTL_VORN_SET_EXTENSION).at(1).in, (Bytes{0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1}));
}

// The exported call opens board 0, sends the index as 4 bytes with room for 4 reply bytes, then
// closes its handle again.
TEST_F(Extensions, GetReadsFourBytes) {
  camera().extension[31] = 0x01020304;
  unsigned value = 0;
  EXPECT_EQ(T61R205_GetExtension(0, 31, &value), 0);
  EXPECT_EQ(value, 0x01020304u);
  const sim::IoctlCall sent = driver.callsOf(IOCTL_VORN_GET_EXTENSION).at(0);
  EXPECT_EQ(sent.in, (Bytes{31, 0, 0, 0}));
  EXPECT_EQ(sent.outSize, 4u);
  EXPECT_EQ(driver.openHandles(0), 0);
}

TEST_F(Extensions, CopiesOnlyTheBytesTheDriverReturned) {
  // Extension 30 is 16 bits wide: the upper half of the value stays.
  unsigned value = 0xAAAAAAAA;
  EXPECT_EQ(T61R205_GetExtension(0, 30, &value), 0);
  // Only the low 16 bits take the version, and the upper AAAA stays.
  EXPECT_EQ(value, 0xAAAA0000u | sim::Camera::kDefaultStoreVersion);
}

// Board 1 has no camera plugged and gives 3, boards 4 and -1 give 4, and a failed request also
// gives 3. None of these touches value. A null value pointer returns 0 even while the request is
// set to fail.
TEST_F(Extensions, FailuresLeaveTheValueAlone) {
  unsigned value = 0x5A5A5A5A;
  EXPECT_EQ(T61R205_GetExtension(1, 31, &value), 3);  // no camera
  EXPECT_EQ(T61R205_GetExtension(4, 31, &value), 4);
  EXPECT_EQ(T61R205_GetExtension(-1, 31, &value), 4);
  driver.FailCode(IOCTL_VORN_GET_EXTENSION, ERROR_GEN_FAILURE);
  EXPECT_EQ(T61R205_GetExtension(0, 31, &value), 3);  // same code as a failed open
  EXPECT_EQ(value, 0x5A5A5A5Au);
  EXPECT_EQ(T61R205_GetExtension(0, 31, nullptr), 0);
}

using SingleCodeExports = DriverTest;

// streamRunning shows up as busy 1, and the driver words, counters and copy mode pass through
// unchanged. The 16-byte copy-mode input is four 4-byte values.
TEST_F(SingleCodeExports, PassTheDriversRecords) {
  camera().streamRunning = true;
  camera().isoFlagWords[0] = 7;
  camera().isoFlagWords[1] = 8;
  IsoFlagsOutput flags = {};
  EXPECT_EQ(T61R205_GetIsoFlags(0, &flags), 0);
  EXPECT_EQ(flags.busy, 1u);
  EXPECT_EQ(flags.driverWords[0], 7u);
  EXPECT_EQ(flags.driverWords[1], 8u);

  camera().acqCount[0] = 10;
  camera().acqCount[1] = 11;
  camera().acqCount[2] = 12;
  AcqCountOutput counts = {};
  EXPECT_EQ(T61R205_GetAcqCount(0, &counts), 0);
  EXPECT_EQ(counts.counters[0], 10u);
  EXPECT_EQ(counts.counters[2], 12u);

  const IsoCopyModeInput mode = {{0x11, 0x22, 0x33, 0x44}};
  EXPECT_EQ(T61R205_SetCopyMode(0, &mode), 0);
  EXPECT_EQ(camera().copyMode[3], 0x44u);
  EXPECT_EQ(driver.callsOf(IOCTL_VORN_SET_ISO_COPYMODE).at(0).in.size(), 16u);

  // Each of the three exported calls opens board 0 once and closes it again.
  EXPECT_EQ(driver.opens(0), 3);
  EXPECT_EQ(driver.openHandles(0), 0);
}

// Boards 4 and -1 give 4 and unplugged board 2 gives 3, all decided before any request, so no
// control code reaches the driver.
TEST_F(SingleCodeExports, BoardChecksComeFirst) {
  IsoFlagsOutput flags;
  AcqCountOutput counts;
  const IsoCopyModeInput mode = {};
  for (int board : {4, -1}) {
    EXPECT_EQ(T61R205_GetIsoFlags(board, &flags), 4);
    EXPECT_EQ(T61R205_GetAcqCount(board, &counts), 4);
    EXPECT_EQ(T61R205_SetCopyMode(board, &mode), 4);
    EXPECT_EQ(T61R205_SetExtension(board, 0, 0), 4);
  }
  EXPECT_EQ(T61R205_GetIsoFlags(2, &flags), 3);
  EXPECT_EQ(T61R205_GetAcqCount(2, &counts), 3);
  EXPECT_EQ(T61R205_SetCopyMode(2, &mode), 3);
  EXPECT_EQ(T61R205_SetExtension(2, 0, 0), 3);
  EXPECT_TRUE(driver.calls().empty());
}

}  // namespace
