// The sign-on conversation: one verify request record and one reply record on a short-lived
// conversation with the host's sign-on transaction program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <pisysecure.h>
#include <windows.h>

#include "comminternal.h"
#include "convert.h"
#include "picoconversation.h"

class PiPiConnection;

class PiSySignOnConversation : public PiCoConversationBase {
 public:
  ~PiSySignOnConversation() override = default;
  virtual unsigned verify(const PiNlString& userId, const PiNlString& password) = 0;
};

class PiSyAppcSignOnConversation : public PiSySignOnConversation {
 public:
  explicit PiSyAppcSignOnConversation(const PiNlString& systemName);
  ~PiSyAppcSignOnConversation() override;

  // 0 or the host's reply code (1-255, or 256 + a byte); 17 when the conversation could not be
  // opened, a field could not be converted or is too long, or the exchange failed, also for a
  // malformed reply; 19 when the reply's item 6 is not zero.
  unsigned verify(const PiNlString& userId, const PiNlString& password) override;

  unsigned lastResult() const { return lastResult_; }

  // The request record without its length field, and the fields' rules.
  static constexpr std::size_t kRequestLength = 30;
  static constexpr std::size_t kFieldLength = 10;
  static constexpr std::uint32_t kReplyBufferSize = 512;
  // A password of fewer than 10 characters made only of '1' to '8' gets a "Q" in front.
  static std::string hostPassword(const std::string& password);
  // Walks the reply's items (LL stripped); 0, a reply code, 17 malformed, 19 bad item 6.
  static unsigned walkReply(const unsigned char* reply, std::size_t received);

 private:
  PiSySecureString newPassword_;
  PiNlString systemName_;
  unsigned lastResult_ = 0;
  PiPiConnection* connection_ = nullptr;
  HMODULE csvModule_ = nullptr;
  hvxcomm::AcsSvcFn acssvc_ = nullptr;
};
