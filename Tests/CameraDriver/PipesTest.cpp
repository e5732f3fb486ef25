// Pipe information, its copy and descriptions, and the pass-through
// requests.
#include "DriverFixture.h"

namespace {

using Pipes = DriverTest;

// memcpy reads the board's 1024-byte copy without assuming the byte array is aligned for
// PipeInformation.
PipeInformation CopyOf(int board) {
  PipeInformation info;
  std::memcpy(&info, g_board[board].pipeBlock.pipeInfo, sizeof info);
  return info;
}

// The 'x' fill exposes a missing terminator, and the string stops at the first zero. The default
// size 100 is the length of one description.
std::string Description(int board, int index, int size = 100) {
  char text[128];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(T61R205_GetPipeDescription(board, index, text, size), 0);
  return std::string(text);
}

std::vector<sim::PipeSpec> ManyPipes(int count) {
  // Every pipe is bulk IN at endpoint 0x83 with 64-byte packets. Only pipe 2 is isochronous, so
  // count must be at least 3.
  std::vector<sim::PipeSpec> pipes(static_cast<size_t>(count), sim::PipeSpec{64, 0x83, 0, kPipeTypeBulk, 64, 0});
  pipes[2].type = kPipeTypeIsochronous;
  return pipes;
}

TEST_F(Pipes, InformationGoesToTheCallerAndTheBoardsCopy) {
  PipeInformation out;
  // 0xCC marks every byte, so the checks show that all 1024 bytes were written, with zeros past
  // the driver's records.
  std::memset(&out, 0xCC, sizeof out);
  EXPECT_EQ(T61R205_GetPipeInfo(0, &out), 0);
  EXPECT_EQ(out.NumberOfPipes, 3u);
  EXPECT_EQ(out.InterfaceNumber, 1);
  EXPECT_EQ(out.Pipes[2].EndpointAddress, 0x82);
  EXPECT_EQ(out.Pipes[2].PipeType, kPipeTypeIsochronous);
  EXPECT_EQ(out.Pipes[2].MaximumPacketSize, 3072);
  EXPECT_EQ(out.Tail[15], 0) << "bytes the driver did not write are zero";
  EXPECT_EQ(std::memcmp(&out, g_board[0].pipeBlock.pipeInfo, sizeof out), 0);
  // The read always asks for the full 1024 bytes.
  EXPECT_EQ(driver.callsOf(IOCTL_Ezusb_GET_PIPE_INFO).at(0).outSize, 1024u);
  EXPECT_EQ(driver.openHandles(0), 0);
}

TEST_F(Pipes, NullOutputStillRefreshesTheCopy) {
  // A null output still gives 0 and still refreshes the board's copy.
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  EXPECT_EQ(CopyOf(0).NumberOfPipes, 3u);
}

TEST_F(Pipes, NoPipesGives9AndUpdatesTheCopy) {
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  camera().pipes.clear();
  // No pipes gives 9 but still stores the zero-pipe copy.
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 9);
  EXPECT_EQ(CopyOf(0).NumberOfPipes, 0u);
}

TEST_F(Pipes, FailedReadGives21AndKeepsTheCopy) {
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  driver.FailCode(IOCTL_Ezusb_GET_PIPE_INFO, ERROR_GEN_FAILURE);
  camera().pipes.clear();
  PipeInformation out;
  std::memset(&out, 0xCC, sizeof out);
  // A failed read gives 21 and writes neither the caller's buffer, still 0xCC, nor the board's
  // copy.
  EXPECT_EQ(T61R205_GetPipeInfo(0, &out), 21);
  EXPECT_EQ(out.NumberOfPipes, 0xCCCCCCCCu);
  EXPECT_EQ(CopyOf(0).NumberOfPipes, 3u);
  // No camera on board 1 gives 3. Boards 4 and -2 give 4.
  EXPECT_EQ(T61R205_GetPipeInfo(1, nullptr), 3);
  EXPECT_EQ(T61R205_GetPipeInfo(4, nullptr), 4);
  EXPECT_EQ(T61R205_UpdatePipe(4), 4);
  EXPECT_EQ(T61R205_UpdatePipe(-2), 4);
}

