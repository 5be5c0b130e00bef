// Transports: the verbs of one basic APPC conversation with the host.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

struct PiCoConnectParms {
  const char* systemName = nullptr;
  const char* tpName = nullptr;    // EBCDIC bytes
  const char* userId = nullptr;    // null for no security
  const char* password = nullptr;  // null for no security
  const char* modeName = nullptr;  // ASCII
  unsigned char syncLevel = 0;     // 1 asks for confirm
};

class PiCoTransport {
 public:
  PiCoTransport() = default;
  virtual ~PiCoTransport() = default;
  PiCoTransport(const PiCoTransport&) = delete;
  PiCoTransport& operator=(const PiCoTransport&) = delete;

  virtual int accept() { return 12; }
  virtual int connect(const PiCoConnectParms& parms) = 0;
  virtual int disconnect() = 0;
  virtual int flush() = 0;
  virtual int receiveImmediate(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) = 0;
  virtual int sendData(const unsigned char* data, std::uint32_t length) = 0;
  virtual int receiveAndWait(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) = 0;
  virtual std::uint32_t isAlive() = 0;
  virtual int confirm() = 0;

  static constexpr std::uint32_t kRecordBufferSize = 32770;

 protected:
  // Null when there was no memory for it; connect then fails.
  std::unique_ptr<unsigned char[]> recordBuffer_{new (std::nothrow) unsigned char[kRecordBufferSize]};
};
