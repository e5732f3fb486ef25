// A freshly loaded camera library over a simulated camera, with helpers to
// read the I/O dump file of a board.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "Diagnostics/ErrorText.h"
#include "Library.h"
#include "QDR2719.h"
#include "SimCamera.h"
#include "TestSupport.h"

class CameraTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(DumpDir());
    sim::Driver::Instance().Reset();
    LibraryLoad();
  }
  void TearDown() override {
    LibraryUnload();
    testsupport::RemoveTree(DumpDir());
  }

  static std::string DumpDir() { return testsupport::ModuleDir() + "\\Dump"; }
  static std::string DumpFile(int board) {
    char name[32];
    std::snprintf(name, sizeof name, "\\IoDump%02d.txt", board);
    return DumpDir() + name;
  }
  // Creates the Dump folder and switches the file dump on at `level`.
  static void DumpToFile(int level) {
    CreateDirectoryA(DumpDir().c_str(), nullptr);
    IoDumpMode mode = {1, 0, level};
    T61R205_SetIoDumpMode(&mode);
  }
  // The board's dump without its once-per-process header (hyphen line, time,
  // empty line).
  static std::string DumpBody(int board = 0) {
    std::string text = testsupport::ReadText(DumpFile(board));
    size_t header = text.find("\r\n\r\n");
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
  // The system's text of a Windows error.
  static std::string SystemText(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, LANG_USER_DEFAULT, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = text != nullptr ? text : "";
    LocalFree(text);
    return s;
  }
  // The lines that the library logs for a Windows error.
  static std::string SystemTextLines(DWORD error) {
    return LastErrorLogText(SystemText(error).c_str()) + std::string("\n");
  }

  sim::Driver& driver = sim::Driver::Instance();
};
