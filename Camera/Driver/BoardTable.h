// Process-wide state of the four boards, indexed by board number.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int kBoardCount = 4;

// A board number is valid from 0 to 3; it is compared as unsigned so that a
// negative number counts as a board above 3.
inline bool BoardAbove3(int board) { return static_cast<unsigned>(board) >= kBoardCount; }

struct SetInterfaceState {
  int selected;                // 1 while the streaming alternate setting is selected
  uint8_t interfaceNumber;     // always 1
  uint8_t streamingAlternate;  // 1 for a streaming Init, 0 for control-only
  uint8_t idleAlternate;       // always 0
};

struct IsoParam {
  int packetCount;
  int packetSize;
  int bufferCount;
  int framesPerBuffer;
};

constexpr int kPipeDescriptionSlots = 20;
constexpr int kPipeDescriptionLength = 100;
constexpr int kPipeInfoBytes = 1024;

struct BoardPipeBlock {
  int pipeCount;
  char descriptions[kPipeDescriptionSlots][kPipeDescriptionLength];
  uint8_t pipeInfo[kPipeInfoBytes];
  uint8_t reserved[24];
};

struct PipeRoles {
  int commandOut;
  int commandIn;
  int stream;
  int serialOut;
  int serialIn;
};

constexpr PipeRoles kInitialPipeRoles = {1, 0, 2, 1, 0};

struct BoardState {
  int iOpenCount;
  int iInitialized;
  int iControlOnly;
  uint16_t wStoreVersion;
  SetInterfaceState setInterface;
  HANDLE hCancelEvent;
  HANDLE hAcquireEvent;
  PipeRoles pipeRoles;
  IsoParam isoParam;
  BoardPipeBlock pipeBlock;
  int iIsoBufferResult;
  int iAcqMode;  // 0 one-shot, 3 free-running
  int iContinueRun;
  int iAcquired;
  int i2cTimeout;
  int oncePerInit;
  int captureMode[9];
  int triggerSensorMode;
};

extern BoardState g_board[kBoardCount];

// Puts every board back to the state it has when the library is loaded.
void ResetBoardTable();
