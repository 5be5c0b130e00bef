// The data, information and locks of opens on connected drives, each call one IFS request:
// read (30), write (34), flush (4), lock (36), the file's attributes and size (8, 2), the end
// of file (34 with length 0), deletion (6, 31) and rename (23).
#include <hvxbyteorder.h>

#include <cstring>
#include <string>
#include <vector>

#include "hvxvxd.h"
#include "ifsreq.h"
#include "vxdcontext.h"
#include "vxdfiles.h"
#include "vxdirp.h"
#include "vxdqueue.h"

namespace hvx::vxd {
namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

constexpr std::uint16_t kSeek = 2;
constexpr std::uint16_t kCommit = 4;
constexpr std::uint16_t kDelete = 6;
constexpr std::uint16_t kFileAttributes = 8;
constexpr std::uint16_t kRename = 23;
constexpr std::uint16_t kRead = 30;
constexpr std::uint16_t kRemoveDirectory = 31;
constexpr std::uint16_t kWrite = 34;
constexpr std::uint16_t kLock = 36;
constexpr std::uint8_t kSeekFromEnd = 2;
constexpr std::uint8_t kSizeOf = 2;
constexpr std::uint8_t kUnlock = 1;
constexpr std::uint32_t kDirectory = 0x10;
constexpr ULONG kMaxPiece = 0x10000;

VxdFileContext* contextOf(PIO_STACK_LOCATION stack) {
  return static_cast<VxdFileContext*>(stack->FileObject->FsContext);
}

VxdRequest fileRequest(std::uint16_t code, const VxdFileContext& c) {
  VxdRequest r = requestOf(code, c);
  putLe32(r.record, ifsRequest::FileHandle, c.fileId);
  return r;
}

void advance(PFILE_OBJECT file, std::uint64_t end) {
  if (file->Flags & FO_SYNCHRONOUS_IO) file->CurrentByteOffset.QuadPart = static_cast<LONGLONG>(end);
}

// The current size: the service's end of file of an open file (a seek from the end), else by name.
std::uint16_t sizeOf(VxdFileContext& c, std::uint32_t* size) {
  if (c.kind == VxdOpenKind::FILE) {
    VxdRequest r = fileRequest(kSeek, c);
    r.record[ifsRequest::Flags] = kSeekFromEnd;
    vxdSubmit(r);
    if (r.answer == 0) *size = c.size = getLe32(r.record, ifsRequest::Position);
    return r.answer;
  }
  VxdRequest r = requestOf(kFileAttributes, c);
  r.record[ifsRequest::Flags] = kSizeOf;
  if (!withPath(r, c)) return 3;
  vxdSubmit(r);
  if (r.answer == 0) *size = getLe32(r.record, ifsRequest::Position);
  return r.answer;
}

// "\??\X:\a\b" of a rename target as the drive and its elements.
bool targetElements(const std::u16string& target, char* drive, std::vector<std::u16string>* elements) {
  std::u16string_view prefix = u"\\??";
  if (target.compare(0, prefix.size(), prefix) != 0) return false;
  std::u16string rest = target.substr(prefix.size());
  if (rest.size() >= 2 && rest[1] >= u'a' && rest[1] <= u'z') rest[1] = static_cast<char16_t>(rest[1] - 32);
  return splitDrivePath(rest, drive, elements) && !elements->empty();
}

NTSTATUS rename(PIRP irp, VxdFileContext& c, const std::uint8_t* info, ULONG length) {
  if (length < 12) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  std::uint32_t bytes = getLe32(info, 8);
  if (bytes % 2 != 0 || bytes > length - 12) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  std::u16string target;
  for (std::uint32_t i = 0; i < bytes; i += 2) target.push_back(hvx::byteorder::getLe16(info, 12 + i));
  char drive = 0;
  std::vector<std::u16string> elements;
  if (!targetElements(target, &drive, &elements)) return vxdComplete(irp, STATUS_OBJECT_NAME_INVALID, 0);
  if (drive != c.drive) return vxdComplete(irp, STATUS_NOT_SAME_DEVICE, 0);
  VxdRequest r = requestOf(kRename, c);
  if (!withPath(r, c)) return vxdComplete(irp, STATUS_OBJECT_NAME_INVALID, 0);
  r.secondPath = buildParsedPath(elements);
  if (r.secondPath.empty()) return vxdComplete(irp, STATUS_OBJECT_NAME_INVALID, 0);
  vxdSubmit(r);
  if (r.answer == 0) c.elements = elements;
  return vxdComplete(irp, r.answer == 80 || r.answer == 183 ? STATUS_OBJECT_NAME_COLLISION : statusOfDos(r.answer), 0);
}

}  // namespace

