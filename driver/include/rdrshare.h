// What the redirector driver shares with its service and its network providers: the device
// names, the service slots, the control codes, the 88-byte request header and the register,
// unregister and connection records (byte offsets, little-endian, u32 addresses and handles),
// and the attribute-only rule of an open.
#pragma once

#include <cstdint>

namespace hvx::rdr {

// The device and the link the service and the providers open ("\\.\hvxsfrdr").
inline constexpr const char16_t* kDeviceName = u"\\Device\\hvxsfrdr";
inline constexpr const char16_t* kDosLinkName = u"\\DosDevices\\hvxsfrdr";

// Service slots.
inline constexpr std::uint32_t SERVICE_SLOT_DEVICE_FIRST = 0;  // 0-8: \LPT1: to \LPT9:
inline constexpr std::uint32_t SERVICE_SLOT_FALLBACK = 9;
inline constexpr std::uint32_t SERVICE_SLOT_DEVICE_CONNECT = 10;
inline constexpr std::uint32_t SERVICE_SLOT_MAIN = 11;
inline constexpr std::uint32_t kSlotCount = 12;
inline constexpr std::uint32_t kPortSlotCount = 9;
// A slot handle is the slot number in the upper half; the lower half is not looked at.
inline constexpr std::uint32_t slotHandle(std::uint32_t slot) { return slot << 16; }
inline constexpr std::uint32_t kMaxSlotHandle = 0xBFFFF;

// Device controls (device type 0x14).
inline constexpr std::uint32_t IOCTL_RDR_REGISTER_SLOT = 0x142004;
inline constexpr std::uint32_t IOCTL_RDR_UNREGISTER_SLOT = 0x142008;
inline constexpr std::uint32_t IOCTL_RDR_EXCHANGE = 0x14200F;
inline constexpr std::uint32_t IOCTL_RDR_STOP_SERVICE = 0x142010;
inline constexpr std::uint32_t IOCTL_RDR_HOST_IOCTL = 0x142014;
inline constexpr std::uint32_t IOCTL_RDR_CHECK_DRIVE_IN_USE = 0x142018;
inline constexpr std::uint32_t IOCTL_RDR_RELOAD_EXTENSIONS = 0x14201C;
inline constexpr std::uint32_t IOCTL_RDR_NO_OPERATION = 0x142020;
inline constexpr std::uint32_t IOCTL_RDR_GET_LOGON_CREDENTIALS = 0x142024;
inline constexpr std::uint32_t IOCTL_RDR_QUERY_PATH = 0x14018F;

// File-system controls of the providers (device type 0x14, read access, buffered).
inline constexpr std::uint32_t FSCTL_RDR_GET_CONNECTION = 0x146000;
inline constexpr std::uint32_t FSCTL_RDR_ADD_CONNECTION = 0x146004;
inline constexpr std::uint32_t FSCTL_RDR_DELETE_CONNECTION = 0x146008;
inline constexpr std::uint32_t FSCTL_RDR_ADD_USER_SID = 0x14600C;
inline constexpr std::uint32_t FSCTL_RDR_REMOVE_USER_SID = 0x146010;
inline constexpr std::uint32_t FSCTL_RDR_DEREGISTER_UNC_PROVIDER = 0x146014;
inline constexpr std::uint32_t FSCTL_RDR_GET_SLOT_BITMAP = 0x146018;
inline constexpr std::uint32_t FSCTL_RDR_SET_LOGON_CREDENTIALS = 0x14601C;

// The request header at the start of the service's header buffer.
namespace header {
inline constexpr std::uint32_t SlotHandle = 0;
inline constexpr std::uint32_t Irp = 4;
inline constexpr std::uint32_t HostHandle = 8;
inline constexpr std::uint32_t Sequence = 12;
inline constexpr std::uint32_t Status = 16;
inline constexpr std::uint32_t Information = 20;
inline constexpr std::uint32_t DataAddress = 24;
inline constexpr std::uint32_t MajorFunction = 28;
inline constexpr std::uint32_t MinorFunction = 29;
inline constexpr std::uint32_t Flags = 30;
inline constexpr std::uint32_t Control = 31;
inline constexpr std::uint32_t Parameters = 32;
inline constexpr std::uint32_t ParametersLength = 48;
inline constexpr std::uint32_t VariableLength = 80;
inline constexpr std::uint32_t VariableAddress = 84;
inline constexpr std::uint32_t Length = 88;  // variable data follows here

// DEVICE_CONTROL parameters.
inline constexpr std::uint32_t DcOutputLength = 32;
inline constexpr std::uint32_t DcInputLength = 36;
inline constexpr std::uint32_t DcControlCode = 40;
inline constexpr std::uint32_t DcSidLength = 44;
inline constexpr std::uint32_t DcSidAddress = 48;

static_assert(Irp == SlotHandle + 4 && HostHandle == Irp + 4 && Sequence == HostHandle + 4);
static_assert(Status == Sequence + 4 && Information == Status + 4 && DataAddress == Information + 4);
static_assert(MajorFunction == DataAddress + 4 && MinorFunction == 29 && Flags == 30 && Control == 31);
static_assert(Parameters == Control + 1 && Parameters + ParametersLength == VariableLength);
static_assert(VariableAddress == VariableLength + 4 && Length == VariableAddress + 4 && Length == 88);
static_assert(DcSidAddress + 4 <= VariableLength);
}  // namespace header

// The major functions as the header carries them.
inline constexpr std::uint8_t kMajorCreate = 0;
inline constexpr std::uint8_t kMajorClose = 2;
inline constexpr std::uint8_t kMajorRead = 3;
inline constexpr std::uint8_t kMajorWrite = 4;
inline constexpr std::uint8_t kMajorQueryInformation = 5;
inline constexpr std::uint8_t kMajorSetInformation = 6;
inline constexpr std::uint8_t kMajorFlush = 9;
inline constexpr std::uint8_t kMajorQueryVolume = 10;
inline constexpr std::uint8_t kMajorDirectoryControl = 12;
inline constexpr std::uint8_t kMajorDeviceControl = 14;
inline constexpr std::uint8_t kMajorCleanup = 18;

// IOCTL_RDR_REGISTER_SLOT input (exactly 24 bytes) and reply (8 bytes).
namespace registerRequest {
inline constexpr std::uint32_t Version = 0;
inline constexpr std::uint32_t Slot = 4;
inline constexpr std::uint32_t DataBuffer = 8;
inline constexpr std::uint32_t DataLength = 12;
inline constexpr std::uint32_t HeaderBuffer = 16;
inline constexpr std::uint32_t HeaderLength = 20;
inline constexpr std::uint32_t Length = 24;
static_assert(Slot == Version + 4 && DataBuffer == Slot + 4 && DataLength == DataBuffer + 4);
static_assert(HeaderBuffer == DataLength + 4 && HeaderLength == HeaderBuffer + 4 && Length == HeaderLength + 4);
}  // namespace registerRequest
namespace registerReply {
inline constexpr std::uint32_t Version = 0;
inline constexpr std::uint32_t SlotHandle = 4;
inline constexpr std::uint32_t Length = 8;
static_assert(SlotHandle == Version + 4 && Length == SlotHandle + 4);
}  // namespace registerReply
inline constexpr std::uint32_t kRegisterVersion = 1;
inline constexpr std::uint32_t kRegisterFailed = 0xFFFFFFFF;
// The smallest buffers a registration is taken with.
inline constexpr std::uint32_t kMinHeaderLength = header::Length;
inline constexpr std::uint32_t kMinDataLength = 64;

// IOCTL_RDR_UNREGISTER_SLOT input (4 bytes, the slot handle) and reply (exactly 20 bytes).
namespace unregisterReply {
inline constexpr std::uint32_t Slot = 0;
inline constexpr std::uint32_t DataBuffer = 4;
inline constexpr std::uint32_t DataLength = 8;
inline constexpr std::uint32_t HeaderBuffer = 12;
inline constexpr std::uint32_t HeaderLength = 16;
inline constexpr std::uint32_t Length = 20;
static_assert(DataBuffer == Slot + 4 && DataLength == DataBuffer + 4 && HeaderBuffer == DataLength + 4);
static_assert(HeaderLength == HeaderBuffer + 4 && Length == HeaderLength + 4);
}  // namespace unregisterReply

// FSCTL_RDR_GET_CONNECTION input and output (the provider passes 540 bytes).
namespace connectionQuery {
inline constexpr std::uint32_t Version = 0;
inline constexpr std::uint32_t Kind = 4;
inline constexpr std::uint32_t Number = 8;
inline constexpr std::uint32_t NameLength = 12;
inline constexpr std::uint32_t Name = 16;
inline constexpr std::uint32_t MinLength = 20;
static_assert(Kind == Version + 4 && Number == Kind + 4 && NameLength == Number + 4 && Name == NameLength + 4);
static_assert(MinLength == Name + 4);
}  // namespace connectionQuery
inline constexpr std::uint32_t kConnectionDrive = 0;
inline constexpr std::uint32_t kConnectionPort = 1;

// FSCTL_RDR_DELETE_CONNECTION input (12 bytes).
namespace connectionDelete {
inline constexpr std::uint32_t Kind = 0;
inline constexpr std::uint32_t Number = 4;
inline constexpr std::uint32_t Force = 8;
inline constexpr std::uint32_t Length = 12;
static_assert(Number == Kind + 4 && Force == Number + 4 && Length == Force + 4);
}  // namespace connectionDelete

// The longest ConnectionPath an add takes (bytes; the name must fit a counted string).
inline constexpr std::uint32_t kMaxConnectionPath = 0xFFFE;

// FSCTL_RDR_SET_LOGON_CREDENTIALS input: two fields of a u16 length and 10 bytes of text.
inline constexpr std::uint32_t kLogonCredentialLength = 24;

// QUERY_PATH_REQUEST as the service finds it in its data buffer.
namespace queryPathRequest {
inline constexpr std::uint32_t PathNameLength = 0;
inline constexpr std::uint32_t SecurityContext = 4;
inline constexpr std::uint32_t FilePathName = 8;
static_assert(SecurityContext == PathNameLength + 4 && FilePathName == SecurityContext + 4);
}  // namespace queryPathRequest

// An open that only reads attributes: the service answers it with the basic and standard
// information records and gives it no handle. SYNCHRONIZE is not looked at.
inline constexpr std::uint32_t kAccessSynchronize = 0x100000;
inline constexpr std::uint32_t kAccessReadAttributes = 0x80;
inline constexpr bool isAttributeOnlyOpen(std::uint32_t desiredAccess) {
  std::uint32_t masked = desiredAccess & ~kAccessSynchronize;
  return masked == 0 || masked == kAccessReadAttributes;
}

// A FILE_OPEN the driver may answer without the service asks for nothing beyond DELETE,
// SYNCHRONIZE, READ_ATTRIBUTES and READ_CONTROL; one that also asks for data goes to the service.
inline constexpr std::uint32_t kLocalOpenAccess = 0x10000 | kAccessSynchronize | kAccessReadAttributes | 0x20000;
inline constexpr bool isLocalOpenAccess(std::uint32_t desiredAccess) {
  return (desiredAccess & ~kLocalOpenAccess) == 0;
}

// READ, WRITE and LOCK_CONTROL as the header carries them.
inline constexpr std::uint8_t kMajorLockControl = 17;
// READ and WRITE parameters.
namespace transfer {
inline constexpr std::uint32_t Length = 32;      // u32 bytes of this piece
inline constexpr std::uint32_t Key = 36;         // u32
inline constexpr std::uint32_t ByteOffset = 40;  // u64 offset of this piece
}  // namespace transfer
// LOCK_CONTROL parameters.
namespace lock {
inline constexpr std::uint32_t Length = 32;      // u64, 0 when the request carries none
inline constexpr std::uint32_t Key = 40;         // u32
inline constexpr std::uint32_t ByteOffset = 48;  // u64
}  // namespace lock

}  // namespace hvx::rdr
