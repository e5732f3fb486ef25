// A freshly loaded camera library over a simulated camera on board 0, with
// helpers for the I/O dump file and the requests the camera received.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoardTable.h"
#include "ControlCodes.h"
#include "ErrorText.h"
#include "IoDump.h"
#include "Library.h"
#include "QDR2719.h"
#include "SimCamera.h"
#include "TestSupport.h"

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(DumpDir());
    driver.Reset();
    driver.Plug(0);
    LibraryLoad();
  }
  void TearDown() override {
    LibraryUnload();
    testsupport::RemoveTree(DumpDir());
  }

  sim::Camera& camera(int board = 0) { return driver.camera(board); }

  static std::string DumpDir() { return testsupport::ModuleDir() + "\\Dump"; }
  static std::string DumpFile(int board) {
    char name[32];
    std::snprintf(name, sizeof name, "\\IoDump%02d.txt", board);
    return DumpDir() + name;
  }
  // Creates the Dump folder and sets the dump to the file at `level`, with
  // the switch on even at level 0.
  static void DumpToFile(int level) {
    CreateDirectoryA(DumpDir().c_str(), nullptr);
    iodump::g_state = {1, iodump::kKindFile, level};
  }
  // What the board's dump received after its once-per-process header
  // (hyphen line, time, empty line); empty when nothing was written.
  static std::string DumpBody(int board = 0) {
    const std::string text = testsupport::ReadText(DumpFile(board));
    const size_t header = text.find("\r\n\r\n");
    return header == std::string::npos ? text : text.substr(header + 4);
  }
  // A text as the dump file holds it: every line feed written as CR LF.
  static std::string AsWritten(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  // The lines that the library writes for the system's text of an error.
  static std::string SystemTextLines(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, LANG_USER_DEFAULT, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = text != nullptr ? LastErrorLogText(text) : "";
    LocalFree(text);
    return s + "\n";
  }

  std::vector<DWORD> CodesSent() const {
    std::vector<DWORD> codes;
    for (const sim::IoctlCall& c : driver.calls()) codes.push_back(c.code);
    return codes;
  }

  static bool HandleIsOpen(HANDLE h) {
    DWORD flags = 0;
    return h != nullptr && GetHandleInformation(h, &flags) != FALSE;
  }

  sim::Driver& driver = sim::Driver::Instance();
};

using Bytes = std::vector<uint8_t>;
