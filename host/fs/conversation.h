// The inside of one file-server conversation: its working-directory handles and the request
// handlers, which run with the shared state's lock held.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec.h"
#include "hvxhost_fs.h"
#include "state.h"

namespace hvxhost::fs {

using Replies = std::vector<std::vector<std::uint8_t>>;

// Attributes of one object as the open reply and list entries carry them.
struct ObjectAttributes {
  std::uint32_t times[6] = {};
  std::uint32_t size = 0;
  std::uint32_t fixedAttributes = 0;
  std::uint32_t versionStamp = 0;
  std::uint8_t accessPattern = 0;
  bool isDirectory = false;
};

// Reads the entries of an EA item (CP 8 names only, CP 9 names and values); all is set by a
// names list that asks for every attribute. False when an entry runs past the item.
bool parseEaList(std::span<const std::uint8_t> payload, std::vector<ExtendedAttribute>& out, bool& all);
bool sameEaName(const std::string& a, const std::string& b);

// Maps an errno of a file-system call to a host return code.
std::uint16_t codeOfErrno(int e);

struct FsConversation::Impl {
  Impl(FileServer& s, std::string u);

  FileServerState& st;
  std::string user;
  std::uint64_t id = 0;
  struct WorkingDirectory {
    std::vector<std::string> components;  // the directory below the root
    DirectoryIdentity identity;           // the directory it was made on
  };
  std::map<std::uint32_t, WorkingDirectory> wdhs;
  std::uint32_t nextWdh = 0x100;
  std::uint16_t nameCcsid = 0xF200;  // CCSID of the names in list entries

  void dispatch(const Request& r, Replies& out);

  // Helpers shared by the handlers.
  std::uint16_t nameItem(const Request& r, std::uint16_t cp, std::u16string& out) const;
  std::uint16_t resolveName(std::uint32_t wdh, const std::u16string& name, HostPath& out) const;
  std::uint16_t resolveDirectoryName(std::uint32_t wdh, const std::u16string& name, HostPath& out) const;
  OpenHandle* handleOf(std::uint32_t value);
  // Remembers a failure of a request that asked for no reply, for the handle's commit or close.
  void deferError(std::uint32_t handle, std::uint16_t code);
  FileRecord* recordOf(const HostPath& p, struct stat* stOut = nullptr);
  ObjectAttributes attributesOf(const FileRecord& rec, const struct stat& s) const;
  void applyEas(FileRecord& rec, const Item& item);
  void touchModified(OpenHandle& h);
  // The existing target of a copy or move that it may replace: a file that is neither read-only
  // nor open. Points dst at its spelling in the tree; 0 or the code that refuses it.
  std::uint16_t replaceableTarget(std::uint32_t wdh, const std::u16string& name, bool mayReplace, HostPath& dst);

  // Handlers by function.
  void openFile(const Request& r, Replies& out);
  void readFile(const Request& r, Replies& out);
  void writeFile(const Request& r, Replies& out);
  void changeFileSize(const Request& r, Replies& out);
  void commitFile(const Request& r, Replies& out);
  void lockBytes(const Request& r, Replies& out);
  void unlockBytes(const Request& r, Replies& out);
  void closeFile(const Request& r, Replies& out);
  void listFileAttributes(const Request& r, Replies& out);
  void changeFileAttributes(const Request& r, Replies& out);
  void deleteFile(const Request& r, Replies& out);
  void createDirectory(const Request& r, Replies& out);
  void deleteDirectory(const Request& r, Replies& out);
  void copyOrMove(const Request& r, Replies& out, bool move);
  void createWdh(const Request& r, Replies& out);
  void deleteWdh(const Request& r, Replies& out);
  void querySpace(const Request& r, Replies& out);
  void exsat(const Request& r, Replies& out);
  void ioctl(const Request& r, Replies& out);
};

}  // namespace hvxhost::fs
