// The command protocol as every operation built on it uses it: framing, the
// pipe of each role, control-only requests, board checks, dump muting, the
// length limits and the reply checks.
#include <functional>
#include <iterator>

#include "CommandFixture.h"

namespace {

// Reaches camera 0's command interpreter through the driver singleton, so helpers outside the
// fixture can set failures and input on it.
sim::CommandInterpreter& Sim() { return sim::Driver::Instance().camera(0).commands; }

// Copies at most sizeof t.data bytes. The length is set on its own, so the limit helpers can ask
// for more bytes than the data holds.
I2CTransfer Transfer(int slave, int length, const Bytes& data = {}) {
  I2CTransfer t = {};
  t.slave = slave;
  t.length = length;
  for (size_t i = 0; i < data.size() && i < sizeof t.data; ++i) t.data[i] = data[i];
  return t;
}

// Same shape for RS-232: count does not depend on the copied data.
Rs232Transfer Rs232(unsigned count, const Bytes& data = {}) {
  Rs232Transfer t = {};
  t.count = count;
  for (size_t i = 0; i < data.size() && i < sizeof t.data; ++i) t.data[i] = data[i];
  return t;
}

// Puts the simulated camera in RS-232 serial mode, configured, before each RS-232 write here.
void Rs232Ready() {
  Sim().serialFunction = sim::SerialFunction::kRs232;
  Sim().rs232.configured = true;
}

// Picks the pipe pair: kCommand writes to pipe 1 and reads pipe 0; kSerial uses the board's
// serialOut and serialIn pipes.
enum class Role { kCommand, kSerial };
// How a failed write of the operation shows in the dump, as the muting test spells out.
enum class Rule { kMuted, kSilenced, kUnmuted };

// One operation of the library that sends commands, set up so that it
// succeeds on board 0 in either mode.
struct Operation {
  const char* name;
  std::function<int(int board)> call;
  Role role;
  bool reply;     // reads a reply
  Bytes command;  // the first command it writes
  Rule rule;
  // Set where board 1, and board 0 after Fini, give 102 before any transfer; otherwise board 1
  // gives 3 and an ended board still works.
  bool needsInit;
  std::vector<Request> controlOnly;  // its requests in control-only mode; empty: the same command
};

const Operation kOperations[] = {
    {"RegOutp",
     [](int b) { return T61R205_reg_outp(b, 0x1234, 0x56); },
     Role::kCommand,
     false,
     {0x04, 0x01, 0x34, 0x12, 0x56},
     Rule::kMuted,
     false,
     {{0, 0xC7, 0, 0, {0x01, 0x34, 0x12, 0x56}}}},
    {"RegInp",
     [](int b) {
       // Command 05, count 1, then address 0x000E low byte first. Control-only mode reads it
       // instead with IN request 0xC7, value the address, index 2, one byte.
       unsigned char v = 0;
       return T61R205_reg_inp(b, 0x000E, &v);
     },
     Role::kCommand,
     true,
     {0x05, 0x01, 0x0E, 0x00},
     Rule::kMuted,
     false,
     {{1, 0xC7, 0x000E, 2, {0}}}},
    {"RegInpM",
     [](int b) {
       // Two addresses give 05 02 10 00 34 12. In control-only mode each register becomes its own
       // 0xC7 request.
       const int a[] = {0x10, 0x1234};
       unsigned char v[2] = {};
       return T61R205_reg_inpM(b, a, v, 2);
     },
     Role::kCommand,
     true,
     {0x05, 0x02, 0x10, 0x00, 0x34, 0x12},
     Rule::kMuted,
     false,
     {{1, 0xC7, 0x0010, 2, {0}}, {1, 0xC7, 0x1234, 2, {0}}}},
    {"RegOutpM",
     [](int b) {
       // Each register is three bytes, address low, high, then value: 23 00 12, then 24 00 00.
       const int a[] = {0x23, 0x24};
       const unsigned char v[] = {0x12, 0x00};
       return T61R205_reg_outpM(b, a, v, 2);
     },
     Role::kCommand,
     false,
     {0x04, 0x02, 0x23, 0x00, 0x12, 0x24, 0x00, 0x00},
     Rule::kMuted,
     false,
     {}},
    {"RegOutpMask",
     [](int b) { return T61R205_reg_outp_mask(b, 0x0E, 0x80, 0x01); },
     Role::kCommand,
     false,
     {0x10, 0x0E, 0x00, 0x80, 0x01},
     Rule::kMuted,
     false,
     {}},
    {"FifoClr", [](int b) { return T61R205_FifoClr(b); }, Role::kCommand, false, {0x0A}, Rule::kMuted, false, {}},
    {"SetHWImageSize",
     [](int b) { return T61R205_SetHWImageSize(b, 640, 480); },
     Role::kCommand,
     false,
     {0x22, 0x80, 0x02, 0xE0, 0x01},
     Rule::kMuted,
     false,
     {}},
    {"GetHWImageSize",
     [](int b) {
       // Only 23 is sent before the reply. SetHWImageSize(640, 480) sends each size as two bytes,
       // low first: 80 02 E0 01.
       int w, h;
       return T61R205_GetHWImageSize(b, &w, &h);
     },
     Role::kCommand,
     true,
     {0x23},
     Rule::kMuted,
     false,
     {}},
    {"SetVMaker",
     [](int b) { return T61R205_SetVMaker(b, 0x103, 0x12345); },
     Role::kCommand,
     false,
     {0x24, 0x03, 0x45, 0x23},
     Rule::kMuted,
     false,
     {}},
    {"GetVMaker",
     [](int b) {
       // SetVMaker(0x103, 0x12345) sends the low byte 03, then the low 16 bits as 45 23.
       int m, v;
       return T61R205_GetVMaker(b, &m, &v);
     },
     Role::kCommand,
     true,
     {0x25},
     Rule::kMuted,
     false,
     {}},
    {"I2CEnable",
     [](int b) { return T61R205_I2CEnable(b); },
     Role::kCommand,
     false,
     {0x2E, 0x00},
     Rule::kMuted,
     false,
     {}},
    {"I2CWrite",
     [](int b) {
       // Slave 0x90 goes out as 0x48, half of it, followed by 00, the count 3 and the data. In
       // control-only mode the value is the slave 0x0090 and the index is 7.
       I2CTransfer t = Transfer(0x90, 3, {0x35, 0x00, 0x20});
       return T61R205_I2CWrite(b, &t);
     },
     Role::kSerial,
     true,
     {0x06, 0x48, 0x00, 0x03, 0x35, 0x00, 0x20},
     Rule::kUnmuted,
     true,
     {{0, 0xC9, 0x0090, 7, {0x35, 0x00, 0x20}}}},
    {"I2CWriteEx",
     [](int b) {
       // The extra argument's low byte 5A replaces the 00 byte. In control-only mode it becomes
       // the high byte of the value, 0x5A90.
       I2CTransfer t = Transfer(0x90, 3, {0x35, 0x00, 0x20});
       return T61R205_I2CWriteEx(b, &t, 0x15A);
     },
     Role::kSerial,
     true,
     {0x06, 0x48, 0x5A, 0x03, 0x35, 0x00, 0x20},
     Rule::kUnmuted,
     true,
     {{0, 0xC9, 0x5A90, 7, {0x35, 0x00, 0x20}}}},
    {"I2CRead",
     [](int b) {
       // Reading 2 bytes from 0x91 sends 08 48 02. Control-only mode puts the count in the value's
       // high byte, 0x0291, with a 3-byte buffer, one more than the count.
       I2CTransfer t = Transfer(0x91, 2);
       return T61R205_I2CRead(b, &t);
     },
     Role::kSerial,
     true,
     {0x08, 0x48, 0x02},
     Rule::kMuted,
     true,
     {{1, 0xC9, 0x0291, 6, {0, 0, 0}}}},
    {"I2CReset", [](int b) { return T61R205_I2CReset(b); }, Role::kSerial, false, {0x0D}, Rule::kSilenced, false, {}},
    {"SetI2CTimeout",
     [](int b) { return T61R205_SetI2CTimeout(b, 500); },
     Role::kSerial,
     false,
     {0x0F, 0xC2, 0xDB, 0x00, 0x00},
     Rule::kUnmuted,
     true,
     {}},
    {"SetI2CFrequency",
     [](int b) { return T61R205_SetI2CFrequency(b, 5); },
     Role::kSerial,
     false,
     {0x13, 0x01},
     Rule::kSilenced,
     true,
     {{0, 0xC9, 5, 24, {}}}},
    {"GetI2CStatus",
     [](int b) {
       unsigned char s[21];
       return T61R205_GetI2CStatus(b, s);
     },
     Role::kSerial,
     true,
     {0x0E},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232Enable",
     [](int b) { return T61R205_232Enable(b); },
     Role::kCommand,
     false,
     {0x2E, 0x01},
     Rule::kMuted,
     false,
     {}},
    {"Rs232SetConfig",
     [](int b) {
       // Only the low byte of 0x101 is sent: 28 01 02 03.
       const Rs232Config c = {{0x101, 2, 3}};
       return T61R205_232SetConfig(b, &c);
     },
     Role::kSerial,
     false,
     {0x28, 0x01, 0x02, 0x03},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232GetConfig",
     [](int b) {
       Rs232Config c;
       return T61R205_232GetConfig(b, &c);
     },
     Role::kSerial,
     true,
     {0x29, 0x00, 0x00, 0x00, 0x00, 0x00},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232Write",
     [](int b) {
       Rs232Ready();
       Rs232Transfer t = Rs232(2, {'A', 'B'});
       return T61R205_232Write(b, &t);
     },
     Role::kSerial,
     true,
     {0x2A, 0x02, 'A', 'B'},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232ReadCheck",
     [](int b) {
       int count;
       // The second output may be null.
       return T61R205_232ReadCheck(b, &count, nullptr);
     },
     Role::kSerial,
     true,
     {0x2B},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232ReadSub",
     [](int b) {
       // Queues five bytes on the camera first. The count 5 goes out as two bytes, 05 00.
       Sim().rs232.Receive({1, 2, 3, 4, 5});
       Rs232Transfer t = Rs232(5);
       return T61R205_232ReadSub(b, &t);
     },
     Role::kSerial,
     true,
     {0x2C, 0x05, 0x00},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232Read",
     [](int b) {
       // Read starts with the same 2B command as ReadCheck.
       Sim().rs232.Receive({1, 2});
       Rs232Transfer t = Rs232(2);
       return T61R205_232Read(b, &t, 0);
     },
     Role::kSerial,
     true,
     {0x2B},
     Rule::kUnmuted,
     false,
     {}},
    {"Rs232Reset", [](int b) { return T61R205_232Reset(b); }, Role::kSerial, false, {0x2D}, Rule::kUnmuted, false, {}},
};

std::string OperationName(const testing::TestParamInfo<Operation>& info) { return info.param.name; }

class OperationTest : public CommandTest, public testing::WithParamInterface<Operation> {};

// With distinct serial pipes, each command goes out on the OUT pipe of its
// role and its reply is read from the paired IN pipe.
TEST_P(OperationTest, StreamingBoardFramesTheCommandOnItsRolePipes) {
  const Operation& op = GetParam();
  // Adds bulk pipes at positions 3 and 4 and points the board's serial roles at them, so serial
  // and command traffic land on different pipes.
  driver.camera(0).pipes.push_back({512, 0x02, 0, kPipeTypeBulk, 0x10000, 0});  // pipe 3: serial OUT
  driver.camera(0).pipes.push_back({512, 0x83, 0, kPipeTypeBulk, 0x10000, 0});  // pipe 4: serial IN
  g_board[0].pipeRoles.serialOut = 3;
  g_board[0].pipeRoles.serialIn = 4;
  const uint32_t out = op.role == Role::kCommand ? 1 : 3;
  const uint32_t in = op.role == Role::kCommand ? 0 : 4;

  EXPECT_EQ(op.call(0), 0);
  const std::vector<Bytes> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], op.command);
  // Every bulk write, not just the first, must go to the role's OUT pipe.
  for (uint32_t pipe : Pipes(IOCTL_EZUSB_BULK_WRITE)) EXPECT_EQ(pipe, out);
  const std::vector<uint32_t> reads = Pipes(IOCTL_EZUSB_BULK_READ);
  // A reply is read exactly when the operation is listed with reply set, and only from the paired
  // IN pipe.
  EXPECT_EQ(!reads.empty(), op.reply);
  for (uint32_t pipe : reads) EXPECT_EQ(pipe, in);
  EXPECT_TRUE(Requests().empty());
}

