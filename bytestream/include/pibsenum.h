// Enumerations of the values that request and reply fields of the host file server carry.
#pragma once

#include <cstdint>

enum BSOpenMode : std::uint32_t {
  BSOpenOrCreate = 1,     // open, create when missing
  BSReplaceOrCreate = 2,  // replace, create when missing
  BSCreateNew = 4,        // create, fail when it exists
  BSOpenExisting = 8,     // open, fail when missing
  BSReplaceExisting = 16  // replace, fail when missing
};

enum BSAccessMode : std::uint32_t { BSAccessRead = 1, BSAccessWrite = 2, BSAccessReadWrite = 3, BSAccessExecute = 4 };

enum BSShareMode : std::uint32_t {
  BSShareDenyNone = 0,
  BSShareDenyRead = 1,
  BSShareDenyWrite = 2,
  BSShareDenyReadWrite = 3
};

enum BSOpenAction : std::uint32_t { BSActionOpened = 1, BSActionReplaced = 2, BSActionCreated = 4 };

// Only changeMask AND 3 travels on the wire.
enum BSChangeMask : std::uint32_t { BSChangeFixedAttributes = 2, BSChangeModifyTime = 4 };

enum BSFixedAttribute : std::uint32_t {
  BSFixedReadOnly = 0x01,
  BSFixedHidden = 0x02,
  BSFixedSystem = 0x04,
  BSFixedDirectory = 0x10,
  BSFixedArchive = 0x20
};

// Request reply word (t+0).
enum BSReplyWord : std::uint16_t { BSNoReply = 0x0101 };

// WriteFile and ChangeFileSize flags word.
enum BSWriteFlag : std::uint16_t { BSWriteThrough = 0x0001, BSReplyRequested = 0x0002 };

// CloseFile flags word; the low bits come from closeFlags.
enum BSCloseFlag : std::uint16_t {
  BSCloseAlways = 0x0002,
  BSCloseOption04 = 0x0004,
  BSCloseReturnVersion = 0x0008,
  BSCloseSetReadOnly = 0x0010
};

enum BSLockType : std::uint16_t { BSLockShared = 0, BSLockExclusive = 1 };

enum BSMoveOption : std::uint16_t { BSMoveFailIfExists = 0, BSMoveReplaceExisting = 1 };

enum BSAccessPattern : std::uint32_t {
  BSPatternNone = 0,
  BSPatternWholeFile = 1,
  BSPatternLargeRequests = 2,
  BSPatternSmallRequests = 4
};

// Request function IDs: header bytes 18-19 of every request.
enum BSRequestID : std::uint16_t {
  BSRequestCopyFile = 0x0001,
  BSRequestOpenFile = 0x0002,
  BSRequestReadFile = 0x0003,
  BSRequestWriteFile = 0x0004,
  BSRequestChangeFileSize = 0x0005,
  BSRequestCommitFile = 0x0006,
  BSRequestLockBytes = 0x0007,
  BSRequestUnlockBytes = 0x0008,
  BSRequestCloseFile = 0x0009,
  BSRequestListFileAttributes = 0x000A,
  BSRequestChangeFileAttributes = 0x000B,
  BSRequestDeleteFile = 0x000C,
  BSRequestCreateDirectory = 0x000D,
  BSRequestDeleteDirectory = 0x000E,
  BSRequestMoveFile = 0x000F,
  BSRequestCreateWDH = 0x0012,
  BSRequestDeleteWDH = 0x0014,
  BSRequestQuerySpace = 0x0015,
  BSRequestExsat = 0x0016,
  BSRequestNoop = 0x0019,
  BSRequestIOCTL = 0x002A
};

// Code points of the length/code-point items.
enum BSCodePoint : std::uint16_t {
  BSCPDirectoryName = 0x0001,
  BSCPFileName = 0x0002,
  BSCPSourceName = 0x0003,
  BSCPTargetName = 0x0004,
  BSCPLockRange = 0x0006,
  BSCPResumeName = 0x0007,
  BSCPEANames = 0x0008,
  BSCPEAs = 0x0009,
  BSCPCCSIDList = 0x000A,
  BSCPListText = 0x000B,
  BSCPTwoValues = 0x000C,
  BSCPResumeIndex = 0x000E,
  BSCPWriteData = 0x0020
};
