// Spells out one driver call in the I/O dump.
#include <cstring>

#include "Driver/ControlCodes.h"
#include "Diagnostics/IoDump.h"

namespace {

// Pairs a control code with the text the dump writes for it. The newline is included so the text
// goes out in one write.
struct CodeName {
  DWORD code;
  const char* line;
};

// The EZ-USB driver's names, also of codes the library never sends.
constexpr CodeName kCodeNames[] = {
    {IOCTL_Ezusb_GET_PIPE_INFO, "IOCTL_Ezusb_GET_PIPE_INFO\n"},
    {IOCTL_Ezusb_GET_DEVICE_DESCRIPTOR, "IOCTL_Ezusb_GET_DEVICE_DESCRIPTOR\n"},
    {IOCTL_Ezusb_GET_CONFIGURATION_DESCRIPTOR, "IOCTL_Ezusb_GET_CONFIGURATION_DESCRIPTOR\n"},
    {IOCTL_Ezusb_VENDOR_REQUEST, "IOCTL_Ezusb_VENDOR_REQUEST\n"},
    {IOCTL_Ezusb_RESET, "IOCTL_Ezusb_RESET\n"},
    {IOCTL_Ezusb_RESETPIPE, "IOCTL_Ezusb_RESETPIPE\n"},
    {IOCTL_Ezusb_ABORTPIPE, "IOCTL_Ezusb_ABORTPIPE\n"},
    {IOCTL_Ezusb_SETINTERFACE, "IOCTL_Ezusb_SETINTERFACE\n"},
    {IOCTL_EZUSB_BULK_READ, "IOCTL_EZUSB_BULK_READ\n"},
    {IOCTL_EZUSB_BULK_WRITE, "IOCTL_EZUSB_BULK_WRITE\n"},
    {IOCTL_EZUSB_GET_CURRENT_FRAME_NUMBER, "IOCTL_EZUSB_GET_CURRENT_FRAME_NUMBER\n"},
    {IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, "IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST\n"},
    {IOCTL_EZUSB_GET_LAST_ERROR, "IOCTL_EZUSB_GET_LAST_ERROR\n"},
    {IOCTL_EZUSB_ISO_READ, "IOCTL_EZUSB_ISO_READ\n"},
    {IOCTL_EZUSB_ISO_WRITE, "IOCTL_EZUSB_ISO_WRITE\n"},
    {IOCTL_EZUSB_ANCHOR_DOWNLOAD, "IOCTL_EZUSB_ANCHOR_DOWNLOAD\n"},
};

// Little-endian reads from a caller's buffer.
unsigned Byte(const void* p, size_t at) { return static_cast<const uint8_t*>(p)[at]; }
// Bytes are combined low first, so 0x34 then 0x12 gives 0x1234; the buffer must hold at + 2 bytes.
unsigned Word16(const void* p, size_t at) { return Byte(p, at) | Byte(p, at + 1) << 8; }
unsigned Word32(const void* p, size_t at) { return Word16(p, at) | Word16(p, at + 2) << 16; }

// Keeps only the low 32 bits of an address for the %08X fields; on a 64-bit build the upper half
// is dropped.
unsigned Low32(const void* address) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)); }

// The returned size is always printed, but the records only when the buffer reaches
// kPipeRecordsOffset. At most sizeof info bytes are copied into a zeroed local, so fields past the
// caller's bytes read as zero and are read aligned.
void PipeInfoDetails(int board, const void* out, unsigned outSize, unsigned bytesReturned) {
  iodump::Printf(board, "Interface Size %d\n", static_cast<int>(bytesReturned));
  if (out == nullptr || outSize < kPipeRecordsOffset) return;
  PipeInformation info = {};
  std::memcpy(&info, out, outSize < sizeof info ? outSize : sizeof info);
  // Only records that lie wholly inside the caller's buffer are read.
  unsigned fit = static_cast<unsigned>((outSize - kPipeRecordsOffset) / sizeof(PipeRecord));
  // The count is also held to kPipeRecordsMax; a buffer with room for two and a half records gives
  // fit = 2.
  if (fit > kPipeRecordsMax) fit = kPipeRecordsMax;
  // The driver's NumberOfPipes is trusted only up to fit, so a large count cannot step past what
  // was copied.
  const unsigned count = info.NumberOfPipes < fit ? info.NumberOfPipes : fit;
  for (unsigned p = 0; p < count; ++p) {
    const PipeRecord& pipe = info.Pipes[p];
    const char* type = PipeTypeName(pipe.PipeType);
    // Bits 0-3 give the endpoint number and bit 7 the direction, so 0x82 prints endpoint 2 IN and
    // 0x01 endpoint 1 OUT.
    iodump::Printf(board, "Pipe: %2d   Type: %s Endpoint: %2d %s  MaxPktSize: 0x%x\n", static_cast<int>(p), type,
                   pipe.EndpointAddress & 0x0F, (pipe.EndpointAddress & 0x80) != 0 ? "IN " : "OUT",
                   static_cast<unsigned>(pipe.MaximumPacketSize));
    iodump::Printf(board, "Interval            : %d\n", static_cast<int>(pipe.Interval));
    iodump::Printf(board, "PipeHandle          : %08X\n", static_cast<unsigned>(pipe.PipeHandle));
    iodump::Printf(board, "MaximumTransferSize : %d\n", static_cast<int>(pipe.MaximumTransferSize));
  }
}

}  // namespace

