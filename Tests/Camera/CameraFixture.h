// A freshly loaded camera library over a simulated camera, with helpers to
// read the I/O dump file of a board.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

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
  static std::string DumpBody(int board) {
    std::string text = testsupport::ReadText(DumpFile(board));
    size_t header = text.find("\r\n\r\n");
    return header == std::string::npos ? text : text.substr(header + 4);
  }

  sim::Driver& driver = sim::Driver::Instance();
};
