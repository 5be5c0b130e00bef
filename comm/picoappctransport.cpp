// The WinAPPC transport: TP_STARTED and ALLOCATE at connect, SEND_DATA and FLUSH in send state,
// RECEIVE_AND_WAIT and RECEIVE_IMMEDIATE with the record length stripped, TP_ENDED at the end.
#include "picoappctransport.h"

#include <cctype>
#include <cstring>
#include <new>

#include <hvxbyteorder.h>

#include "comminternal.h"
#include "convert.h"
#include "picoconversation.h"

namespace {
constexpr std::uint32_t kUnit = 0x0007;
constexpr std::uint32_t idConnect = traceId(TRACE_COMP_COMM, kUnit, 0x01);
constexpr std::uint32_t idFlush = traceId(TRACE_COMP_COMM, kUnit, 0x02);
constexpr std::uint32_t idReceiveImmediate = traceId(TRACE_COMP_COMM, kUnit, 0x03);
constexpr std::uint32_t idDisconnect = traceId(TRACE_COMP_COMM, kUnit, 0x04);
constexpr std::uint32_t idConfirm = traceId(TRACE_COMP_COMM, kUnit, 0x05);
constexpr std::uint32_t idSend = traceId(TRACE_COMP_COMM, kUnit, 0x06);
constexpr std::uint32_t idReceiveAndWait = traceId(TRACE_COMP_COMM, kUnit, 0x07);
constexpr std::uint32_t idConvert = traceId(TRACE_COMP_COMM, kUnit, 0x08);
constexpr std::uint32_t idWaitForSend = traceId(TRACE_COMP_COMM, kUnit, 0x09);
constexpr std::uint32_t idPrepareToReceive = traceId(TRACE_COMP_COMM, kUnit, 0x0A);
constexpr std::uint32_t idEndTp = traceId(TRACE_COMP_COMM, kUnit, 0x0B);
constexpr std::uint32_t idAlive = traceId(TRACE_COMP_COMM, kUnit, 0x0C);

constexpr int kFailed = 12;
constexpr std::size_t kFqNameField = 17;
constexpr std::size_t kAliasField = 8;
constexpr std::size_t kSecurityField = 10;

template <class T>
T& blockAs(unsigned char* block) {
  std::memset(block, 0, APPC_VCB_SIZE);
  return *reinterpret_cast<T*>(block);
}

// A cleared verb block of a verb on the conversation: opcode, basic conversation, TP and
// conversation ID filled in.
template <class T>
T& conversationVerb(unsigned char* block, std::uint16_t opcode, const unsigned char (&tpId)[8], std::uint32_t convId) {
  T& vcb = blockAs<T>(block);
  vcb.opcode = opcode;
  vcb.opext = AP_BASIC_CONVERSATION;
  std::memcpy(vcb.tp_id, tpId, sizeof vcb.tp_id);
  vcb.conv_id = convId;
  return vcb;
}
}  // namespace

PiCoAppcTransport::PiCoAppcTransport()
    : verbBlock_(hvxcomm::bytesOrNull(APPC_VCB_SIZE)), turnBlock_(hvxcomm::bytesOrNull(APPC_VCB_SIZE)) {
  appcModule_ = LoadLibraryA("wappc32.dll");
  if (appcModule_ != nullptr) {
    entries_.startup = hvxcomm::procAs<WinAPPCStartupFn>(GetProcAddress(appcModule_, "WinAPPCStartup"));
    entries_.appc = hvxcomm::procAs<APPCFn>(GetProcAddress(appcModule_, "APPC"));
  }
  csvModule_ = LoadLibraryA("wincsv32.dll");
  if (csvModule_ != nullptr) {
    entries_.acssvc = hvxcomm::procAs<PiCoAcsSvcFn>(GetProcAddress(csvModule_, "ACSSVC"));
  }
}

PiCoAppcTransport::PiCoAppcTransport(const PiCoAppcEntries& entries)
    : verbBlock_(hvxcomm::bytesOrNull(APPC_VCB_SIZE)),
      turnBlock_(hvxcomm::bytesOrNull(APPC_VCB_SIZE)),
      entries_(entries) {}