// Writes a header naming the code, or its hex value when the table lacks it, then decodes the
// fields of the few codes it handles; other codes stop after the header. Input fields are read
// only within inSize, and pipe records only when succeeded is 1.
extern "C" void T61R205_DumpIoCtrl(int board, unsigned int controlCode, const void* inBuffer, unsigned int inSize,
                                   void* outBuffer, unsigned int outSize, unsigned int bytesReturned, int succeeded) {
  iodump::Write(board, "\n\t\t\tDeviceIoControl ");
  const char* name = nullptr;
  for (const CodeName& known : kCodeNames)
    if (known.code == controlCode) name = known.line;
  if (name != nullptr) {
    iodump::Write(board, name);
  } else {
    iodump::Printf(board, "dwCtrl(%08X)\n", controlCode);
  }

  // The input fields are decoded only when the caller's input reaches them.
  const auto inputHolds = [&](unsigned bytes) { return inBuffer != nullptr && inSize >= bytes; };
  switch (controlCode) {
    case IOCTL_Ezusb_GET_PIPE_INFO:
      // Only the value 1 counts as success here; any other non-zero succeeded skips the records.
      if (succeeded == 1) PipeInfoDetails(board, outBuffer, outSize, bytesReturned);
      break;
    case IOCTL_Ezusb_VENDOR_REQUEST:
      // The ten bytes hold a request byte at 0, 16-bit words at 2, 4 and 6, then direction and
      // data bytes at 8 and 9; byte 1 is not shown.
      if (!inputHolds(10)) break;
      iodump::Printf(board, "bRequest  : %X\n", Byte(inBuffer, 0));
      iodump::Printf(board, "wValue    : %X\n", Word16(inBuffer, 2));
      iodump::Printf(board, "wIndex    : %X\n", Word16(inBuffer, 4));
      iodump::Printf(board, "wLength   : %X\n", Word16(inBuffer, 6));
      iodump::Printf(board, "direction : %X\n", Byte(inBuffer, 8));
      iodump::Printf(board, "bData     : %X\n", Byte(inBuffer, 9));
      break;
    case IOCTL_Ezusb_RESETPIPE:
      if (!inputHolds(4)) break;
      iodump::Printf(board, "PipeNum : %d\n", static_cast<int>(Word32(inBuffer, 0)));
      break;
    case IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST: {
      // The block is copied whole into a local so its fields are read aligned, and only when
      // inSize covers all of it.
      if (!inputHolds(sizeof(VendorRequestBlock))) break;
      VendorRequestBlock block;
      std::memcpy(&block, inBuffer, sizeof block);
      iodump::Printf(board, "direction               : %d %s\n", block.direction, block.direction == 1 ? "IN" : "OUT");
      iodump::Printf(board, "requestType             : %X\n", block.requestType);
      iodump::Printf(board, "recepient               : %X\n", block.recepient);
      iodump::Printf(board, "requestTypeReservedBits : %X\n", block.requestTypeReservedBits);
      iodump::Printf(board, "request                 : 0x%02X\n", block.request);
      iodump::Printf(board, "value                   : 0x%04X\n", block.value);
      iodump::Printf(board, "index                   : 0x%04X\n", block.index);
      // The buffer and size shown are the call's output buffer, not part of the input block.
      iodump::Printf(board, "buffer                  : 0x%08X\n", Low32(outBuffer));
      iodump::Printf(board, "bufferSize              : %d\n", static_cast<int>(outSize));
      break;
    }
    case IOCTL_EZUSB_ANCHOR_DOWNLOAD:
      // Only the 2-byte offset comes from the input. The data is the output buffer, hex-dumped at
      // detail level 4 or more.
      if (!inputHolds(2)) break;
      iodump::Printf(board, "Offset  : 0x%x\n", Word16(inBuffer, 0));
      iodump::Printf(board, "pData2  : 0x%08X\n", Low32(outBuffer));
      iodump::Printf(board, "dwSize2 : %d\n", static_cast<int>(outSize));
      if (iodump::DetailOn()) T61R205_IoDumpBuffer(board, static_cast<const unsigned char*>(outBuffer), outSize);
      break;
    default:
      break;
  }
}
