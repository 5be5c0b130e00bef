// Connections: the record framing over one transport, and the flat functions that start the SNA
// node and open or end a connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picoconversation.h"

class PiCoTransport;

// A connection owns its transport and releases it exactly once: at disconnect or when it goes.
class PiPiConnection {
 public:
  explicit PiPiConnection(std::unique_ptr<PiCoTransport> transport);
  virtual ~PiPiConnection();
  PiPiConnection(const PiPiConnection&) = delete;
  PiPiConnection& operator=(const PiPiConnection&) = delete;

  virtual int connect(const char* system, const PiCoConversationBase& base, const char* userId,
                      const char* password) = 0;
  virtual int disconnect();
  virtual int flush();
  virtual int receiveNow(unsigned char* buffer, std::uint32_t& length);
  virtual int sendRecord(const unsigned char* data, std::uint32_t length);
  virtual int receiveRecord(unsigned char* buffer, std::uint32_t& length);
  virtual int confirm();
  virtual std::uint32_t isAlive();

  void setSystemName(const std::string& name) { systemName_ = name; }
  const std::string& systemName() const { return systemName_; }

  // The largest data part of one record: the record length field counts itself.
  static constexpr std::uint32_t kMaxRecordData = 0x7FFF - 2;

 protected:
  std::unique_ptr<PiCoTransport> transport_;
  std::string systemName_;
  std::unique_ptr<unsigned char[]> recordBuffer_;
  std::uint32_t recordBufferSize_ = 0;
  void releaseTransport();
};

class PiPiAppcConnection : public PiPiConnection {
 public:
  explicit PiPiAppcConnection(std::unique_ptr<PiCoTransport> transport);
  ~PiPiAppcConnection() override;

  int connect(const char* system, const PiCoConversationBase& base, const char* userId, const char* password) override;
  int receiveNow(unsigned char* buffer, std::uint32_t& length) override;
  int sendRecord(const unsigned char* data, std::uint32_t length) override;
  int receiveRecord(unsigned char* buffer, std::uint32_t& length) override;
  int confirm() override;
  std::uint32_t isAlive() override;
};

// Starts the SNA node when needed, then makes and connects a connection; 0 and the connection
// handed out, or 6 (no node library), 12 (node start or connect failed).
extern "C" int tqmPI_Connect(const char* system, const PiCoConversationBase* base, const char* userId,
                             const char* password, PiPiConnection** out);
// Ends and frees a connection; always 0.
extern "C" int tqmPI_Disconnect(PiPiConnection* connection);
