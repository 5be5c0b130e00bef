// Connections: logical-record framing over a transport, and tqmPI_Connect / tqmPI_Disconnect,
// which make sure the SNA node runs before a conversation is allocated.
#include "pipiconnection.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <linkboot.h>
#include <windows.h>

#include <hvxbyteorder.h>

#include "comminternal.h"
#include "picoappctransport.h"

namespace {
constexpr int kFailed = PICO_COMM_FAILED;
}  // namespace

PiPiConnection::PiPiConnection(std::unique_ptr<PiCoTransport> transport) : transport_(std::move(transport)) {}

PiPiConnection::~PiPiConnection() = default;

PiPiAppcConnection::PiPiAppcConnection(std::unique_ptr<PiCoTransport> transport)
    : PiPiConnection(std::move(transport)) {}
PiPiAppcConnection::~PiPiAppcConnection() = default;

void PiPiConnection::releaseTransport() { transport_.reset(); }

int PiPiConnection::disconnect() {
  if (transport_ != nullptr) transport_->disconnect();
  releaseTransport();
  return PICO_COMM_OK;
}

int PiPiConnection::flush() { return transport_ == nullptr ? kFailed : transport_->flush(); }

int PiPiConnection::receiveNow(unsigned char* buffer, std::uint32_t& length) {
  if (transport_ == nullptr) return kFailed;
  std::uint32_t out = 0;
  int rc = transport_->receiveImmediate(buffer, length, out);
  length = out;
  return rc;
}

int PiPiConnection::sendRecord(const unsigned char* data, std::uint32_t length) {
  return transport_ == nullptr ? kFailed : transport_->sendData(data, length);
}

int PiPiConnection::receiveRecord(unsigned char* buffer, std::uint32_t& length) {
  if (transport_ == nullptr) return kFailed;
  std::uint32_t out = 0;
  int rc = transport_->receiveAndWait(buffer, length, out);
  length = out;
  return rc;
}

int PiPiConnection::confirm() { return kFailed; }

std::uint32_t PiPiConnection::isAlive() { return transport_ == nullptr ? 0 : transport_->isAlive(); }

int PiPiAppcConnection::connect(const char* system, const PiCoConversationBase& base, const char* userId,
                                const char* password) {
  if (transport_ == nullptr) return kFailed;
  PiCoConnectParms parms;
  parms.systemName = system;
  parms.tpName = base.tpName;
  parms.userId = userId;
  parms.password = password;
  parms.modeName = base.modeName;
  parms.syncLevel = base.syncLevelFlag != 0 ? 1 : 0;
  std::uint32_t size = base.bufferSize < 32767 ? base.bufferSize : 32767;
  recordBufferSize_ = 0;
  recordBuffer_ = size > 2 ? hvxcomm::bytesOrNull(size) : nullptr;
  if (recordBuffer_ != nullptr) recordBufferSize_ = size;
  return transport_->connect(parms);
}

int PiPiAppcConnection::sendRecord(const unsigned char* data, std::uint32_t length) {
  if (transport_ == nullptr) return kFailed;
  std::uint32_t remaining = length;
  const unsigned char* at = data;
  // One record per datastream when it fits the record buffer; else a length field followed by
  // the data, in records of at most 0x7FFF bytes.
  do {
    if (recordBuffer_ != nullptr && remaining < recordBufferSize_ - 2) {
      hvx::byteorder::putBe16(recordBuffer_.get(), 0, static_cast<std::uint16_t>(remaining + 2));
      if (remaining > 0) std::memcpy(recordBuffer_.get() + 2, at, remaining);
      int rc = transport_->sendData(recordBuffer_.get(), remaining + 2);
      if (rc != PICO_COMM_OK) return rc;
      remaining = 0;
    } else {
      std::uint32_t ll = remaining < 0x7FFE ? remaining + 2 : 0x7FFF;
      unsigned char prefix[2];
      hvx::byteorder::putBe16(prefix, 0, static_cast<std::uint16_t>(ll));
      int rc = transport_->sendData(prefix, 2);
      if (rc == PICO_COMM_OK) rc = transport_->sendData(at, ll - 2);
      if (rc != PICO_COMM_OK) return rc;
      at += ll - 2;
      remaining -= ll - 2;
    }
  } while (remaining > 0);
  return PICO_COMM_OK;
}

