// Opens on connected drives: directories (request 1, or 22 to make one), files for their data
// (request 27, closed by request 3) and names only (request 8); listings (requests 12 and 13,
// Win32 style) and the search's end (request 11). One IFS request per call.
#include "vxdfiles.h"

#include <hvxbyteorder.h>

#include <cstring>
#include <vector>

#include "hvxvxd.h"
#include "ifsreq.h"
#include "vxdirp.h"
#include "vxdcontext.h"
#include "vxdqueue.h"

namespace hvx::vxd {
namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kCheckDirectory = 1;
constexpr std::uint16_t kClose = 3;
constexpr std::uint16_t kFileAttributes = 8;
constexpr std::uint16_t kMakeDirectory = 22;
constexpr std::uint16_t kOpen = 27;
constexpr std::uint8_t kFinalClose = 2;
constexpr ACCESS_MASK kDataAccess = GENERIC_READ | GENERIC_WRITE | FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr std::uint16_t kFindClose = 11;
constexpr std::uint16_t kFindFirst = 12;
constexpr std::uint16_t kFindNext = 13;
constexpr std::uint32_t kSearchAllAttributes = 0x16;  // hidden, system and directories may be present
constexpr std::uint32_t kFindDataLength = 0x250;
constexpr std::uint32_t kBothDirectoryHeader = 94;
constexpr ULONG kContextTag = 0x39355846;  // "FX59"

bool splitName(const UNICODE_STRING& name, char* drive, std::vector<std::u16string>* elements) {
  return splitDrivePath(std::u16string_view(name.Buffer != nullptr ? name.Buffer : u"", name.Length / 2), drive,
                        elements);
}

// One FILE_BOTH_DIR_INFORMATION entry from a Win32 find data record.
ULONG bothDirectoryEntry(const std::uint8_t* find, std::uint8_t* out, ULONG room, bool* tooSmall) {
  std::u16string name, shortName;
  for (std::uint32_t at = 0x2C; at < 0x2C + 520 && getLe16(find, at) != 0; at += 2) name.push_back(getLe16(find, at));
  for (std::uint32_t at = 0x234; at < 0x234 + 24 && getLe16(find, at) != 0; at += 2) {
    shortName.push_back(getLe16(find, at));
  }
  ULONG length = kBothDirectoryHeader + static_cast<ULONG>(2 * name.size());
  if (length > room) {
    *tooSmall = true;
    return 0;
  }
  std::memset(out, 0, length);
  std::memcpy(out + 8, find + 0x04, 8);   // creation
  std::memcpy(out + 16, find + 0x0C, 8);  // last access
  std::memcpy(out + 24, find + 0x14, 8);  // last write
  std::memcpy(out + 32, find + 0x14, 8);  // change: the last write
  std::uint64_t size = (std::uint64_t{getLe32(find, 0x1C)} << 32) | getLe32(find, 0x20);
  hvx::byteorder::putLe64(out, 40, size);
  hvx::byteorder::putLe64(out, 48, size);
  putLe32(out, 56, getLe32(find, 0x00));
  putLe32(out, 60, static_cast<std::uint32_t>(2 * name.size()));
  out[68] = static_cast<std::uint8_t>(2 * shortName.size());
  for (std::size_t i = 0; i < shortName.size(); ++i) putLe16(out, 70 + 2 * i, shortName[i]);
  for (std::size_t i = 0; i < name.size(); ++i) putLe16(out, kBothDirectoryHeader + 2 * i, name[i]);
  return length;
}

// A directory: checked (request 1), or made (request 22) when the call creates it.
NTSTATUS openDirectory(VxdFileContext& c, ULONG disposition) {
  VxdRequest r = requestOf(disposition == FILE_CREATE ? kMakeDirectory : kCheckDirectory, c);
  if (!withPath(r, c)) return STATUS_OBJECT_NAME_INVALID;
  vxdSubmit(r);
  return statusOfDos(r.answer);
}

// A file opened for its data (request 27): access and sharing in flags, the action in options.
NTSTATUS openFile(VxdFileContext& c, PIO_STACK_LOCATION stack, ULONG disposition, ULONG* information) {
  ACCESS_MASK access =
      stack->Parameters.Create.SecurityContext != nullptr ? stack->Parameters.Create.SecurityContext->DesiredAccess : 0;
  bool reading = (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
  bool writing = (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  std::uint8_t flags = writing ? (reading ? 2 : 1) : 0;
  USHORT share = stack->Parameters.Create.ShareAccess & (FILE_SHARE_READ | FILE_SHARE_WRITE);
  flags |= share == (FILE_SHARE_READ | FILE_SHARE_WRITE) ? 0x40 : share == FILE_SHARE_READ ? 0x20
           : share == FILE_SHARE_WRITE                   ? 0x30
                                                         : 0x10;
  std::uint16_t action = 0x02;  // replace an existing file
  switch (disposition) {
    case FILE_OPEN: action = 0x01; break;
    case FILE_CREATE: action = 0x10; break;
    case FILE_OPEN_IF: action = 0x11; break;
    case FILE_OVERWRITE_IF:
    case FILE_SUPERSEDE: action = 0x12; break;
    default: break;
  }
  VxdRequest r = requestOf(kOpen, c);
  if (!withPath(r, c)) return STATUS_OBJECT_NAME_INVALID;
  r.record[ifsRequest::Flags] = flags;
  putLe16(r.record, ifsRequest::Options, action);
  putLe32(r.record, ifsRequest::Count, stack->Parameters.Create.FileAttributes & 0x27u);
  vxdSubmit(r);
  if (r.answer == 80) return STATUS_OBJECT_NAME_COLLISION;
  if (r.answer != 0) return statusOfDos(r.answer);
  c.kind = VxdOpenKind::FILE;
  c.fileId = getLe32(r.record, ifsRequest::FileHandle);
  c.size = getLe32(r.record, ifsRequest::Position);
  c.attributes = getLe32(r.record, ifsRequest::Count);
  std::uint16_t done = getLe16(r.record, ifsRequest::Options);
  *information = done == 2 ? FILE_CREATED : done == 3 ? FILE_OVERWRITTEN : FILE_OPENED;
  return STATUS_SUCCESS;
}

// An open for the name only (attributes, delete, rename): the name must be there (request 8).
NTSTATUS openName(VxdFileContext& c) {
  VxdRequest r = requestOf(kFileAttributes, c);
  if (!withPath(r, c)) return STATUS_OBJECT_NAME_INVALID;
  vxdSubmit(r);
  if (r.answer != 0) return statusOfDos(r.answer);
  c.kind = VxdOpenKind::NAME;
  c.attributes = getLe32(r.record, ifsRequest::Count);
  return STATUS_SUCCESS;
}

NTSTATUS vxdOpen(VxdFileContext& c, PIO_STACK_LOCATION stack, ULONG* information) {
  ULONG options = stack->Parameters.Create.Options;
  ULONG disposition = options >> 24;
  if (options & FILE_DIRECTORY_FILE) {
    *information = disposition == FILE_CREATE ? FILE_CREATED : FILE_OPENED;
    return openDirectory(c, disposition);
  }
  ACCESS_MASK access =
      stack->Parameters.Create.SecurityContext != nullptr ? stack->Parameters.Create.SecurityContext->DesiredAccess : 0;
  if ((access & kDataAccess) != 0 || disposition != FILE_OPEN) return openFile(c, stack, disposition, information);
  if (c.elements.empty()) return openDirectory(c, FILE_OPEN);  // the drive's root
  NTSTATUS status = openName(c);
  if (NT_SUCCESS(status) && (c.attributes & 0x10) != 0) c.kind = VxdOpenKind::DIRECTORY;
  return status;
}

void closeSearch(VxdFileContext& c) {
  if (!c.searching) return;
  VxdRequest r = requestOf(kFindClose, c);
  putLe32(r.record, ifsRequest::FileHandle, c.searchId);
  vxdSubmit(r);
  c.searching = false;
}

}  // namespace

NTSTATUS vxdFileCreate(PIRP irp, PIO_STACK_LOCATION stack) {
  PFILE_OBJECT file = stack->FileObject;
  if (file->FileName.Length == 0) return vxdComplete(irp, STATUS_SUCCESS, 0);  // the VxD itself
  char drive = 0;
  std::vector<std::u16string> elements;
  if (!splitName(file->FileName, &drive, &elements) || !vxdDriveConnected(drive)) {
    return vxdComplete(irp, STATUS_OBJECT_PATH_NOT_FOUND, 0);
  }
  auto* context =
      static_cast<VxdFileContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(VxdFileContext), kContextTag));
  if (context == nullptr) return vxdComplete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  new (context) VxdFileContext{drive, elements};
  ULONG information = FILE_OPENED;
  NTSTATUS status = vxdOpen(*context, stack, &information);
  if (!NT_SUCCESS(status)) {
    context->~VxdFileContext();
    ExFreePool(context);
    return vxdComplete(irp, status, 0);
  }
  file->FsContext = context;
  return vxdComplete(irp, STATUS_SUCCESS, information);
}

