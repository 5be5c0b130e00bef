// Directory opens (request 1), listings (requests 12 and 13, Win32 style) and the search's end
// (request 11) for application calls on connected drives; one IFS request per call.
#include "vxdfiles.h"

#include <hvxbyteorder.h>

#include <cstring>
#include <vector>

#include "hvxvxd.h"
#include "ifsreq.h"
#include "vxdirp.h"
#include "vxdqueue.h"

namespace hvx::vxd {
namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kCheckDirectory = 1;
constexpr std::uint16_t kFindClose = 11;
constexpr std::uint16_t kFindFirst = 12;
constexpr std::uint16_t kFindNext = 13;
constexpr std::uint32_t kSearchAllAttributes = 0x16;  // hidden, system and directories may be present
constexpr std::uint32_t kFindDataLength = 0x250;
constexpr std::uint32_t kBothDirectoryHeader = 94;
constexpr ULONG kContextTag = 0x39355846;  // "FX59"

// What an open on a connected drive keeps: its drive, its path and its search.
struct VxdFileContext {
  char drive;
  std::vector<std::u16string> elements;
  std::uint32_t searchId = 0;
  bool searching = false;
  bool exhausted = false;
};

NTSTATUS statusOfDos(std::uint16_t answer) {
  switch (answer) {
    case 0: return STATUS_SUCCESS;
    case 2: return STATUS_OBJECT_NAME_NOT_FOUND;
    case 3: return STATUS_OBJECT_PATH_NOT_FOUND;
    case 5: return STATUS_ACCESS_DENIED;
    case 18: return STATUS_NO_MORE_FILES;
    case kNotReady: return STATUS_DEVICE_NOT_CONNECTED;
    case 50: return STATUS_NOT_SUPPORTED;
    case 87: return STATUS_INVALID_PARAMETER;
    default: return STATUS_UNSUCCESSFUL;
  }
}

// "\X:\a\b" -> drive X and the elements a, b; false for any other form.
bool splitName(const UNICODE_STRING& name, char* drive, std::vector<std::u16string>* elements) {
  std::u16string text(name.Buffer != nullptr ? name.Buffer : u"", name.Length / 2);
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
  putLe32(r.record, ifsRequest::Resource, static_cast<std::uint8_t>(c.drive));
  return r;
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
  // Directory opens only: the file requests come with the service's file handlers.
  if (!(stack->Parameters.Create.Options & FILE_DIRECTORY_FILE)) return vxdComplete(irp, STATUS_NOT_SUPPORTED, 0);
  auto* context =
      static_cast<VxdFileContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(VxdFileContext), kContextTag));
  if (context == nullptr) return vxdComplete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  new (context) VxdFileContext{drive, elements};
  VxdRequest r = requestOf(kCheckDirectory, *context);
  r.path = buildParsedPath(elements);
  if (r.path.empty())
    r.answer = 3;
  else
    vxdSubmit(r);
  if (r.answer != 0) {
    context->~VxdFileContext();
    ExFreePool(context);
    return vxdComplete(irp, statusOfDos(r.answer), 0);
  }
  file->FsContext = context;
  return vxdComplete(irp, STATUS_SUCCESS, FILE_OPENED);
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
  if (auto* c = static_cast<VxdFileContext*>(file->FsContext)) closeSearch(*c);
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