TEST_F(Pipes, UpdateDescribesEveryPipe) {
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 3);
  // Format: the index, "EP" plus the endpoint number padded to two columns, the type, then the
  // direction. 0x8C gives "EP12 INT IN", and the one-digit endpoint 1 gives "EP1  ".
  EXPECT_EQ(Description(0, 0), "0: EP1  BLK IN");
  EXPECT_EQ(Description(0, 1), "1: EP1  BLK OUT");
  EXPECT_EQ(Description(0, 2), "2: EP2  ISO IN");
  camera().pipes[0].endpointAddress = 0x8C;
  camera().pipes[0].type = kPipeTypeInterrupt;
  camera().pipes[1].type = kPipeTypeControl;
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  EXPECT_EQ(Description(0, 0), "0: EP12 INT IN");
  EXPECT_EQ(Description(0, 1), "1: EP1  CTL OUT");
}

TEST_F(Pipes, UpdateAfterAFailedReadDescribesThePreviousCopy) {
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  camera().pipes.resize(1);
  // GetPipeInfo replaces the copy with one pipe but leaves the three descriptions as they were.
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);  // the copy changes, the descriptions not
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 3);
  driver.FailCode(IOCTL_Ezusb_GET_PIPE_INFO, ERROR_GEN_FAILURE);
  // The failed read gives 21, yet the descriptions are rebuilt from the stored one-pipe copy:
  // count 1 and index 1 empty.
  EXPECT_EQ(T61R205_UpdatePipe(0), 21);
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 1);
  EXPECT_EQ(Description(0, 1), "");
}

TEST_F(Pipes, UpdateInControlOnlyModeConnectsNoEvent) {
  // After load the control-only flag is set, so UpdatePipe never connects the event, even when it
  // returns 9 for no pipes.
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  camera().pipes.clear();
  EXPECT_EQ(T61R205_UpdatePipe(0), 9);
  EXPECT_TRUE(driver.callsOf(IOCTL_VORN_CONNECT_ACQUIRE_EVENT).empty());
}

TEST_F(Pipes, UpdateOfAStreamingBoardHandsTheEventToTheDriver) {
  ASSERT_EQ(T61R205_Init(0), 0);
  HANDLE event = g_board[0].hAcquireEvent;
  ASSERT_NE(camera().acquireEvent(), nullptr);
  // The driver holds the library's event: its signal wakes the library's wait.
  EXPECT_TRUE(camera().SignalAcquireEvent());
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  driver.ClearLog();
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  const std::vector<sim::IoctlCall> sent = driver.callsOf(IOCTL_VORN_CONNECT_ACQUIRE_EVENT);
  ASSERT_EQ(sent.size(), 1u);
  AcquireEventInput input;
  ASSERT_EQ(sent[0].in.size(), sizeof input);
  std::memcpy(&input, sent[0].in.data(), sizeof input);
  // The reconnect input has connect 1, zero padding and the handle's value.
  EXPECT_EQ(input.connect, 1u);
  EXPECT_EQ(input.padding, 0u);
  EXPECT_EQ(input.event, reinterpret_cast<uintptr_t>(event));

  driver.FailCode(IOCTL_VORN_CONNECT_ACQUIRE_EVENT, ERROR_GEN_FAILURE);
  // A refused connect gives 62.
  EXPECT_EQ(T61R205_UpdatePipe(0), 62);
}

struct DescriptionCase {
  const char* name;
  int board;
  int index;
  int size;
  // With null the function must leave the caller's buffer unchanged.
  const char* expected;  // null: the caller's buffer is not touched
};

class PipeDescription : public DriverTest, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(PipeDescription, CopiesWithinTheCallersBuffer) {
  const DescriptionCase& c = GetParam();
  // Builds the descriptions for board 0 first.
  ASSERT_EQ(T61R205_UpdatePipe(0), 0);
  char text[32];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(T61R205_GetPipeDescription(c.board, c.index, text, c.size), 0);
  if (c.expected == nullptr) {
    EXPECT_EQ(text[0], 'x');
  } else {
    EXPECT_STREQ(text, c.expected);
    // Nothing past the terminating zero of the copy.
    EXPECT_EQ(text[std::strlen(c.expected) + 1], 'x');
  }
}