NTSTATUS vxdFileDirectoryControl(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* c = static_cast<VxdFileContext*>(stack->FileObject->FsContext);
  if (c == nullptr || stack->MinorFunction != IRP_MN_QUERY_DIRECTORY)
    return vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  if (stack->Parameters.QueryDirectory.FileInformationClass != FileBothDirectoryInformation) {
    return vxdComplete(irp, STATUS_INVALID_INFO_CLASS, 0);
  }
  auto* out = static_cast<std::uint8_t*>(irp->UserBuffer);
  ULONG room = stack->Parameters.QueryDirectory.Length;
  if (out == nullptr) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  bool restart = (stack->Flags & SL_RESTART_SCAN) != 0 || !c->searching;
  if (restart) {
    closeSearch(*c);
    c->exhausted = false;
  }
  if (c->exhausted) return vxdComplete(irp, STATUS_NO_MORE_FILES, 0);
  VxdRequest r = requestOf(restart ? kFindFirst : kFindNext, *c);
  r.params[0] = 0;  // Win32 style
  r.callerBuffer.assign(kFindDataLength, 0);
  if (restart) {
    std::vector<std::u16string> pattern = c->elements;
    const UNICODE_STRING* name = stack->Parameters.QueryDirectory.FileName;
    pattern.emplace_back(name != nullptr && name->Length != 0 ? std::u16string(name->Buffer, name->Length / 2) : u"*");
    r.path = buildParsedPath(pattern);
    if (r.path.empty()) return vxdComplete(irp, STATUS_OBJECT_NAME_INVALID, 0);
    putLe32(r.record, ifsRequest::Count, kSearchAllAttributes);
  } else {
    putLe32(r.record, ifsRequest::FileHandle, c->searchId);
  }
  vxdSubmit(r);
  if (r.answer != 0) {
    c->exhausted = r.answer == 18;
    return vxdComplete(irp, statusOfDos(r.answer), 0);
  }
  if (restart) {
    c->searchId = getLe32(r.record, ifsRequest::FileHandle);
    c->searching = true;
  }
  bool tooSmall = false;
  ULONG length = bothDirectoryEntry(r.callerBuffer.data(), out, room, &tooSmall);
  return vxdComplete(irp, tooSmall ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS, length);
}