PiCoAppcTransport::~PiCoAppcTransport() {
  disconnect();
  if (verbBlock_ != nullptr) hvxcomm::wipe(verbBlock_.get(), APPC_VCB_SIZE);
  if (appcModule_ != nullptr) FreeLibrary(appcModule_);
  if (csvModule_ != nullptr) FreeLibrary(csvModule_);
}

int PiCoAppcTransport::mapAppcRC(std::uint16_t primary, std::uint32_t) {
  return primary == AP_OK || primary == AP_DEALLOC_NORMAL ? 0 : kFailed;
}

void PiCoAppcTransport::logVerb(std::uint32_t line, std::uint16_t primary, std::uint32_t secondary) {
  hvxcomm::logTransport().LogMessage(520, line, "sss", std::to_string(primary), std::to_string(secondary), "0");
}

int PiCoAppcTransport::issue(void* vcb) {
  if (entries_.appc == nullptr) {
    auto* hdr = static_cast<APPC_HDR*>(vcb);
    hdr->primary_rc = AP_COMM_SUBSYSTEM_NOT_LOADED;
    return kFailed;
  }
  entries_.appc(vcb);
  auto* hdr = static_cast<APPC_HDR*>(vcb);
  return mapAppcRC(hdr->primary_rc, hdr->secondary_rc);
}

int PiCoAppcTransport::convert(CharSet set, const char* source, std::uint32_t length, unsigned char* target) {
  TraceScope scope(idConvert);
  return scope.result(static_cast<std::uint16_t>(
      hvxcomm::convertToEbcdic(entries_.acssvc, set == CHARSET_A ? hvxcomm::CONVERT_SET_A : hvxcomm::CONVERT_SET_AE,
                               source, length, target, hvxcomm::logTransport(), __LINE__)));
}