// "2: EP2  ISO IN" is 14 characters, so 15 fits exactly and 5 keeps 4 characters plus the zero. A
// size of 0 or less writes nothing. A bad index, a board without pipes or a bad board gives an
// empty string, and every case returns 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PipeDescription,
    testing::Values(DescriptionCase{"Whole", 0, 2, 32, "2: EP2  ISO IN"},
                    DescriptionCase{"ExactFit", 0, 2, 15, "2: EP2  ISO IN"},
                    DescriptionCase{"CutToSize", 0, 2, 5, "2: E"}, DescriptionCase{"OnlyTheZero", 0, 2, 1, ""},
                    DescriptionCase{"SizeZero", 0, 2, 0, nullptr}, DescriptionCase{"NegativeSize", 0, 2, -1, nullptr},
                    DescriptionCase{"IndexMinus1", 0, -1, 32, ""}, DescriptionCase{"IndexPipeCount", 0, 3, 32, ""},
                    DescriptionCase{"BoardWithoutPipes", 1, 0, 32, ""}, DescriptionCase{"Board4", 4, 0, 32, ""},
                    DescriptionCase{"BoardMinus1", -1, 0, 32, ""}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });

TEST_F(Pipes, MoreThan20PipesAreDescribedUpTo20) {
  camera().pipes = ManyPipes(25);
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  // The copy counts all 25 pipes, but at most 20 are described. Endpoint 0x83 shows as EP3.
  EXPECT_EQ(CopyOf(0).NumberOfPipes, 25u);
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 20);
  EXPECT_EQ(Description(0, 19), "19: EP3  BLK IN");
  EXPECT_EQ(Description(0, 20), "");
}

TEST_F(Pipes, PipesBeyondTheCopyAreNotRead) {
  // 50 pipes do not fit in 1024 bytes: the copy holds 41 records.
  camera().pipes = ManyPipes(50);
  EXPECT_EQ(T61R205_UpdatePipe(0), 0);
  EXPECT_EQ(CopyOf(0).NumberOfPipes, 50u);
  EXPECT_EQ(g_board[0].pipeBlock.pipeCount, 20);
  // IsIsoTransfer reads the type of the stream-role record inside the copy. Index 41 lies past the
  // last record and -1 before the first, and both give 0.
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 0);  // stream role 0 before Init: a bulk pipe
  g_board[0].pipeRoles.stream = 2;
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 1);
  g_board[0].pipeRoles.stream = 41;
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 0);
  g_board[0].pipeRoles.stream = -1;
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 0);
}

TEST_F(Pipes, InfomationIsThePipeRecordsThen24ZeroBytes) {
  uint8_t out[1024];
  std::memset(out, 0xCC, sizeof out);
  // Before any read the copy is all zeros, and so is the output.
  EXPECT_EQ(T61R205_GetPipeInfomation(0, out), 0);
  EXPECT_EQ(Bytes(out, out + 1024), Bytes(1024, 0)) << "before any read";

  camera().pipes = ManyPipes(45);
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  EXPECT_EQ(T61R205_GetPipeInfomation(0, out), 0);
  const uint8_t* copy = g_board[0].pipeBlock.pipeInfo;
  // The output is copy bytes 24 to 1023, the records without the 24-byte header, followed by 24
  // zeros. The first record's endpoint 0x83 lands at offset 0.
  EXPECT_EQ(Bytes(out, out + 1000), Bytes(copy + 24, copy + 1024));
  EXPECT_EQ(Bytes(out + 1000, out + 1024), Bytes(24, 0));
  PipeRecord first;
  std::memcpy(&first, out, sizeof first);
  EXPECT_EQ(first.EndpointAddress, 0x83);

  std::memset(out, 0xCC, sizeof out);
  // An invalid board gives zeros with result 0, and a null output is accepted.
  EXPECT_EQ(T61R205_GetPipeInfomation(4, out), 0);
  EXPECT_EQ(Bytes(out, out + 1024), Bytes(1024, 0));
  EXPECT_EQ(T61R205_GetPipeInfomation(0, nullptr), 0);
}