void vxdFileCleanup(PFILE_OBJECT file) {
  auto* c = static_cast<VxdFileContext*>(file->FsContext);
  if (c == nullptr) return;
  closeSearch(*c);
  if (c->kind == VxdOpenKind::FILE && c->fileId != 0) {
    VxdRequest r = requestOf(kClose, *c);
    r.record[ifsRequest::Flags] = kFinalClose;
    putLe32(r.record, ifsRequest::FileHandle, c->fileId);
    vxdSubmit(r);
    c->fileId = 0;
  }
}

void vxdFileClose(PFILE_OBJECT file) {
  if (auto* c = static_cast<VxdFileContext*>(file->FsContext)) {
    file->FsContext = nullptr;
    c->~VxdFileContext();
    ExFreePool(c);
  }
}

void vxdLinkDrive(char letter, bool present) {
  std::u16string linkName = u"\\??\\";
  linkName += static_cast<char16_t>(letter);
  linkName += u':';
  std::u16string target = kKernelDeviceName;
  target += u'\\';
  target += static_cast<char16_t>(letter);
  target += u':';
  UNICODE_STRING link, device;
  RtlInitUnicodeString(&link, linkName.c_str());
  RtlInitUnicodeString(&device, target.c_str());
  if (present) {
    IoCreateSymbolicLink(&link, &device);
  } else {
    IoDeleteSymbolicLink(&link);
  }
}

}  // namespace hvx::vxd

namespace hvx::vxd {

NTSTATUS statusOfDos(std::uint16_t answer) {
  switch (answer) {
    case 0: return STATUS_SUCCESS;
    case 2: return STATUS_OBJECT_NAME_NOT_FOUND;
    case 3: return STATUS_OBJECT_PATH_NOT_FOUND;
    case 5: return STATUS_ACCESS_DENIED;
    case 17: return STATUS_NOT_SAME_DEVICE;
    case 18: return STATUS_NO_MORE_FILES;
    case kNotReady: return STATUS_DEVICE_NOT_CONNECTED;
    case 32: return STATUS_SHARING_VIOLATION;
    case 33: return STATUS_LOCK_NOT_GRANTED;
    case 50: return STATUS_NOT_SUPPORTED;
    case 80: return STATUS_OBJECT_NAME_COLLISION;
    case 87: return STATUS_INVALID_PARAMETER;
    case 112: return STATUS_DISK_FULL;
    // Any other DOS error reaches the application as itself.
    default: return static_cast<NTSTATUS>(0xC0070000u | answer);
  }
}

bool splitDrivePath(std::u16string_view text, char* drive, std::vector<std::u16string>* elements) {
  if (text.size() < 3 || text[0] != u'\\' || text[2] != u':' || text[1] < u'A' || text[1] > u'Z') return false;
  *drive = static_cast<char>(text[1]);
  std::u16string element;
  for (std::size_t i = 3; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\\') {
      if (!element.empty()) elements->push_back(element);
      element.clear();
    } else {
      element.push_back(text[i]);
    }
  }
  return true;
}

VxdRequest requestOf(std::uint16_t code, const VxdFileContext& c) {
  VxdRequest r;
  r.code = code;
  r.withRecord = true;
  hvx::byteorder::putLe32(r.record, ifsRequest::Resource, static_cast<std::uint8_t>(c.drive));
  return r;
}

bool withPath(VxdRequest& r, const VxdFileContext& c, const std::u16string* extra) {
  std::vector<std::u16string> elements = c.elements;
  if (extra != nullptr) elements.push_back(*extra);
  r.path = buildParsedPath(elements);
  return !r.path.empty();
}

}  // namespace hvx::vxd
