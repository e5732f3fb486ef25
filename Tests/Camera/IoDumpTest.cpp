// The I/O dump: switch, kind, level, the file and its header.
#include <thread>

#include "CameraFixture.h"
#include "Diagnostics/IoDump.h"

namespace {

using IoDumpTest = CameraTest;

struct ModeCase {
  IoDumpMode in;
  IoDumpMode out;
};

// Each case writes a mode and reads it back: kind and level come back as written, and the switch
// is recomputed from the level. A nonzero level, even -2, gives 1 and a zero level gives 0, so {5,
// 7, 9} reads back as {1, 7, 9}.
TEST_F(IoDumpTest, ModeSwitchFollowsTheLevel) {
  const ModeCase cases[] = {
      {{0, 0, 1}, {1, 0, 1}},   {{1, 0, 0}, {0, 0, 0}}, {{0, 3, 4}, {1, 3, 4}},
      {{0, 1, -2}, {1, 1, -2}}, {{5, 7, 9}, {1, 7, 9}},
  };
  for (const ModeCase& c : cases) {
    T61R205_SetIoDumpMode(&c.in);
    // The -5 fill makes any field the getter leaves unwritten fail its check.
    IoDumpMode out = {-5, -5, -5};
    T61R205_GetIoDumpMode(&out);
    EXPECT_EQ(out.enabled, c.out.enabled);
    EXPECT_EQ(out.kind, c.out.kind);
    EXPECT_EQ(out.level, c.out.level);
  }
}

// Right after load the dump is off, with kind 3 and level 4.
TEST_F(IoDumpTest, LoadStateIsOffDebuggerLevel4) {
  IoDumpMode out;
  T61R205_GetIoDumpMode(&out);
  EXPECT_EQ(out.enabled, 0);
  EXPECT_EQ(out.kind, 3);
  EXPECT_EQ(out.level, 4);
  // The folder is created first, so the missing file at the end can only come from the switch
  // being off.
  CreateDirectoryA(DumpDir().c_str(), nullptr);
  T61R205_IoDumpString(0, "nothing\n");
  EXPECT_FALSE(testsupport::FileExists(DumpFile(0)));
}

TEST_F(IoDumpTest, FirstMessageWritesTheHeaderOnce) {
  // The header is written once, before the first message: 66 hyphens and CRLF take bytes 0 to 67,
  // the 24-character time stamp takes bytes 68 to 91, and then come two CRLFs. Each message
  // follows with its "\n" written as CRLF, and its "%s %d" is kept as literal text.
  DumpToFile(1);
  T61R205_IoDumpString(2, "first 100%s %d\n");
  T61R205_IoDumpString(2, "second\n");
  std::string text = testsupport::ReadText(DumpFile(2));
  const std::string hyphens(66, '-');
  ASSERT_EQ(text.substr(0, 68), hyphens + "\r\n") << text;
  // ctime form: "Www Mmm dd hh:mm:ss yyyy", then its own line end and an empty line.
  std::string stamp = text.substr(68, 24);
  // Index 3 is the space after the weekday; indexes 13 and 16 are the colons of hh:mm:ss.
  EXPECT_EQ(stamp[3], ' ');
  EXPECT_EQ(stamp[13], ':');
  EXPECT_EQ(stamp[16], ':');
  // Offset 92 is 68 header bytes plus 24 stamp bytes.
  EXPECT_EQ(text.substr(92), "\r\n\r\nfirst 100%s %d\r\nsecond\r\n");
  EXPECT_FALSE(testsupport::FileExists(DumpFile(0)));
}

TEST_F(IoDumpTest, DebuggerAndUnknownKindsWriteNoFile) {
  CreateDirectoryA(DumpDir().c_str(), nullptr);
  // With the switch on, none of kinds 3, 1, 2 or -1 produces the board's file, while kind 0, used
  // below, does.
  for (int kind : {3, 1, 2, -1}) {
    IoDumpMode mode = {1, kind, 1};
    T61R205_SetIoDumpMode(&mode);
    T61R205_IoDumpString(0, "text\n");
  }
  EXPECT_FALSE(testsupport::FileExists(DumpFile(0)));
}

TEST_F(IoDumpTest, MissingFolderTurnsTheBoardsFileDumpOffUntilReload) {
  IoDumpMode mode = {1, 0, 1};
  T61R205_SetIoDumpMode(&mode);
  // A write while the folder is missing turns off the file dump for board 1 only. Creating the
  // folder afterwards does not bring it back, while board 3 still writes.
  T61R205_IoDumpString(1, "lost\n");
  CreateDirectoryA(DumpDir().c_str(), nullptr);
  T61R205_IoDumpString(1, "still lost\n");
  T61R205_IoDumpString(3, "kept\n");
  EXPECT_FALSE(testsupport::FileExists(DumpFile(1)));
  EXPECT_EQ(DumpBody(3), "kept\r\n");

  // Unloading and reloading restores board 1's file dump, but it also resets the mode, so the mode
  // is set again before the next write.
  LibraryUnload();
  LibraryLoad();
  T61R205_SetIoDumpMode(&mode);
  T61R205_IoDumpString(1, "after reload\n");
  EXPECT_EQ(DumpBody(1), "after reload\r\n");
}

TEST_F(IoDumpTest, BoardsOutsideTheTableWriteNothing) {
  DumpToFile(1);
  // Boards 4 and -1, and a null handle for the handle variant, are ignored by every dump call, so
  // the folder holds no .txt file at all.
  T61R205_IoDumpString(4, "x\n");
  T61R205_IoDumpString(-1, "x\n");
  unsigned char data[2] = {1, 2};
  T61R205_IoDumpBuffer(-1, data, 2);
  T61R205_IoDumpString2(nullptr, "x\n");
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((DumpDir() + "\\*.txt").c_str(), &found);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST_F(IoDumpTest, WritingKeepsTheThreadsLastError) {
  DumpToFile(1);
  for (int i = 0; i < 2; ++i) {  // the first write creates the file
    // The last error is set before each write; both the write that creates the file and the one
    // that appends must leave it unchanged.
    SetLastError(ERROR_SEM_TIMEOUT);
    T61R205_IoDumpString(0, "line\n");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  }
}

TEST_F(IoDumpTest, HandleVariantWritesForTheHandlesBoard) {
  DumpToFile(1);
  // The handle's value is invalid on purpose: only its board field, 3, decides which file is
  // written.
  BoardHandle handle = {INVALID_HANDLE_VALUE, 3};
  T61R205_IoDumpString2(&handle, "via handle\n");
  EXPECT_EQ(DumpBody(3), "via handle\r\n");
}

struct BufferCase {
  unsigned count;
  const char* expected;
};

TEST_F(IoDumpTest, BufferIsSixteenBytesALine) {
  unsigned char data[40];
  for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(0xF0 + i);
  const unsigned char capture[3] = {0x01, 0x40, 0x01};
  DumpToFile(1);
  // Each call restarts the offset at 0000. A line holds at most 16 bytes, each printed as two hex
  // digits and a space, and a count of 0 writes nothing. Byte 16 of data, 0xF0 + 16, wraps to 00
  // and starts the line at offset 0010.
  T61R205_IoDumpBuffer(0, capture, 3);
  T61R205_IoDumpBuffer(0, data, 0);
  T61R205_IoDumpBuffer(0, data, 17);
  EXPECT_EQ(DumpBody(0),
            "0000 01 40 01 \r\n"
            "0000 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \r\n"
            "0010 00 \r\n");
}

TEST_F(IoDumpTest, BufferNeedsTheSwitchOnly) {
  DumpToFile(1);
  // The mute lowers only the thread's level; a buffer dump still writes because it depends on the
  // switch alone.
  iodump::Mute mute;
  const unsigned char byte = 0xAB;
  T61R205_IoDumpBuffer(1, &byte, 1);
  EXPECT_EQ(DumpBody(1), "0000 AB \r\n");
}

// A mute silences the thread that holds it; the level the application set
// stays, for its read-back and for every other thread.
TEST_F(IoDumpTest, MuteSilencesOnlyItsThread) {
  DumpToFile(2);
  {
    iodump::Mute mute;
    {
      iodump::Mute nested;
    }
    // Nested mutes stack: releasing the inner one leaves this thread at level 0 while the outer
    // one is held.
    EXPECT_EQ(iodump::ThreadLevel(), 0);
    int otherThread = -1;
    std::thread([&] { otherThread = iodump::ThreadLevel(); }).join();
    EXPECT_EQ(otherThread, 2);
    IoDumpMode mode = {};
    T61R205_GetIoDumpMode(&mode);
    EXPECT_EQ(mode.level, 2);
    EXPECT_EQ(mode.enabled, 1);
  }
  EXPECT_EQ(iodump::ThreadLevel(), 2);
}

TEST_F(IoDumpTest, DumpFileNameIsBesideTheProgram) {
  char out[MAX_PATH + 1];
  for (int board : {0, 3, 7}) {
    // The result is 0, and the name is the module's folder plus \Dump\IoDumpNN.txt, with the board
    // number padded to two digits.
    EXPECT_EQ(T61R205_GetDumpFname(board, out), 0);
    char expected[32];
    std::snprintf(expected, sizeof expected, "\\Dump\\IoDump%02d.txt", board);
    EXPECT_EQ(std::string(out), testsupport::ModuleDir() + expected);
  }
}

}  // namespace
