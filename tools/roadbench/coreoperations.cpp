// Small-file operations through the client core: a drive attached as the request service
// attaches one, files opened through the block cache, directories searched entry by entry.
#include "coreoperations.h"

#include <cstdio>

#include "blockcache.h"
#include "connectionmanager.h"
#include "globalview.h"
#include "openfilehandle.h"

namespace roadbench {

namespace {

PiBsString text(const std::string& s) {
  PiBsString out;
  for (char c : s) out.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string code(CLIENT_RETURN_CODE r) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(r));
  return buffer;
}

}  // namespace

CoreOperations::CoreOperations() : cache_(std::make_unique<BlockCache>()) { cache_->setUpCache(0x40000); }

CoreOperations::~CoreOperations() {
  if (!attached_) return;
  ConnectionManager& cm = theConnectionManager;
  HostSession* session = cm.sessionOfDrive(&drive_);
  cm.detachDrive(&drive_);
  if (session != nullptr) cm.deleteSession(session);
}

bool CoreOperations::attach(const std::string& system) {
  GlobalView::InitConfig();
  HostSession* broken = nullptr;
  CLIENT_RETURN_CODE r =
      theConnectionManager.attachDrive(text(system), text(system), text(system), &drive_, text("/"), &broken, 2, 0, 1);
  if (r != CLIENT_OK) {
    error = "the core did not attach a drive to " + system + " [" + code(r) + "]";
    return false;
  }
  attached_ = true;
  return true;
}

bool CoreOperations::readWhole(const std::string& dir, const std::string& name, std::uint32_t size) {
  HostSession* session = theConnectionManager.sessionOfDrive(&drive_);
  if (session == nullptr) {
    error = "the core's drive has no session";
    return false;
  }
  PiBsString path = text(dir), file = text(name);
  PiBsWDH* directory = session->findWorkingDirectory(path);
  OpenFileHandle handle(drive_, session, path, file, directory, cache_.get());
  CLIENT_RETURN_CODE r = handle.open(BSAccessRead, BSShareDenyWrite, BSOpenExisting, 0, 2, 0, 0);
  if (r != CLIENT_OK) {
    error = "the core did not open " + dir + name + " [" + code(r) + "]";
    return false;
  }
  std::vector<unsigned char> buffer(size);
  std::uint32_t got = 0;
  r = handle.read(buffer.data(), 0, 0, size, 2, 0, &got);
  CLIENT_RETURN_CODE closed = handle.close(0);
  if (r != CLIENT_OK || got != size || closed != CLIENT_OK) {
    error = "the core read " + std::to_string(got) + " bytes of " + dir + name + " [" +
            code(r != CLIENT_OK ? r : closed) + "]";
    return false;
  }
  return true;
}

long CoreOperations::list(const std::string& dir) {
  ConnectionManager& cm = theConnectionManager;
  PiBsString path = text(dir), pattern = text("*");
  PiBsAttr entry;
  std::uint32_t id = 0;
  CLIENT_RETURN_CODE r = cm.findFirst(&drive_, path, pattern, &entry, nullptr, nullptr, nullptr, 0, 0, &id, 1, 0xFFFF);
  if (r != CLIENT_OK) {
    error = "the core did not search " + dir + " [" + code(r) + "]";
    return -1;
  }
  long count = 0;
  do {
    ++count;
  } while (cm.findNext(id, &entry, nullptr) == CLIENT_OK);
  cm.findClose(id);
  cm.removeHandle(id);
  return count;
}

}  // namespace roadbench
