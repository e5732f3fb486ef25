// Commands on several threads and the dump level: muting a command's
// transfers mutes only the thread that sends it. The level that the
// application set is the one it reads back and the one every other thread
// logs at, whatever commands run meanwhile. Each interleaving is placed by
// holding a command inside the simulated driver.
#include <string>
#include <thread>

#include "CommandFixture.h"
#include "Commands/BulkCommand.h"
#include "RequestGate.h"

namespace {

using DumpLevelThreads = CommandTest;

int LevelReadBack() {
  IoDumpMode mode = {};
  T61R205_GetIoDumpMode(&mode);
  return mode.level;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A FIFO clear (muted) on a thread of the gate's.
void FifoClearThread(RequestGate& gate, int expected = 0) {
  gate.Run([expected] { EXPECT_EQ(T61R205_FifoClr(0), expected); });
}

TEST_F(DumpLevelThreads, LevelSetDuringAMutedCommandStaysAsSet) {
  DumpAt(2);
  RequestGate gate(BulkCommandStartingWith(CMD_FIFO_CLEAR));
  FifoClearThread(gate);
  ASSERT_TRUE(gate.WaitHeld(1));
  EXPECT_EQ(LevelReadBack(), 2) << "read back while another thread's command is muted";
  DumpAt(1);
  gate.Release(1);
  gate.Join(1);
  EXPECT_EQ(LevelReadBack(), 1);
}

// The command that started first ends first: the second one must not put
// back a level that it found muted.
TEST_F(DumpLevelThreads, OverlappingMutedCommandsLeaveTheLevel) {
  DumpAt(2);
  RequestGate gate(BulkCommandStartingWith(CMD_FIFO_CLEAR));
  FifoClearThread(gate);
  ASSERT_TRUE(gate.WaitHeld(1));
  FifoClearThread(gate);
  ASSERT_TRUE(gate.WaitHeld(2));
  gate.Release(1);
  gate.Join(1);
  gate.Release(2);
  gate.Join(2);
  EXPECT_EQ(LevelReadBack(), 2);
}

// While one thread's muted command fails unseen, another thread's unmuted
// command that fails is logged at the level the application set.
TEST_F(DumpLevelThreads, OtherThreadsLogWhileACommandIsMuted) {
  DumpAt(2);
  camera().FailWrite(CMD_FIFO_CLEAR);
  camera().FailWrite(CMD_I2C_STATUS);
  RequestGate gate(BulkCommandStartingWith(CMD_FIFO_CLEAR));
  FifoClearThread(gate, 26);
  ASSERT_TRUE(gate.WaitHeld(1));
  unsigned char status[21] = {};
  EXPECT_EQ(T61R205_GetI2CStatus(0, status), 26);
  gate.Release(1);
  gate.Join(1);
  // One failure line: the status command's, not the FIFO clear's.
  EXPECT_EQ(Count(DumpBody(0), "IOCTL_EZUSB_BULK_WRITE : return NG"), 1u) << DumpBody(0);
  EXPECT_EQ(LevelReadBack(), 2);
}

}  // namespace
