// The WinAPPC transport: one basic, half-duplex APPC conversation with the host, through the
// verbs of wappc32 and the CONVERT verb of wincsv32, both bound by name.
#pragma once

#include <cstdint>
#include <memory>

#include <winappc.h>
#include <windows.h>

#include "picotransport.h"

// The common service verb entry, as GetProcAddress hands it out.
using PiCoAcsSvcFn = void (*)(void*);

struct PiCoAppcEntries {
  WinAPPCStartupFn startup = nullptr;
  APPCFn appc = nullptr;
  PiCoAcsSvcFn acssvc = nullptr;
};

class PiCoAppcTransport : public PiCoTransport {
 public:
  // Binds wappc32.dll and wincsv32.dll by name.
  PiCoAppcTransport();
  // Uses the given entry points (a missing one makes its verbs fail); nothing is loaded.
  explicit PiCoAppcTransport(const PiCoAppcEntries& entries);
  ~PiCoAppcTransport() override;

  int connect(const PiCoConnectParms& parms) override;
  int disconnect() override;
  int flush() override;
  int receiveImmediate(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) override;
  int sendData(const unsigned char* data, std::uint32_t length) override;
  int receiveAndWait(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) override;
  std::uint32_t isAlive() override;
  int confirm() override;

  // AP_OK and a normal deallocation give 0, every other primary return code 12.
  static int mapAppcRC(std::uint16_t primary, std::uint32_t secondary);

  enum State : std::uint32_t { STATE_RESET = 0, STATE_STARTED = 1, STATE_SEND = 2, STATE_RECEIVE = 4 };
  std::uint32_t state() const { return transportState_; }
  bool isAllocated() const { return allocated_ != 0; }

  // Character sets of CONVERT: A for names, AE for user ID, password and the '.' of a name.
  enum CharSet { CHARSET_A, CHARSET_AE };
  // ASCII to EBCDIC through CONVERT; 0 or 12 (logged).
  int convert(CharSet set, const char* source, std::uint32_t length, unsigned char* target);

 private:
  int issue(void* vcb);
  void logVerb(std::uint32_t line, std::uint16_t primary, std::uint32_t secondary);
  int waitForSend();
  int prepareToReceive();
  int endTp();
  int fillAllocate(ALLOCATE& vcb, const PiCoConnectParms& parms);
  int receiveRecordVerb(std::uint16_t opcode, unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out);
  void applyWhatReceived(std::uint16_t whatReceived);

  std::uint32_t convId_ = 0;
  std::uint32_t transportState_ = STATE_RESET;
  unsigned char tpId_[8] = {};
  std::unique_ptr<unsigned char[]> verbBlock_;
  std::unique_ptr<unsigned char[]> turnBlock_;
  std::uint32_t recordStart_ = 1;
  std::uint32_t allocated_ = 0;
  bool tpStarted_ = false;
  HMODULE appcModule_ = nullptr;
  HMODULE csvModule_ = nullptr;
  PiCoAppcEntries entries_;
};