// Control-only mode swaps the bulk command for vendor requests 0xC7 and 0xC9
// in the listed operations only.
TEST_P(OperationTest, ControlOnlyBoardUsesVendorRequestsOnlyWhereListed) {
  const Operation& op = GetParam();
  ControlOnlyBoard();
  EXPECT_EQ(op.call(0), 0);
  EXPECT_EQ(Requests(), op.controlOnly);
  // An empty list means no requests, and the bulk command goes out as in streaming mode. A listed
  // one means neither bulk writes nor reads.
  if (op.controlOnly.empty()) {
    ASSERT_FALSE(Commands().empty());
    EXPECT_EQ(Commands()[0], op.command);
  } else {
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(driver.callsOf(IOCTL_EZUSB_BULK_READ).empty());
  }
}

TEST_P(OperationTest, BoardChecksComeBeforeAnyTransfer) {
  const Operation& op = GetParam();
  // Boards 4 and -1 fail with 4 for every operation.
  EXPECT_EQ(op.call(4), 4);
  EXPECT_EQ(op.call(-1), 4);
  // Board 1 has no camera.
  EXPECT_EQ(op.call(1), op.needsInit ? 102 : 3);
  // None of the three failed calls reaches the driver.
  EXPECT_TRUE(driver.calls().empty());

  // A board whose use has ended: the operations that need no initialised
  // board still reach the camera.
  ASSERT_EQ(T61R205_Fini(0), 0);
  driver.ClearLog();
  if (op.needsInit) {
    EXPECT_EQ(op.call(0), 102);
    EXPECT_TRUE(driver.calls().empty());
  } else {
    EXPECT_EQ(op.call(0), 0);
    EXPECT_FALSE(driver.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, OperationTest, testing::ValuesIn(kOperations), OperationName);

// Only the operations that read a reply, for the reply-failure suite.
std::vector<Operation> WithReply() {
  std::vector<Operation> result;
  for (const Operation& op : kOperations)
    if (op.reply) result.push_back(op);
  return result;
}

using ReplyReadTest = OperationTest;

TEST_P(ReplyReadTest, FailedReplyReadGives23) {
  const Operation& op = GetParam();
  // The read failure is keyed by the first command byte, so it hits this operation's own reply.
  Sim().FailRead(op.command[0]);
  EXPECT_EQ(op.call(0), 23);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplyReadTest, testing::ValuesIn(WithReply()), OperationName);

// Muted commands leave the dump alone at levels 1 and 2 and are logged from
// level 3; silenced ones are never logged; unmuted ones always. Whatever
// happens, the level afterwards is the level before.
// The dump without the register read lines, which are written whatever
// becomes of the transfers.
std::string WithoutRegisterLines(const std::string& dump) {
  std::string rest;
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    end = end == std::string::npos ? dump.size() : end + 1;
    const std::string line = dump.substr(start, end - start);
    if (line.rfind("T61R205_reg_inpM ", 0) != 0) rest += line;
    start = end;
  }
  return rest;
}

// Runs each operation at dump levels 2, 3 and 4.
class MutingTest : public CommandTest, public testing::WithParamInterface<std::tuple<Operation, int>> {};

TEST_P(MutingTest, DumpShowsTransfersAsTheRuleSays) {
  const auto& [op, level] = GetParam();
  DumpAt(level);

  EXPECT_EQ(op.call(0), 0);
  const std::string afterSuccess = DumpBody(0);
  // From level 4, a non-silenced operation writes the decoded bulk write line even on success.
  const bool decoded = level >= 4 && op.rule != Rule::kSilenced;
  EXPECT_EQ(afterSuccess.find("DeviceIoControl IOCTL_EZUSB_BULK_WRITE") != std::string::npos, decoded) << afterSuccess;
  EXPECT_EQ(iodump::g_state.level, level);

  // The write is failed by opcode, so the same call now returns 26 and reads no reply.
  Sim().FailWrite(op.command[0]);
  driver.ClearLog();
  EXPECT_EQ(op.call(0), 26);
  EXPECT_TRUE(driver.callsOf(IOCTL_EZUSB_BULK_READ).empty()) << "no reply is read after a failed write";
  // Cutting at the success part's length leaves just the failed call's lines.
  const std::string failure = DumpBody(0).substr(afterSuccess.size());
  // Muted at level 2 is the only muted case not logged; silenced operations are never logged.
  const bool logged = op.rule == Rule::kUnmuted || (op.rule == Rule::kMuted && level >= 3);
  EXPECT_EQ(failure.find("IOCTL_EZUSB_BULK_WRITE : return NG") != std::string::npos, logged) << failure;
  if (!logged) {
    // When the failure is not logged, only register read lines may remain.
    EXPECT_EQ(WithoutRegisterLines(failure), "") << "a muted command wrote to the dump";
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MutingTest,
                         testing::Combine(testing::ValuesIn(kOperations), testing::Values(2, 3, 4)),
                         [](const testing::TestParamInfo<std::tuple<Operation, int>>& info) {
                           // Names like RegOutp_Level3.
                           return std::string(std::get<0>(info.param).name) + "_Level" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- Length limits ----------------------------------------------------------

int RegWrite(int n) {
  // At least one element, so data() is usable for n of zero or below. Addresses start at 0x100 and
  // values count up from 0.
  std::vector<int> a(n > 0 ? static_cast<size_t>(n) : 1);
  std::vector<unsigned char> v(a.size());
  for (int i = 0; i < n; ++i) {
    a[i] = 0x100 + i;
    v[i] = static_cast<unsigned char>(i);
  }
  return T61R205_reg_outpM(0, a.data(), v.data(), n);
}

int RegRead(int n) {
  // Same for reads, with addresses from 0x200.
  std::vector<int> a(n > 0 ? static_cast<size_t>(n) : 1);
  std::vector<unsigned char> v(a.size());
  for (int i = 0; i < n; ++i) a[i] = 0x200 + i;
  return T61R205_reg_inpM(0, a.data(), v.data(), n);
}

int I2CWrite(int n) {
  // The 64 data bytes cover every length tested; only n decides how many go out.
  I2CTransfer t = Transfer(0x90, n, Bytes(64, 0x10));
  return T61R205_I2CWrite(0, &t);
}

int I2CRead(int n) {
  I2CTransfer t = Transfer(0x91, n);
  return T61R205_I2CRead(0, &t);
}

int Rs232Write(unsigned n) {
  Rs232Ready();
  Rs232Transfer t = Rs232(n, Bytes(64, 'x'));
  return T61R205_232Write(0, &t);
}

int Rs232ReadSub(unsigned n) {
  // Queues n bytes on the camera before asking for n.
  Sim().rs232.Receive(Bytes(n, 'y'));
  Rs232Transfer t = Rs232(n);
  return T61R205_232ReadSub(0, &t);
}

int Rs232Read(unsigned n) {
  Sim().rs232.Receive(Bytes(n, 'y'));
  Rs232Transfer t = Rs232(n);
  // Same queue; Read refuses 62 with 526, just as ReadSub does.
  return T61R205_232Read(0, &t, 100);
}

struct LimitCase {
  const char* name;
  // Switches board 0 to control-only mode before the call.
  bool controlOnly;
  std::function<int()> call;
  int expected;
  size_t sent;     // bytes of the command or request data; 0: nothing may be sent
  DWORD replyMax;  // read buffer of the reply (0: no read)
};

// Each pair sits at a limit and one past it. Register writes take 2 + 3n bytes, so 20 make 62 and
// 21 would make 65. Register reads take 2 + 2n, so 31 make 64, with a 33-byte reply. I2C writes
// take 4 + n, so 60 fit. I2C reads send 3 bytes and read n + 2. RS-232 writes take 2 + n, and
// ReadSub reads n + 3.
const LimitCase kLimits[] = {
    {"RegWrite20", false, [] { return RegWrite(20); }, 0, 62, 0},
    {"RegWrite21", false, [] { return RegWrite(21); }, 78, 0, 0},
    {"RegRead31", false, [] { return RegRead(31); }, 0, 64, 33},
    {"RegRead32", false, [] { return RegRead(32); }, 79, 0, 0},
    {"I2CWrite60", false, [] { return I2CWrite(60); }, 0, 64, 21},
    {"I2CWrite61", false, [] { return I2CWrite(61); }, 76, 0, 0},
    {"I2CRead62", false, [] { return I2CRead(62); }, 0, 3, 64},
    {"I2CRead63", false, [] { return I2CRead(63); }, 77, 0, 0},
    {"Rs232Write62", false, [] { return Rs232Write(62); }, 0, 64, 32},
    {"Rs232Write63", false, [] { return Rs232Write(63); }, 521, 0, 0},
    {"Rs232ReadSub61", false, [] { return Rs232ReadSub(61); }, 0, 3, 64},
    {"Rs232ReadSub62", false, [] { return Rs232ReadSub(62); }, 526, 0, 0},
    {"Rs232Read62", false, [] { return Rs232Read(62); }, 526, 0, 0},
    {"ControlOnlyI2CWrite64", true, [] { return I2CWrite(64); }, 0, 64, 0},
    {"ControlOnlyI2CWrite65", true, [] { return I2CWrite(65); }, 77, 0, 0},
    {"ControlOnlyI2CRead63", true, [] { return I2CRead(63); }, 0, 64, 0},
    {"ControlOnlyI2CRead64", true, [] { return I2CRead(64); }, 77, 0, 0},
    {"ControlOnlyRegRead0", true, [] { return RegRead(0); }, 0, 0, 0},
    {"NegativeRegWrite", false, [] { return RegWrite(-1); }, 1, 0, 0},
    {"NegativeRegRead", false, [] { return RegRead(-1); }, 1, 0, 0},
    {"NegativeI2CWrite", false, [] { return I2CWrite(-1); }, 1, 0, 0},
    {"NegativeI2CRead", false, [] { return I2CRead(-1); }, 1, 0, 0},
    {"ControlOnlyNegativeI2CWrite", true, [] { return I2CWrite(-1); }, 1, 0, 0},
    {"ControlOnlyNegativeI2CRead", true, [] { return I2CRead(-1); }, 1, 0, 0},
};

class LimitTest : public CommandTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, CommandsUpToOnePacketGoOutLongerOnesAreRefused) {
  const LimitCase& c = GetParam();
  if (c.controlOnly) ControlOnlyBoard();
  // At level 2, a refused call must leave both the driver log and the dump empty.
  DumpAt(2);
  EXPECT_EQ(c.call(), c.expected);
  const std::vector<Bytes> commands = Commands();
  const std::vector<Request> requests = Requests();
  if (c.sent == 0) {
    EXPECT_TRUE(driver.calls().empty());
    EXPECT_EQ(DumpBody(0), "");
    return;
  }
  if (c.controlOnly) {
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data.size(), c.sent);
    EXPECT_TRUE(commands.empty());
  } else {
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].size(), c.sent);
    EXPECT_TRUE(requests.empty());
    const std::vector<DWORD> reads = ReadSizes();
    if (c.replyMax == 0) {
      EXPECT_TRUE(reads.empty());
    } else {
      ASSERT_FALSE(reads.empty());
      // Checks the last read's buffer size.
      EXPECT_EQ(reads.back(), c.replyMax);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, LimitTest, testing::ValuesIn(kLimits),
                         [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// ---- Reply checks -----------------------------------------------------------

struct ReplyCase {
  const char* name;
  // Matched against a command's first byte.
  int command;  // whose reply the camera spoils
  std::function<void(Bytes&)> edit;
  std::function<int()> call;
  int expected;
};

// Byte 0 of the reply is checked as the code and byte 1 as the count. A byte short, a count of 2
// or code 04 each give 55.
int ReadThreeRegisters() {
  const int a[] = {1, 2, 3};
  unsigned char v[3] = {};
  return T61R205_reg_inpM(0, a, v, 3);
}

int I2CStatus() {
  unsigned char s[21];
  return T61R205_GetI2CStatus(0, s);
}

// The status read into a buffer that still holds 0E from an earlier read;
// bytes that do not arrive stay as they were.
int I2CStatusOverAnOldOne() {
  unsigned char s[21];
  std::memset(s, 0x0E, sizeof s);
  const int result = T61R205_GetI2CStatus(0, s);
  if (result != 0) {
    // On failure the earlier 0E bytes are all still there.
    EXPECT_EQ(Bytes(s, s + sizeof s), Bytes(sizeof s, 0x0E));
  }
  return result;
}

int SensorWrite() {
  I2CTransfer t = Transfer(0x90, 3, {0x35, 0x00, 0x20});
  return T61R205_I2CWrite(0, &t);
}

// Cuts or pads the reply to n bytes and puts `code` into byte 0.
std::function<void(Bytes&)> Sized(size_t n, uint8_t code) {
  return [=](Bytes& r) {
    r.resize(n, 0);
    r[0] = code;
  };
}

std::function<void(Bytes&)> SetByte(size_t at, uint8_t value) {
  // r.at throws std::out_of_range if the reply is shorter than at + 1.
  return [=](Bytes& r) { r.at(at) = value; };
}

// The I2C write status passes at 7 bytes whatever byte 0 holds. An 8-byte status with 1B in byte 1
// gives 92, while 9 bytes, a lone code or code 06 give 74. The I2C status passes at 7 or 8 bytes
// and fails with 69 at 6 or when empty. The I2C read count, the RS-232 write code and the image
// size code are not compared.
const ReplyCase kReplies[] = {
    {"RegReadOneByteShort", 0x05, [](Bytes& r) { r.pop_back(); }, ReadThreeRegisters, 55},
    {"RegReadOtherCount", 0x05, SetByte(1, 2), ReadThreeRegisters, 55},
    {"RegReadOtherCode", 0x05, SetByte(0, 0x04), ReadThreeRegisters, 55},
    {"I2CWriteStatusOtherCode", 0x06, SetByte(0, 0x06), SensorWrite, 74},
    {"I2CWriteStatus7Bytes", 0x06, Sized(7, 0x77), SensorWrite, 0},
    {"I2CWriteStatus8BytesStillMapped", 0x06, [](Bytes& r) { r = {0x00, 0x1B, 0, 0, 0, 0, 0, 0}; }, SensorWrite, 92},
    {"I2CWriteStatus9Bytes", 0x06, Sized(9, 0x00), SensorWrite, 74},
    {"I2CWriteStatusCodeOnly", 0x06, Sized(1, 0x0E), SensorWrite, 74},
    {"I2CStatus7Bytes", 0x0E, Sized(7, 0x00), I2CStatus, 0},
    {"I2CStatus8Bytes", 0x0E, Sized(8, 0xFF), I2CStatus, 0},
    {"I2CStatus6Bytes", 0x0E, Sized(6, 0x00), I2CStatus, 69},
    {"I2CStatusOtherCode", 0x0E, SetByte(0, 0x06), I2CStatus, 69},
    {"I2CStatusEmptyOverAnOldOne", 0x0E, [](Bytes& r) { r.clear(); }, I2CStatusOverAnOldOne, 69},
    {"I2CStatus7BytesOverAnOldOne", 0x0E, Sized(7, 0x00), I2CStatusOverAnOldOne, 0},
    {"I2CReadOtherCode", 0x08, SetByte(0, 0x0E), [] { return I2CRead(2); }, 75},
    {"I2CReadCountNotChecked", 0x08, Sized(2, 0x08), [] { return I2CRead(2); }, 0},
    {"Rs232ReadCheckOtherCode", 0x2B, SetByte(0, 0x2C),
     [] {
       int count;
       return T61R205_232ReadCheck(0, &count, nullptr);
     },
     514},
    {"Rs232ReadOtherCode", 0x2C, SetByte(0, 0x2B), [] { return Rs232ReadSub(2); }, 512},
    {"Rs232WriteOtherCodeIsNotChecked", 0x2A,
     [](Bytes& r) {
       r = {0x00, 0x00, '0'};
     },
     [] { return Rs232Write(2); }, 0},
    {"HWSizeCodeNotChecked", 0x23, SetByte(0, 0x00),
     [] {
       int w, h;
       return T61R205_GetHWImageSize(0, &w, &h);
     },
     0},
};

class ReplyTest : public CommandTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, RepliesAreCheckedAsTheCommandSays) {
  const ReplyCase& c = GetParam();
  // The edit is installed before the call, so it changes that call's own reply.
  Sim().EditReply(c.command, c.edit);
  EXPECT_EQ(c.call(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplyTest, testing::ValuesIn(kReplies),
                         [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// ---- Bad input ----------------------------------------------------------------

TEST_F(CommandTest, NullOutputsAndRecordsGiveParameterError) {
  const int addresses[] = {1};
  unsigned char values[1];
  int n;
  // The lambdas take the locals by reference, each passing null for exactly one pointer.
  const std::function<int()> calls[] = {
      [&] { return T61R205_reg_inp(0, 1, nullptr); },
      [&] { return T61R205_reg_inpM(0, nullptr, values, 1); },
      [&] { return T61R205_reg_inpM(0, addresses, nullptr, 1); },
      [&] { return T61R205_reg_outpM(0, nullptr, values, 1); },
      [&] { return T61R205_GetHWImageSize(0, nullptr, &n); },
      [&] { return T61R205_GetVMaker(0, &n, nullptr); },
      [&] { return T61R205_I2CWrite(0, nullptr); },
      [&] { return T61R205_I2CWriteEx(0, nullptr, 0); },
      [&] { return T61R205_I2CRead(0, nullptr); },
      [&] { return T61R205_GetI2CTimeout(0, nullptr); },
      [&] { return T61R205_GetI2CStatus(0, nullptr); },
      [&] { return T61R205_232SetConfig(0, nullptr); },
      [&] { return T61R205_232GetConfig(0, nullptr); },
      [&] { return T61R205_232Write(0, nullptr); },
      [&] { return T61R205_232ReadCheck(0, nullptr, nullptr); },
      [&] { return T61R205_232ReadSub(0, nullptr); },
      [&] { return T61R205_232Read(0, nullptr, 0); },
  };
  // Every one returns 1, and none reaches the driver.
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), 1) << "call " << i;
  EXPECT_TRUE(driver.calls().empty());
  // No addresses are needed for no registers.
  EXPECT_EQ(T61R205_reg_outpM(0, nullptr, nullptr, 0), 0);
}

}  // namespace