int PiCoAppcTransport::fillAllocate(ALLOCATE& vcb, const PiCoConnectParms& parms) {
  vcb.opcode = AP_ALLOCATE;
  vcb.opext = AP_BASIC_CONVERSATION;
  std::memcpy(vcb.tp_id, tpId_, sizeof tpId_);
  vcb.conv_type = AP_BASIC;
  vcb.sync_level = parms.syncLevel == 1 ? AP_SYNC_CONFIRM : AP_SYNC_NONE;
  vcb.rtn_ctl = AP_WHEN_SESSION_ALLOCATED;

  const char* mode = parms.modeName != nullptr ? parms.modeName : "";
  std::size_t modeLength = std::strlen(mode);
  std::memset(vcb.mode_name, 0x40, sizeof vcb.mode_name);
  if (modeLength > sizeof vcb.mode_name) return kFailed;
  if (modeLength > 0 && convert(CHARSET_A, mode, static_cast<std::uint32_t>(modeLength), vcb.mode_name) != 0)
    return kFailed;

  std::memset(vcb.tp_name, 0x40, sizeof vcb.tp_name);
  const char* tp = parms.tpName != nullptr ? parms.tpName : "";
  std::size_t tpLength = std::strlen(tp);
  if (tpLength > sizeof vcb.tp_name) return kFailed;
  std::memcpy(vcb.tp_name, tp, tpLength);

  // The partner: a name with a '.' is a fully qualified LU name, any other an alias. A name
  // that does not fit its field is refused; cutting it could reach another partner.
  std::string partner = parms.systemName != nullptr ? parms.systemName : "";
  for (char& c : partner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::memset(vcb.plu_alias, ' ', sizeof vcb.plu_alias);
  std::memset(vcb.fqplu_name, 0x40, sizeof vcb.fqplu_name);
  std::size_t dot = partner.find('.');
  if (dot != std::string::npos) {
    if (partner.size() > kFqNameField || dot == 0 || dot + 1 == partner.size()) {
      hvxcomm::logTransport().LogMessage(520, __LINE__, "sss", "partner name", std::to_string(partner.size()), "0");
      return kFailed;
    }
    if (convert(CHARSET_A, partner.data(), static_cast<std::uint32_t>(dot), vcb.fqplu_name) != 0 ||
        convert(CHARSET_AE, ".", 1, vcb.fqplu_name + dot) != 0 ||
        convert(CHARSET_A, partner.data() + dot + 1, static_cast<std::uint32_t>(partner.size() - dot - 1),
                vcb.fqplu_name + dot + 1) != 0) {
      return kFailed;
    }
  } else {
    if (partner.empty() || partner.size() > kAliasField) {
      hvxcomm::logTransport().LogMessage(520, __LINE__, "sss", "partner alias", std::to_string(partner.size()), "0");
      return kFailed;
    }
    std::memcpy(vcb.plu_alias, partner.data(), partner.size());
  }

  if (parms.userId != nullptr && parms.password != nullptr) {
    vcb.security = AP_SECURITY_PGM;
    std::memset(vcb.user_id, 0x40, sizeof vcb.user_id);
    std::memset(vcb.pwd, 0x40, sizeof vcb.pwd);
    std::size_t userLength = std::strlen(parms.userId);
    std::size_t pwdLength = std::strlen(parms.password);
    if (userLength > kSecurityField || pwdLength > kSecurityField) {
      hvxcomm::logTransport().LogMessage(520, __LINE__, "sss", "security field", "10", "0");
      return kFailed;
    }
    if (userLength > 0 && convert(CHARSET_AE, parms.userId, static_cast<std::uint32_t>(userLength), vcb.user_id) != 0)
      return kFailed;
    if (pwdLength > 0 && convert(CHARSET_AE, parms.password, static_cast<std::uint32_t>(pwdLength), vcb.pwd) != 0)
      return kFailed;
  } else {
    vcb.security = AP_SECURITY_NONE;
  }
  return 0;
}

int PiCoAppcTransport::connect(const PiCoConnectParms& parms) {
  TraceScope scope(idConnect);
  if (recordBuffer_ == nullptr || verbBlock_ == nullptr || turnBlock_ == nullptr) return scope.result(kFailed);
  if (entries_.startup == nullptr || entries_.startup(1, nullptr) != 0) {
    scope.error(1);
    return scope.result(kFailed);
  }
  if (allocated_ != 0 || tpStarted_) disconnect();

  auto& started = blockAs<TP_STARTED>(verbBlock_.get());
  started.opcode = AP_TP_STARTED;
  started.opext = AP_BASIC_CONVERSATION;
  if (issue(&started) != 0) {
    logVerb(__LINE__, started.primary_rc, started.secondary_rc);
    return scope.result(kFailed);
  }
  std::memcpy(tpId_, started.tp_id, sizeof tpId_);
  tpStarted_ = true;
  transportState_ = STATE_STARTED;

  auto& alloc = blockAs<ALLOCATE>(verbBlock_.get());
  int rc = fillAllocate(alloc, parms);
  if (rc == 0) {
    rc = issue(&alloc);
    if (rc != 0) logVerb(__LINE__, alloc.primary_rc, alloc.secondary_rc);
  }
  std::uint32_t convId = alloc.conv_id;
  // The password is not kept in the block once the verb has run.
  hvxcomm::wipe(alloc.pwd, sizeof alloc.pwd);
  hvxcomm::wipe(alloc.user_id, sizeof alloc.user_id);
  recordStart_ = 1;
  if (rc != 0) {
    endTp();
    return scope.result(kFailed);
  }
  convId_ = convId;
  allocated_ = 1;
  transportState_ = STATE_SEND;
  return scope.result(0);
}

int PiCoAppcTransport::endTp() {
  TraceScope scope(idEndTp);
  if (!tpStarted_) return scope.result(0);
  auto tpEnded = [this](std::uint8_t type) -> TP_ENDED& {
    auto& ended = blockAs<TP_ENDED>(verbBlock_.get());
    ended.opcode = AP_TP_ENDED;
    std::memcpy(ended.tp_id, tpId_, sizeof tpId_);
    ended.type = type;
    return ended;
  };
  TP_ENDED& soft = tpEnded(AP_TP_SOFT);
  if (issue(&soft) != 0) {
    logVerb(__LINE__, soft.primary_rc, soft.secondary_rc);
    TP_ENDED& hard = tpEnded(AP_TP_HARD);
    issue(&hard);
  }
  tpStarted_ = false;
  allocated_ = 0;
  transportState_ = STATE_RESET;
  return scope.result(0);
}

int PiCoAppcTransport::disconnect() {
  TraceScope scope(idDisconnect);
  endTp();
  return scope.result(0);
}

int PiCoAppcTransport::waitForSend() {
  TraceScope scope(idWaitForSend);
  auto& rcv = conversationVerb<RECEIVE_AND_WAIT>(turnBlock_.get(), AP_RECEIVE_AND_WAIT, tpId_, convId_);
  rcv.fill = AP_FILL_BUFFER;
  rcv.rtn_status = AP_STATUS_WITH_DATA;
  rcv.max_len = 0;
  rcv.dptr = nullptr;
  if (issue(&rcv) != 0) {
    logVerb(__LINE__, rcv.primary_rc, rcv.secondary_rc);
    return scope.result(kFailed);
  }
  if (rcv.primary_rc == AP_DEALLOC_NORMAL) {
    allocated_ = 0;
    return scope.result(kFailed);
  }
  if ((rcv.what_rcvd & 0x00FF) == AP_SEND || (rcv.what_rcvd & 0x00FF) == AP_CONFIRM_SEND) {
    transportState_ = STATE_SEND;
    recordStart_ = 1;
    return scope.result(0);
  }
  // Data arrived where the turn was expected: the partner is out of step with us.
  return scope.result(kFailed);
}

int PiCoAppcTransport::sendData(const unsigned char* data, std::uint32_t length) {
  TraceScope scope(idSend);
  if (allocated_ == 0) return scope.result(kFailed);
  if (length > 0xFFFF || (length > 0 && data == nullptr)) return scope.result(kFailed);
  if (transportState_ != STATE_SEND) {
    int rc = waitForSend();
    if (rc != 0) return scope.result(static_cast<std::uint16_t>(rc));
  }
  auto& send = conversationVerb<SEND_DATA>(verbBlock_.get(), AP_SEND_DATA, tpId_, convId_);
  send.dlen = static_cast<std::uint16_t>(length);
  send.dptr = data;
  if (issue(&send) != 0) {
    logVerb(__LINE__, send.primary_rc, send.secondary_rc);
    return scope.result(kFailed);
  }
  return scope.result(0);
}

int PiCoAppcTransport::flush() {
  TraceScope scope(idFlush);
  if (allocated_ == 0) return scope.result(kFailed);
  if (transportState_ != STATE_SEND) return scope.result(0);
  auto& flush = conversationVerb<FLUSH>(verbBlock_.get(), AP_FLUSH, tpId_, convId_);
  if (issue(&flush) != 0) {
    logVerb(__LINE__, flush.primary_rc, flush.secondary_rc);
    return scope.result(kFailed);
  }
  return scope.result(0);
}

void PiCoAppcTransport::applyWhatReceived(std::uint16_t whatReceived) {
  switch (whatReceived) {
    case AP_SEND:
    case AP_CONFIRM_SEND:
    case AP_DATA_COMPLETE_SEND:
    case AP_DATA_COMPLETE_CONFIRM_SEND:
    case AP_DATA_SEND:
    case AP_DATA_CONFIRM_SEND:
      transportState_ = STATE_SEND;
      recordStart_ = 1;
      break;
    case AP_DATA_COMPLETE:
    case AP_DATA:
      transportState_ = STATE_RECEIVE;
      recordStart_ = 1;
      break;
    case AP_DATA_INCOMPLETE: transportState_ = STATE_RECEIVE; break;
    default: break;
  }
}

int PiCoAppcTransport::receiveRecordVerb(std::uint16_t opcode, unsigned char* buffer, std::uint32_t maximum,
                                         std::uint32_t& out) {
  out = 0;
  if (maximum > PiCoTransport::kRecordBufferSize - 2) maximum = PiCoTransport::kRecordBufferSize - 2;
  const bool stripLength = recordStart_ == 1;
  auto& rcv = conversationVerb<RECEIVE_AND_WAIT>(verbBlock_.get(), opcode, tpId_, convId_);
  rcv.fill = AP_FILL_LL;
  rcv.rtn_status = AP_STATUS_WITH_DATA;
  std::uint32_t room = stripLength ? maximum + 2 : maximum;
  if (room > 0xFFFF) room = 0xFFFF;
  rcv.max_len = static_cast<std::uint16_t>(room);
  rcv.dptr = stripLength ? recordBuffer_.get() : buffer;
  int rc = issue(&rcv);
  if (rc != 0) {
    if (rcv.primary_rc == AP_UNSUCCESSFUL && opcode == AP_RECEIVE_IMMEDIATE) return PICO_COMM_NOTHING_RECEIVED;
    logVerb(__LINE__, rcv.primary_rc, rcv.secondary_rc);
    return kFailed;
  }
  std::uint32_t got = rcv.dlen;
  if (got > room) return kFailed;
  if (stripLength && got > 0) {
    // A record starts with its length, which counts itself.
    if (got < 2) return kFailed;
    std::uint16_t ll = hvx::byteorder::getBe16(recordBuffer_.get());
    if (ll < 2 || ll > 0x7FFF) return kFailed;
    if (got - 2 > maximum) return kFailed;
    std::memcpy(buffer, recordBuffer_.get() + 2, got - 2);
    got -= 2;
    recordStart_ = 0;
  }
  out = got;
  applyWhatReceived(rcv.what_rcvd);
  if (rcv.primary_rc == AP_DEALLOC_NORMAL) {
    // The partner ended the conversation: nothing more will come on it.
    allocated_ = 0;
    transportState_ = STATE_RESET;
  }
  return 0;
}

int PiCoAppcTransport::receiveAndWait(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) {
  TraceScope scope(idReceiveAndWait);
  out = 0;
  if (allocated_ == 0) return scope.result(kFailed);
  return scope.result(static_cast<std::uint16_t>(receiveRecordVerb(AP_RECEIVE_AND_WAIT, buffer, maximum, out)));
}

int PiCoAppcTransport::prepareToReceive() {
  TraceScope scope(idPrepareToReceive);
  auto& prep = conversationVerb<PREPARE_TO_RECEIVE>(turnBlock_.get(), AP_PREPARE_TO_RECEIVE, tpId_, convId_);
  prep.ptr_type = AP_PTR_FLUSH;
  if (issue(&prep) != 0) {
    logVerb(__LINE__, prep.primary_rc, prep.secondary_rc);
    return scope.result(kFailed);
  }
  transportState_ = STATE_RECEIVE;
  return scope.result(0);
}

int PiCoAppcTransport::receiveImmediate(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) {
  TraceScope scope(idReceiveImmediate);
  out = 0;
  if (allocated_ == 0) return scope.result(kFailed);
  if (transportState_ == STATE_SEND) {
    int rc = prepareToReceive();
    if (rc != 0) return scope.result(static_cast<std::uint16_t>(rc));
  }
  return scope.result(static_cast<std::uint16_t>(receiveRecordVerb(AP_RECEIVE_IMMEDIATE, buffer, maximum, out)));
}

int PiCoAppcTransport::confirm() {
  TraceScope scope(idConfirm);
  if (allocated_ == 0) return scope.result(kFailed);
  auto& conf = conversationVerb<CONFIRM>(verbBlock_.get(), AP_CONFIRM, tpId_, convId_);
  if (issue(&conf) != 0) {
    logVerb(__LINE__, conf.primary_rc, conf.secondary_rc);
    return scope.result(kFailed);
  }
  return scope.result(0);
}

std::uint32_t PiCoAppcTransport::isAlive() {
  TraceScope scope(idAlive);
  if (allocated_ == 0) return 0;
  if (transportState_ == STATE_SEND) return sendData(nullptr, 0) == 0 ? 1 : 0;
  return transportState_ != STATE_RESET ? 1 : 0;
}