// A transfer goes to the service in pieces of at most 64 KB, one request each.
NTSTATUS vxdFileRead(PIRP irp, PIO_STACK_LOCATION stack) {
  VxdFileContext* c = contextOf(stack);
  if (c == nullptr || c->kind != VxdOpenKind::FILE) return vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  ULONG length = stack->Parameters.Read.Length;
  auto* out = static_cast<std::uint8_t*>(irp->UserBuffer);
  std::uint64_t offset = static_cast<std::uint64_t>(stack->Parameters.Read.ByteOffset.QuadPart);
  if ((out == nullptr && length != 0) || offset + length > 0xFFFFFFFFull) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  ULONG total = 0;
  while (total < length) {
    ULONG piece = length - total < kMaxPiece ? length - total : kMaxPiece;
    VxdRequest r = fileRequest(kRead, *c);
    putLe32(r.record, ifsRequest::Count, piece);
    putLe32(r.record, ifsRequest::Position, static_cast<std::uint32_t>(offset + total));
    r.callerBuffer.assign(piece, 0);
    vxdSubmit(r);
    if (r.answer != 0) {
      if (total != 0) break;
      return vxdComplete(irp, statusOfDos(r.answer), 0);
    }
    ULONG bytes = getLe32(r.record, ifsRequest::Count);
    if (bytes > piece) bytes = piece;
    std::memcpy(out + total, r.callerBuffer.data(), bytes);
    total += bytes;
    if (bytes < piece) break;
  }
  if (total == 0 && length != 0) return vxdComplete(irp, STATUS_END_OF_FILE, 0);
  advance(stack->FileObject, offset + total);
  return vxdComplete(irp, STATUS_SUCCESS, total);
}

NTSTATUS vxdFileWrite(PIRP irp, PIO_STACK_LOCATION stack) {
  VxdFileContext* c = contextOf(stack);
  if (c == nullptr || c->kind != VxdOpenKind::FILE) return vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  ULONG length = stack->Parameters.Write.Length;
  auto* in = static_cast<const std::uint8_t*>(irp->UserBuffer);
  std::uint64_t offset = static_cast<std::uint64_t>(stack->Parameters.Write.ByteOffset.QuadPart);
  if ((in == nullptr && length != 0) || offset + length > 0xFFFFFFFFull) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  // A write of nothing changes nothing (the service's write of length 0 sets the size).
  ULONG total = 0;
  while (total < length) {
    ULONG piece = length - total < kMaxPiece ? length - total : kMaxPiece;
    VxdRequest r = fileRequest(kWrite, *c);
    putLe32(r.record, ifsRequest::Count, piece);
    putLe32(r.record, ifsRequest::Position, static_cast<std::uint32_t>(offset + total));
    r.callerBuffer.assign(in + total, in + total + piece);
    vxdSubmit(r);
    if (r.answer != 0) {
      advance(stack->FileObject, offset + total);
      return vxdComplete(irp, statusOfDos(r.answer), total);
    }
    total += piece;
  }
  advance(stack->FileObject, offset + total);
  return vxdComplete(irp, STATUS_SUCCESS, total);
}

NTSTATUS vxdFileFlush(PIRP irp, PIO_STACK_LOCATION stack) {
  VxdFileContext* c = contextOf(stack);
  if (c == nullptr || c->kind != VxdOpenKind::FILE) return vxdComplete(irp, STATUS_SUCCESS, 0);
  VxdRequest r = fileRequest(kCommit, *c);
  vxdSubmit(r);
  return vxdComplete(irp, statusOfDos(r.answer), 0);
}

