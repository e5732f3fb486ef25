// A freshly loaded camera library over a simulated camera on board 0, with
// helpers for the I/O dump file and the requests the camera received.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Driver/BoardTable.h"
#include "Driver/ControlCodes.h"
#include "Diagnostics/ErrorText.h"
#include "Diagnostics/IoDump.h"
#include "Library.h"
#include "QDR2719.h"
#include "CameraFixture.h"
#include "SimCamera.h"
#include "TestSupport.h"

class DriverTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    driver.Plug(0);
  }

  sim::Camera& camera(int board = 0) { return driver.camera(board); }

  // Creates the Dump folder and sets the dump to the file at `level`, with
  // the switch on even at level 0.
  static void DumpToFile(int level) {
    CreateDirectoryA(DumpDir().c_str(), nullptr);
    iodump::g_state = {1, iodump::kKindFile, level};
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
};

using Bytes = std::vector<uint8_t>;
