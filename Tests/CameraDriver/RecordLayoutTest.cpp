// The driver's records, byte for byte as the 64-bit driver reads them.
#include <cstddef>

#include "Driver/BoardTable.h"
#include "Driver/ControlCodes.h"
#include "QDR2719.h"

// Fails compilation with "type.field" as the message when a field is not at its byte offset.
#define LAYOUT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// Pipe numbers go out as four-byte words.
static_assert(sizeof(PipeNumInput) == 4);
LAYOUT(PipeNumInput, PipeNum, 0);

static_assert(sizeof(SetInterfaceInput) == 2);
LAYOUT(SetInterfaceInput, interfaceNumber, 0);
LAYOUT(SetInterfaceInput, alternateSetting, 1);

// Ten bytes with no padding: 16-bit value at 6 and index at 8.
static_assert(sizeof(VendorRequestBlock) == 10);
LAYOUT(VendorRequestBlock, direction, 0);
LAYOUT(VendorRequestBlock, requestType, 1);
LAYOUT(VendorRequestBlock, recepient, 2);
LAYOUT(VendorRequestBlock, requestTypeReservedBits, 3);
LAYOUT(VendorRequestBlock, request, 4);
LAYOUT(VendorRequestBlock, padding, 5);
LAYOUT(VendorRequestBlock, value, 6);
LAYOUT(VendorRequestBlock, index, 8);

// The 10-byte block is padded to 16, so the buffer pointer sits on an 8-byte boundary and pointers
// take 8 bytes.
static_assert(sizeof(VendorRequestCall) == 40);
LAYOUT(VendorRequestCall, block, 0);
LAYOUT(VendorRequestCall, buffer, 16);
LAYOUT(VendorRequestCall, bufferSize, 24);
LAYOUT(VendorRequestCall, bytesReturned, 28);
LAYOUT(VendorRequestCall, overlapped, 32);

static_assert(sizeof(IsoStreamStartInput) == 24);
LAYOUT(IsoStreamStartInput, pipe, 0);
LAYOUT(IsoStreamStartInput, packetSize, 4);
LAYOUT(IsoStreamStartInput, packetCount, 8);
LAYOUT(IsoStreamStartInput, framesPerBuffer, 12);
LAYOUT(IsoStreamStartInput, bufferCount, 16);
LAYOUT(IsoStreamStartInput, frameBytes, 20);

static_assert(sizeof(IsoBufferInput) == 16);
static_assert(sizeof(IsoBufferParam) == 40);
// Only these fields are pinned; bytes 0–3 and 8–11 are not checked.
LAYOUT(IsoBufferParam, driverWord0, 4);
LAYOUT(IsoBufferParam, driverWord1, 12);
LAYOUT(IsoBufferParam, buffer, 16);
LAYOUT(IsoBufferParam, size, 24);
LAYOUT(IsoBufferParam, driverWord2, 28);
LAYOUT(IsoBufferParam, driverWord3, 32);

// Four bytes of padding follow connect, so the handle sits at 8 as a 64-bit integer.
static_assert(sizeof(AcquireEventInput) == 16);
LAYOUT(AcquireEventInput, connect, 0);
LAYOUT(AcquireEventInput, event, 8);

static_assert(sizeof(IsoCopyModeInput) == 16);
static_assert(sizeof(IsoFlagsOutput) == 12);
LAYOUT(IsoFlagsOutput, busy, 0);
LAYOUT(IsoFlagsOutput, driverWords, 4);
static_assert(sizeof(AcqCountOutput) == 12);

static_assert(sizeof(ExtensionGetInput) == 4);
static_assert(sizeof(ExtensionSetInput) == 8);
LAYOUT(ExtensionSetInput, index, 0);
LAYOUT(ExtensionSetInput, value, 4);

// A 24-byte header precedes the records, whose count sits at 16 after the eight-byte interface
// handle.
static_assert(sizeof(PipeInformation) == 1024);
LAYOUT(PipeInformation, Length, 0);
LAYOUT(PipeInformation, InterfaceNumber, 2);
LAYOUT(PipeInformation, AlternateSetting, 3);
LAYOUT(PipeInformation, Class, 4);
LAYOUT(PipeInformation, SubClass, 5);
LAYOUT(PipeInformation, Protocol, 6);
LAYOUT(PipeInformation, Reserved, 7);
LAYOUT(PipeInformation, InterfaceHandle, 8);
LAYOUT(PipeInformation, NumberOfPipes, 16);
LAYOUT(PipeInformation, Pipes, 24);

// At 24 bytes per record, 41 records fit in the 1000 bytes after the header.
static_assert(sizeof(PipeRecord) == 24);
LAYOUT(PipeRecord, MaximumPacketSize, 0);
LAYOUT(PipeRecord, EndpointAddress, 2);
LAYOUT(PipeRecord, Interval, 3);
LAYOUT(PipeRecord, PipeType, 4);
LAYOUT(PipeRecord, PipeHandle, 8);
LAYOUT(PipeRecord, MaximumTransferSize, 16);
LAYOUT(PipeRecord, PipeFlags, 20);

// The board's pipe block: count, 20 descriptions of 100 characters, the
// 1024-byte copy and 24 zero bytes.
LAYOUT(BoardPipeBlock, descriptions, 4);
// 4 + 20 × 100 = 2004, 2004 + 1024 = 3028, and 3028 + 24 = 3052.
LAYOUT(BoardPipeBlock, pipeInfo, 2004);
LAYOUT(BoardPipeBlock, reserved, 3028);
static_assert(sizeof(BoardPipeBlock) == 3052);