NTSTATUS vxdFileLock(PIRP irp, PIO_STACK_LOCATION stack) {
  VxdFileContext* c = contextOf(stack);
  if (c == nullptr || c->kind != VxdOpenKind::FILE || stack->Parameters.LockControl.Length == nullptr) {
    return vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
  std::uint64_t offset = static_cast<std::uint64_t>(stack->Parameters.LockControl.ByteOffset.QuadPart);
  std::uint64_t length = static_cast<std::uint64_t>(stack->Parameters.LockControl.Length->QuadPart);
  if (offset > 0xFFFFFFFFull || length > 0xFFFFFFFFull) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  bool unlock = stack->MinorFunction == IRP_MN_UNLOCK_SINGLE;
  if (!unlock && stack->MinorFunction != IRP_MN_LOCK) return vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  VxdRequest r = fileRequest(kLock, *c);
  r.record[ifsRequest::Flags] = unlock ? kUnlock : 0;
  putLe16(r.record, ifsRequest::Options, (stack->Flags & SL_EXCLUSIVE_LOCK) != 0 ? 0 : 1);
  putLe32(r.record, ifsRequest::Position, static_cast<std::uint32_t>(offset));
  putLe32(r.record, ifsRequest::Aux2, static_cast<std::uint32_t>(length));
  vxdSubmit(r);
  if (r.answer == 0) return vxdComplete(irp, STATUS_SUCCESS, 0);
  if (unlock) return vxdComplete(irp, STATUS_RANGE_NOT_LOCKED, 0);
  return vxdComplete(irp, r.answer == kNotReady ? STATUS_DEVICE_NOT_CONNECTED : STATUS_LOCK_NOT_GRANTED, 0);
}

NTSTATUS vxdFileQueryInformation(PIRP irp, PIO_STACK_LOCATION stack) {
  VxdFileContext* c = contextOf(stack);
  auto* out = static_cast<std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  ULONG room = stack->Parameters.QueryFile.Length;
  if (c == nullptr || out == nullptr) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  switch (stack->Parameters.QueryFile.FileInformationClass) {
    case FileBasicInformation: {
      if (room < 40) return vxdComplete(irp, STATUS_INFO_LENGTH_MISMATCH, 0);
      std::memset(out, 0, 40);
      std::uint32_t attributes = c->attributes;
      if (c->kind == VxdOpenKind::DIRECTORY) attributes |= kDirectory;
      putLe32(out, 32, attributes == 0 ? 0x80u : attributes);  // FILE_ATTRIBUTE_NORMAL for none
      return vxdComplete(irp, STATUS_SUCCESS, 40);
    }
    case FileStandardInformation: {
      if (room < 24) return vxdComplete(irp, STATUS_INFO_LENGTH_MISMATCH, 0);
      std::memset(out, 0, 24);
      std::uint32_t size = 0;
      bool directory = c->kind == VxdOpenKind::DIRECTORY;
      if (!directory) {
        std::uint16_t answer = sizeOf(*c, &size);
        if (answer != 0) return vxdComplete(irp, statusOfDos(answer), 0);
      }
      putLe64(out, 0, size);
      putLe64(out, 8, size);
      putLe32(out, 16, 1);
      out[21] = directory ? 1 : 0;
      return vxdComplete(irp, STATUS_SUCCESS, 24);
    }
    default: return vxdComplete(irp, STATUS_INVALID_INFO_CLASS, 0);
  }
}

NTSTATUS vxdFileSetInformation(PIRP irp, PIO_STACK_LOCATION stack) {
  VxdFileContext* c = contextOf(stack);
  auto* in = static_cast<const std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  ULONG length = stack->Parameters.SetFile.Length;
  if (c == nullptr || in == nullptr) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  switch (stack->Parameters.SetFile.FileInformationClass) {
    case FileEndOfFileInformation: {
      if (c->kind != VxdOpenKind::FILE || length < 8) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
      std::uint64_t end = hvx::byteorder::getLe64(in, 0);
      if (end > 0xFFFFFFFFull) return vxdComplete(irp, STATUS_DISK_FULL, 0);
      VxdRequest r = fileRequest(kWrite, *c);
      putLe32(r.record, ifsRequest::Count, 0);
      putLe32(r.record, ifsRequest::Position, static_cast<std::uint32_t>(end));
      vxdSubmit(r);
      return vxdComplete(irp, statusOfDos(r.answer), 0);
    }
    case FileDispositionInformation: {
      if (length < 1) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
      if (in[0] == 0) return vxdComplete(irp, STATUS_SUCCESS, 0);
      VxdRequest r = requestOf(c->kind == VxdOpenKind::DIRECTORY ? kRemoveDirectory : kDelete, *c);
      if (c->elements.empty() || !withPath(r, *c)) return vxdComplete(irp, STATUS_CANNOT_DELETE, 0);
      vxdSubmit(r);
      return vxdComplete(irp, statusOfDos(r.answer), 0);
    }
    case FileRenameInformation: return rename(irp, *c, in, length);
    case FileBasicInformation: {
      // The attributes of a name (set attributes, 8 with flags 1); times are left alone.
      if (length < 36) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
      std::uint32_t attributes = getLe32(in, 32);
      if (attributes == 0 || c->elements.empty()) return vxdComplete(irp, STATUS_SUCCESS, 0);
      VxdRequest r = requestOf(kFileAttributes, *c);
      if (!withPath(r, *c)) return vxdComplete(irp, STATUS_OBJECT_NAME_INVALID, 0);
      r.record[ifsRequest::Flags] = 1;
      putLe32(r.record, ifsRequest::Count, attributes & 0x27u);
      vxdSubmit(r);
      if (r.answer == 0) c->attributes = attributes & 0x27u;
      return vxdComplete(irp, statusOfDos(r.answer), 0);
    }
    default: return vxdComplete(irp, STATUS_INVALID_INFO_CLASS, 0);
  }
}

}  // namespace hvx::vxd
