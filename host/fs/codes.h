// Numbers of the file-server protocol as the host speaks it: function and reply IDs, code
// points, option words and the host's return codes.
#pragma once

#include <cstdint>

namespace hvxhost::fs {

constexpr std::uint16_t kFileServerId = 0xE002;
constexpr std::uint32_t kHeaderLength = 20;
constexpr std::uint16_t kNoReply = 0x0101;

namespace fid {
constexpr std::uint16_t CopyFile = 0x0001;
constexpr std::uint16_t OpenFile = 0x0002;
constexpr std::uint16_t ReadFile = 0x0003;
constexpr std::uint16_t WriteFile = 0x0004;
constexpr std::uint16_t ChangeFileSize = 0x0005;
constexpr std::uint16_t CommitFile = 0x0006;
constexpr std::uint16_t LockBytes = 0x0007;
constexpr std::uint16_t UnlockBytes = 0x0008;
constexpr std::uint16_t CloseFile = 0x0009;
constexpr std::uint16_t ListFileAttributes = 0x000A;
constexpr std::uint16_t ChangeFileAttributes = 0x000B;
constexpr std::uint16_t DeleteFile = 0x000C;
constexpr std::uint16_t CreateDirectory = 0x000D;
constexpr std::uint16_t DeleteDirectory = 0x000E;
constexpr std::uint16_t MoveFile = 0x000F;
constexpr std::uint16_t CreateWDH = 0x0012;
constexpr std::uint16_t DeleteWDH = 0x0014;
constexpr std::uint16_t QuerySpace = 0x0015;
constexpr std::uint16_t Exsat = 0x0016;
constexpr std::uint16_t Noop = 0x0019;
constexpr std::uint16_t IOCTL = 0x002A;
}  // namespace fid

namespace rid {
constexpr std::uint16_t Generic = 0x8001;
constexpr std::uint16_t Open = 0x8002;
constexpr std::uint16_t Read = 0x8003;
constexpr std::uint16_t Close = 0x8004;
constexpr std::uint16_t List = 0x8005;
constexpr std::uint16_t WDHandle = 0x8006;
constexpr std::uint16_t QuerySpace = 0x8007;
constexpr std::uint16_t Exsat = 0x8009;
constexpr std::uint16_t Lock = 0x800A;
constexpr std::uint16_t Write = 0x800B;
constexpr std::uint16_t IOCTL = 0x8015;
}  // namespace rid

namespace cp {
constexpr std::uint16_t DirectoryName = 0x0001;
constexpr std::uint16_t FileName = 0x0002;
constexpr std::uint16_t SourceName = 0x0003;
constexpr std::uint16_t TargetName = 0x0004;
constexpr std::uint16_t LockRange = 0x0006;
constexpr std::uint16_t ResumeName = 0x0007;
constexpr std::uint16_t EANames = 0x0008;
constexpr std::uint16_t EAs = 0x0009;
constexpr std::uint16_t CcsidList = 0x000A;
constexpr std::uint16_t ResumeIndex = 0x000E;
constexpr std::uint16_t WriteData = 0x0020;
}  // namespace cp

// Return codes of the host's replies (all within 1 to 34, which the client passes through).
namespace rc {
constexpr std::uint16_t Ok = 0;
constexpr std::uint16_t FileNotFound = 2;
constexpr std::uint16_t PathNotFound = 3;
constexpr std::uint16_t Exists = 4;
constexpr std::uint16_t AccessDenied = 5;
constexpr std::uint16_t InvalidHandle = 6;
constexpr std::uint16_t InvalidName = 7;
constexpr std::uint16_t DiskFull = 11;
constexpr std::uint16_t NoMoreFiles = 18;
constexpr std::uint16_t EndOfFile = 22;
constexpr std::uint16_t BadRequest = 24;      // malformed datastream or a field out of range
constexpr std::uint16_t NotSupported = 31;    // unknown function or control code
constexpr std::uint16_t GeneralFailure = 31;  // the host could not carry the request out
constexpr std::uint16_t SharingViolation = 32;
constexpr std::uint16_t LockViolation = 33;
}  // namespace rc

// OpenFile open modes.
namespace openmode {
constexpr std::uint16_t OpenOrCreate = 1;
constexpr std::uint16_t ReplaceOrCreate = 2;
constexpr std::uint16_t CreateNew = 4;
constexpr std::uint16_t OpenExisting = 8;
constexpr std::uint16_t ReplaceExisting = 16;
}  // namespace openmode

namespace action {
constexpr std::uint16_t Opened = 1;
constexpr std::uint16_t Replaced = 2;
constexpr std::uint16_t Created = 4;
}  // namespace action

namespace attr {
constexpr std::uint32_t ReadOnly = 0x01;
constexpr std::uint32_t Hidden = 0x02;
constexpr std::uint32_t System = 0x04;
constexpr std::uint32_t Directory = 0x10;
constexpr std::uint32_t Archive = 0x20;
constexpr std::uint32_t Settable = ReadOnly | Hidden | System | Archive;
}  // namespace attr

// Flags words of WriteFile / ChangeFileSize and of CloseFile.
constexpr std::uint16_t kWriteThrough = 0x0001;
constexpr std::uint16_t kReplyRequested = 0x0002;
constexpr std::uint16_t kCloseFlush = 0x0001;
constexpr std::uint16_t kCloseReturnVersion = 0x0008;
constexpr std::uint16_t kCloseSetReadOnly = 0x0010;

// The entry-type word of a list entry.
constexpr std::uint16_t kEntryFile = 1;
constexpr std::uint16_t kEntryDirectory = 2;

constexpr std::uint16_t kCcsidUnicode = 13488;
constexpr std::uint16_t kCcsidHostUnicode = 61952;
constexpr std::uint16_t kCloseParameter = 100;

}  // namespace hvxhost::fs
