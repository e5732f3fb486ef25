// Acquisition after the capture mode and the trigger sensor mode have been
// set through their exports: the mode each selects and the capture command
// it sends.
#include "AcquisitionFixture.h"

namespace {

using CaptureModeAcquisition = AcquisitionTest;

// Capture mode {{1}} selects free-running acquisition. The first Acquire(true, …) sends only the
// continuous start. A later Acquire(false, …) sends no command at all, because the stream is still
// running. AcquireCancel then sends the continuous stop. Clearing the log before each step keeps
// every expectation to that step's traffic alone.
TEST_F(CaptureModeAcquisition, ContinuousCaptureRunsFree) {
  ASSERT_EQ(NameBuffer(), 0);
  const CaptureMode mode = {{1}};
  ASSERT_EQ(T61R205_SetCaptureMode(0, &mode), 0);
  driver.ClearLog();
  ASSERT_EQ(Acquire(true, 1000), 0);
  EXPECT_EQ(g_board[0].iAcqMode, kAcqModeFreeRunning);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStart});
  driver.ClearLog();
  ASSERT_EQ(Acquire(false, 1000), 0);
  EXPECT_TRUE(Commands().empty()) << "the capture runs by itself";
  EXPECT_TRUE(camera().stream.running());
  driver.ClearLog();
  ASSERT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
}

// Trigger sensor mode 1 also ends in free-running mode, but it starts with the one-shot command
// instead of the continuous start, and it never stops the iso stream. Cancelling still sends the
// continuous stop, as in the plain continuous case.
TEST_F(CaptureModeAcquisition, TriggerSensorModeRunsFreeFromAOneShotStart) {
  ASSERT_EQ(NameBuffer(), 0);
  ASSERT_EQ(T61R205_SetTrigSensorMode(0, 1), 0);
  driver.ClearLog();
  ASSERT_EQ(Acquire(true, 1000), 0);
  EXPECT_EQ(g_board[0].iAcqMode, kAcqModeFreeRunning);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kOneShot});
  EXPECT_EQ(Sent(IOCTL_EZUSB_STOP_ISO_STREAM), 0u) << "the stream keeps running";
  driver.ClearLog();
  ASSERT_EQ(T61R205_AcquireCancel(0), 0);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStop});
}

// Both modes are switched on and then cleared before the buffer is named. Each of two rounds must
// then behave as one-shot: a single one-shot command and exactly one iso-stream stop. The second
// round shows that the first left nothing behind.
TEST_F(CaptureModeAcquisition, ClearedModesGoBackToOneShot) {
  const CaptureMode continuous = {{1}};
  const CaptureMode none = {};
  ASSERT_EQ(T61R205_SetCaptureMode(0, &continuous), 0);
  ASSERT_EQ(T61R205_SetTrigSensorMode(0, 1), 0);
  ASSERT_EQ(T61R205_SetCaptureMode(0, &none), 0);
  ASSERT_EQ(T61R205_SetTrigSensorMode(0, 0), 0);
  ASSERT_EQ(NameBuffer(), 0);
  for (int i = 0; i < 2; ++i) {
    driver.ClearLog();
    ASSERT_EQ(Acquire(true, 1000), 0);
    EXPECT_EQ(g_board[0].iAcqMode, kAcqModeOneShot);
    EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kOneShot});
    EXPECT_EQ(Sent(IOCTL_EZUSB_STOP_ISO_STREAM), 1u);
  }
}

// The capture mode set before Fini is still in force after the following Init, so the first
// acquisition sends the continuous start.
TEST_F(CaptureModeAcquisition, ModesOutliveANewInit) {
  const CaptureMode continuous = {{1}};
  ASSERT_EQ(T61R205_SetCaptureMode(0, &continuous), 0);
  ASSERT_EQ(T61R205_Fini(0), 0);
  ASSERT_EQ(T61R205_Init(0), 0);
  ASSERT_EQ(NameBuffer(), 0);
  driver.ClearLog();
  ASSERT_EQ(Acquire(true, 1000), 0);
  EXPECT_EQ(CaptureCommands(), std::vector<Bytes>{kContinuousStart});
}

}  // namespace
