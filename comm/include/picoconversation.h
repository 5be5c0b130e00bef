// The APPC conversation between a work queue and its host: sends lists of bit streams as logical
// records and hands the received records' data out as one byte stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pibbds.h"

class PiNlString;
class PiSySecurity;
class PiPiConnection;
class PiCoMutexSem;

enum PICO_COMM_RETURN_CODE : int {
  PICO_COMM_OK = 0,
  PICO_COMM_NOTHING_RECEIVED = 1,
  PICO_COMM_RC2 = 2,
  PICO_COMM_RC3 = 3,
  PICO_COMM_RC4 = 4,
  PICO_COMM_NO_NODE_LIBRARY = 6,
  PICO_COMM_FAILED = 12,
};

// What every conversation of the system carries: transaction program, mode, sync level and the
// size of the connection's record buffer.
class PiCoConversationBase {
 public:
  PiCoConversationBase();
  virtual ~PiCoConversationBase();

  std::uint32_t syncLevelFlag = 0;
  std::uint32_t bufferSize = 4096;
  char tpName[65];   // EBCDIC bytes, NUL-terminated
  char modeName[9];  // ASCII, NUL-terminated

 protected:
  void setTpName(const char* ebcdic);
  void setModeName(const char* ascii);
};

class PiCoConversation : public PiCoConversationBase {
 public:
  PiCoConversation();
  ~PiCoConversation() override;
  PiCoConversation(const PiCoConversation&) = delete;
  PiCoConversation& operator=(const PiCoConversation&) = delete;

  virtual int accept();
  virtual int connect(const PiNlString& system, const PiSySecurity& security);
  virtual int disconnect();
  virtual int flush();
  virtual int peek(PiBbBitStream& header);
  virtual int send(PiBbBitStreamList& list);
  virtual int receive(PiBbBitStreamList& list);
  virtual std::uint32_t isFullDuplex() const;
  virtual void setThreaded(std::uint32_t threaded);
  virtual void setFullDuplex(std::uint32_t fullDuplex);
  virtual std::uint32_t conversationAlive();
  // Makes a receive in progress on another thread return with a failure (threaded mode), so the
  // queue can stop without waiting behind it.
  virtual void interruptReceive();

  // The record buffer's size: the most one connection receive is asked for.
  static constexpr std::uint32_t kReceiveBufferSize = 4096;
  // Pause between polls of a threaded receive.
  static constexpr unsigned kPollMilliseconds = 20;

 protected:
  // For tests and subclasses that bring their own connection; the conversation owns it from here.
  void attachConnection(PiPiConnection* connection);
  PiPiConnection* connection() const { return connection_.get(); }

 private:
  int receive(unsigned char* buffer, std::uint32_t length, std::uint32_t& out);
  int receiveFillBuffer(unsigned char* buffer, std::uint32_t length, std::uint32_t& out);
  int receiveInToInputBuffer(unsigned char* buffer, std::uint32_t length, std::uint32_t& out);
  bool allocRcvBuffer(std::uint32_t size);
  int sendDataStream(PiBbBitStreamList& list);

  // Ends and frees a connection the way it was made, through tqmPI_Disconnect.
  struct ConnectionRelease {
    void operator()(PiPiConnection* connection) const;
  };

  std::unique_ptr<PiPiConnection, ConnectionRelease> connection_;
  std::uint32_t threaded_ = 0;
  std::unique_ptr<PiCoMutexSem> conversationMutex_;
  std::uint32_t fullDuplexFlag_ = 0;
  std::uint32_t rcvAvailable_ = 0;
  std::uint32_t rcvBufferSize_ = 0;
  unsigned char* rcvCursor_ = nullptr;
  std::unique_ptr<unsigned char[]> rcvBuffer_;
  std::atomic<bool> interrupted_{false};
  bool peeking_ = false;
};
