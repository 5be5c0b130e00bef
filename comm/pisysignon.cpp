// The sign-on exchange: builds the verify record, sends it, and walks the host's reply items.
#include "pisysignon.h"

#include <hvxbyteorder.h>
#include <cstring>
#include <vector>

#include "pipiconnection.h"

namespace {
constexpr unsigned kFailed = 17;
constexpr unsigned kBadItem6 = 19;

// X'06F3F0F1', the sign-on transaction program.
const char kSignOnTp[] = {'\x06', '\xF3', '\xF0', '\xF1', '\0'};

}  // namespace

PiSyAppcSignOnConversation::PiSyAppcSignOnConversation(const PiNlString& systemName) : systemName_(systemName) {
  syncLevelFlag = 0;
  bufferSize = 4096;
  setTpName(kSignOnTp);
  setModeName("XFSMODE");
  csvModule_ = LoadLibraryA("wincsv32.dll");
  if (csvModule_ != nullptr) acssvc_ = hvxcomm::procAs<hvxcomm::AcsSvcFn>(GetProcAddress(csvModule_, "ACSSVC"));
}

PiSyAppcSignOnConversation::~PiSyAppcSignOnConversation() {
  if (connection_ != nullptr) tqmPI_Disconnect(connection_);
  if (csvModule_ != nullptr) FreeLibrary(csvModule_);
}

std::string PiSyAppcSignOnConversation::hostPassword(const std::string& password) {
  if (password.size() >= kFieldLength) return password;
  for (char c : password) {
    if (c < '1' || c > '8') return password;
  }
  return "Q" + password;
}

unsigned PiSyAppcSignOnConversation::walkReply(const unsigned char* reply, std::size_t received) {
  if (reply == nullptr || received < 6) return kFailed;
  const long total = hvx::byteorder::getBe16(reply, 2);
  // The record's length counts from byte 2; a record that claims more than arrived is cut.
  if (static_cast<std::size_t>(total) + 2 > received) return kFailed;
  unsigned result = 0;
  long count = 1;
  std::size_t at = 6;
  while (count < total - 4) {
    if (at >= received) break;
    const std::size_t length = reply[at];
    if (length == 0) break;
    // Every item must hold its length and id bytes and lie inside what arrived.
    if (length < 2 || at + length > received) return kFailed;
    const unsigned char id = reply[at + 1];
    const unsigned char* data = reply + at + 2;
    const std::size_t dataLength = length - 2;
    switch (id) {
      case 0:
        if (dataLength < 1) return kFailed;
        result = data[0];
        break;
      case 2:
      case 3:
      case 4:
        if (dataLength < 8) return kFailed;
        break;
      case 5:
        if (dataLength < 2) return kFailed;
        break;
      case 6:
        if (dataLength < 8) return kFailed;
        for (std::size_t i = 0; i < 8; ++i) {
          if (data[i] != 0) return kBadItem6;
        }
        break;
      case 7:
        if (dataLength < 1) return kFailed;
        result = 256 + data[0];
        break;
      default: break;
    }
    count += static_cast<long>(length);
    at += length;
  }
  return result;
}

unsigned PiSyAppcSignOnConversation::verify(const PiNlString& userId, const PiNlString& password) {
  std::string user = userId.str();
  std::string pwd = hostPassword(password.str());
  unsigned result = kFailed;
  // A value that does not fit its field is refused, never cut: cutting would sign on as
  // someone else, or with another password.
  if (user.size() > kFieldLength || pwd.size() > kFieldLength) {
    hvxcomm::logSignOn().LogMessage(520, __LINE__, "sss", "field", std::to_string(kFieldLength), "0");
    PiSySecureString::wipe(pwd);
    lastResult_ = kFailed;
    return kFailed;
  }
  unsigned char record[2 + kRequestLength];
  std::memset(record, 0, sizeof record);
  unsigned char* body = record + 2;
  body[0] = 0x12;
  body[1] = 0x21;
  body[2] = 0x00;
  body[3] = 28;
  body[4] = 0xFF;
  body[5] = 0x00;  // verify
  body[6] = 12;
  body[7] = 1;
  std::memset(body + 8, 0x40, kFieldLength);
  body[18] = 12;
  body[19] = 2;
  std::memset(body + 20, 0x40, kFieldLength);
  bool converted =
      hvxcomm::convertToEbcdic(acssvc_, hvxcomm::CONVERT_SET_AE, user.data(), static_cast<std::uint32_t>(user.size()),
                               body + 8, hvxcomm::logSignOn(), __LINE__) == 0 &&
      hvxcomm::convertToEbcdic(acssvc_, hvxcomm::CONVERT_SET_AE, pwd.data(), static_cast<std::uint32_t>(pwd.size()),
                               body + 20, hvxcomm::logSignOn(), __LINE__) == 0;
  PiSySecureString::wipe(pwd);
  if (!converted) {
    hvxcomm::wipe(record, sizeof record);
    lastResult_ = kFailed;
    return kFailed;
  }

  if (tqmPI_Connect(systemName_.data(), this, nullptr, nullptr, &connection_) != 0) {
    connection_ = nullptr;
    hvxcomm::wipe(record, sizeof record);
    lastResult_ = kFailed;
    return kFailed;
  }
  std::vector<unsigned char> reply(kReplyBufferSize);
  int rc = connection_->sendRecord(body, kRequestLength);
  hvxcomm::wipe(record, sizeof record);
  std::uint32_t received = 0;
  if (rc == 0) rc = connection_->flush();
  if (rc == 0) {
    received = kReplyBufferSize;
    rc = connection_->receiveRecord(reply.data(), received);
  }
  tqmPI_Disconnect(connection_);
  connection_ = nullptr;
  if (rc == 0 && received > 0) result = walkReply(reply.data(), received);
  lastResult_ = result;
  return result;
}