TEST_F(Pipes, IsoTransferFollowsTheStreamPipesType) {
  // Pipe 0 of an all-zero copy has type 0, which does not count as isochronous.
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 0) << "pipe 0 of an all-zero copy";
  ASSERT_EQ(T61R205_Init(0), 0);
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 1);
  camera().pipes[2].type = kPipeTypeBulk;
  // The answer follows the refreshed copy, not the cached Init state.
  EXPECT_EQ(T61R205_GetPipeInfo(0, nullptr), 0);
  EXPECT_EQ(T61R205_IsIsoTransfer(0), 0);
  // An invalid board answers 0, not an error code.
  EXPECT_EQ(T61R205_IsIsoTransfer(4), 0);
}

TEST_F(Pipes, SetInterfaceSelectsTheAlternateSetting) {
  // Bytes are the interface number, then the alternate setting.
  const unsigned char streaming[2] = {1, 1};
  const unsigned char idle[2] = {1, 0};
  const unsigned char missing[2] = {1, 5};
  EXPECT_EQ(T61R205_SetInterface(0, streaming), 0);
  EXPECT_EQ(camera().alternateSetting, 1);
  EXPECT_EQ(driver.callsOf(IOCTL_Ezusb_SETINTERFACE).at(0).in, (Bytes{1, 1}));
  // A missing alternate setting gives 43 and leaves the camera on setting 1. Null also gives 43.
  EXPECT_EQ(T61R205_SetInterface(0, missing), 43);
  EXPECT_EQ(camera().alternateSetting, 1);
  EXPECT_EQ(T61R205_SetInterface(0, idle), 0);
  EXPECT_EQ(camera().alternateSetting, 0);
  EXPECT_EQ(T61R205_SetInterface(0, nullptr), 43);
  // No camera gives 3, and board 4 gives 4.
  EXPECT_EQ(T61R205_SetInterface(1, idle), 3);
  EXPECT_EQ(T61R205_SetInterface(4, idle), 4);
  EXPECT_EQ(driver.openHandles(0), 0);
}

TEST_F(Pipes, PassThroughRequestReturnsTheDriversByteCount) {
  uint8_t reply[8] = {};
  // bytesReturned starts at 12345, so the 4 seen below must come from the driver.
  VendorRequestCall call = {{1, 2, 0, 0, 0xE0, 0, 0, 1}, reply, sizeof reply, 12345, nullptr};
  EXPECT_EQ(T61R205_VendorClassRequest(0, &call), 0);
  EXPECT_EQ(call.bytesReturned, 4u);
  EXPECT_EQ(reply[0], 2) << "alternate settings of the camera";
  EXPECT_EQ(reply[1], 0) << "bandwidth available";
  const sim::IoctlCall sent = driver.callsOf(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST).at(0);
  // The eight-field block goes out as 10 bytes, with value and index as 16-bit words. The output
  // size is the caller's buffer size.
  EXPECT_EQ(sent.in, (Bytes{1, 2, 0, 0, 0xE0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(sent.outSize, 8u);
  EXPECT_FALSE(sent.overlapped);
}

TEST_F(Pipes, PassThroughRequestFailures) {
  uint8_t reply[4] = {};
  VendorRequestCall unknown = {{1, 2, 0, 0, 0xD5, 0, 0, 0}, reply, sizeof reply, 0, nullptr};
  // The unknown request 0xD5 gives 20, and the simulated camera records it.
  EXPECT_EQ(T61R205_VendorClassRequest(0, &unknown), 20);
  EXPECT_EQ(camera().unknownVendorRequests(), (Bytes{0xD5}));
  camera().FailVendorRequest(0xE0, ERROR_GEN_FAILURE);
  VendorRequestCall stalled = {{1, 2, 0, 0, 0xE0, 0, 0, 1}, reply, sizeof reply, 0, nullptr};
  // The injected failure hits only the first attempt, which returns 20; the repeat gets 0.
  EXPECT_EQ(T61R205_VendorClassRequest(0, &stalled), 20);
  EXPECT_EQ(T61R205_VendorClassRequest(0, &stalled), 0);
  EXPECT_EQ(T61R205_VendorClassRequest(0, nullptr), 1);
  EXPECT_EQ(T61R205_VendorClassRequest(1, &stalled), 3);
  // Board 4 with a null call gives 4 rather than 1, so the board is checked before the pointer.
  EXPECT_EQ(T61R205_VendorClassRequest(4, nullptr), 4);
  EXPECT_EQ(driver.openHandles(0), 0);
}

}  // namespace