int PiPiAppcConnection::receiveRecord(unsigned char* buffer, std::uint32_t& length) {
  if (length > kMaxRecordData) length = kMaxRecordData;
  return PiPiConnection::receiveRecord(buffer, length);
}

int PiPiAppcConnection::receiveNow(unsigned char* buffer, std::uint32_t& length) {
  if (length > kMaxRecordData) length = kMaxRecordData;
  return PiPiConnection::receiveNow(buffer, length);
}

int PiPiAppcConnection::confirm() { return transport_ == nullptr ? kFailed : transport_->confirm(); }

std::uint32_t PiPiAppcConnection::isAlive() { return PiPiConnection::isAlive(); }

namespace {

// The node-control library, bound once per process and kept.
struct NodeLibrary {
  std::mutex lock;
  bool bound = false;
  Product_StatusFn status = nullptr;
  Start_ProductFn start = nullptr;
  Stop_ProductFn stop = nullptr;
};

NodeLibrary& nodeLibrary() {
  static NodeLibrary library;
  return library;
}

bool bindNodeLibrary(NodeLibrary& lib) {
  std::lock_guard<std::mutex> guard(lib.lock);
  if (lib.bound) return true;
  HMODULE module = LoadLibraryA("linkboot.dll");
  if (module == nullptr) return false;
  auto status = hvxcomm::procAs<Product_StatusFn>(GetProcAddress(module, "Product_Status"));
  auto start = hvxcomm::procAs<Start_ProductFn>(GetProcAddress(module, "Start_Product"));
  auto stop = hvxcomm::procAs<Stop_ProductFn>(GetProcAddress(module, "Stop_Product"));
  if (status == nullptr || start == nullptr || stop == nullptr) {
    FreeLibrary(module);
    return false;
  }
  lib.status = status;
  lib.start = start;
  lib.stop = stop;
  lib.bound = true;
  return true;
}

int startNode() {
  NodeLibrary& lib = nodeLibrary();
  if (!bindNodeLibrary(lib)) return PICO_COMM_NO_NODE_LIBRARY;
  // A node in another state (starting, stopping) is asked again after a pause; one that never
  // settles is given up on.
  for (std::uint32_t tries = 0; tries < hvxcomm::kNodeStatusTries; ++tries) {
    int status = lib.status();
    if (status == 0) return PICO_COMM_OK;
    if (status == 1) return lib.start(0) == 2 ? kFailed : PICO_COMM_OK;
    Sleep(hvxcomm::kNodeStatusPauseMs);
  }
  return kFailed;
}

}  // namespace

extern "C" int tqmPI_Connect(const char* system, const PiCoConversationBase* base, const char* userId,
                             const char* password, PiPiConnection** out) {
  int rc = startNode();
  if (rc != PICO_COMM_OK) {
    char code[16];
    std::snprintf(code, sizeof code, "%4x", static_cast<unsigned>(rc));
    hvxcomm::logConnect().LogMessage(520, __LINE__, "sss", code, "0", "0");
    return rc;
  }
  if (base == nullptr || out == nullptr) return kFailed;
  std::unique_ptr<PiCoTransport> transport = hvxcomm::makeOrNull<PiCoAppcTransport>();
  if (transport == nullptr) return kFailed;
  std::unique_ptr<PiPiAppcConnection> connection = hvxcomm::makeOrNull<PiPiAppcConnection>(std::move(transport));
  if (connection == nullptr) return kFailed;
  rc = connection->connect(system, *base, userId, password);
  if (rc != PICO_COMM_OK) return rc;
  connection->setSystemName(system != nullptr ? system : "");
  // The caller owns the connection from here and ends it with tqmPI_Disconnect.
  *out = connection.release();
  return PICO_COMM_OK;
}

extern "C" int tqmPI_Disconnect(PiPiConnection* connection) {
  std::unique_ptr<PiPiConnection> owned(connection);
  if (owned != nullptr) owned->disconnect();
  return PICO_COMM_OK;
}
