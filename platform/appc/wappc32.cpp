// wappc32: WinAPPCStartup and APPC. Keeps the process's transaction programs and their
// conversations, allocates conversations to the partner LUs of the node configuration and
// hands every other verb to its conversation.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "appcwire.h"
#include "conversation.h"
#include "ebcdic.h"
#include "snanode.h"
#include "socketio.h"
#include "winappc.h"

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kAttachReplyTimeoutMs = 10000;
constexpr std::size_t kMaxTps = 256;

struct Tp {
  std::vector<std::uint32_t> conversations;
};

struct Registry {
  std::mutex mutex;
  std::uint64_t nextTp = 1;
  std::uint32_t nextConversation = 1;
  std::map<std::uint64_t, Tp> tps;
  std::map<std::uint32_t, std::shared_ptr<wappc::Conversation>> conversations;
};

Registry& registry() {
  static Registry r;
  return r;
}

void setRc(void* block, std::uint16_t primary, std::uint32_t secondary) {
  auto* h = static_cast<APPC_HDR*>(block);
  h->primary_rc = primary;
  h->secondary_rc = secondary;
}

std::uint64_t tpKey(const std::uint8_t* id) {
  std::uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = k << 8 | id[i];
  return k;
}

bool nodeActive(hvx::sna::NodeConfig& node) {
  return hvx::sna::readNodeConfig(node) == hvx::sna::NodeResult::OK && node.state == hvx::sna::NodeState::ACTIVE;
}

std::string trimmed(const std::uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

bool blankField(const std::uint8_t* p, std::size_t n, std::uint8_t blank) {
  return std::all_of(p, p + n, [&](std::uint8_t c) { return c == blank || c == 0; });
}

void tpStarted(TP_STARTED& v) {
  hvx::sna::NodeConfig node;
  if (!nodeActive(node)) return setRc(&v, AP_COMM_SUBSYSTEM_NOT_LOADED, AP_NODE_NOT_ACTIVE);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.tps.size() >= kMaxTps) return setRc(&v, AP_PARAMETER_CHECK, AP_TP_LIMIT);
  std::uint64_t id = r.nextTp++;
  for (int i = 7; i >= 0; --i, id >>= 8) v.tp_id[i] = static_cast<std::uint8_t>(id);
  r.tps[tpKey(v.tp_id)] = Tp{};
}

// The partner the ALLOCATE names: the fully qualified name when given (EBCDIC), else the alias.
std::string partnerName(const ALLOCATE& v) {
  if (!blankField(v.fqplu_name, sizeof v.fqplu_name, 0x40)) {
    std::uint8_t ascii[sizeof v.fqplu_name];
    for (std::size_t i = 0; i < sizeof ascii; ++i) ascii[i] = csv::kEbcdicToAscii[v.fqplu_name[i]];
    return trimmed(ascii, sizeof ascii);
  }
  return trimmed(v.plu_alias, sizeof v.plu_alias);
}

void allocate(ALLOCATE& v) {
  v.conv_id = 0;
  v.sense_data = 0;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    if (!r.tps.count(tpKey(v.tp_id))) return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_TP_ID);
    if (r.conversations.size() >= APPC_MAX_CONVERSATIONS) return setRc(&v, AP_PARAMETER_CHECK, AP_TP_LIMIT);
  }
  if (v.conv_type != AP_BASIC) return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_CONV_TYPE);
  if (v.sync_level != AP_SYNC_NONE && v.sync_level != AP_SYNC_CONFIRM)
    return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_SYNC_LEVEL);
  if (v.rtn_ctl != AP_WHEN_SESSION_ALLOCATED) return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_RETURN_CONTROL);
  if (v.security != AP_SECURITY_NONE && v.security != AP_SECURITY_PGM)
    return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_SECURITY);

  hvx::sna::NodeConfig node;
  if (!nodeActive(node)) return setRc(&v, AP_COMM_SUBSYSTEM_NOT_LOADED, AP_NODE_NOT_ACTIVE);
  std::string name = partnerName(v);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const hvx::sna::PartnerLu* partner = node.findPartner(name);
  if (!partner) return setRc(&v, AP_PARAMETER_CHECK, AP_UNKNOWN_PARTNER);

  int fd = wappc::connectLoopback(partner->port, kConnectTimeoutMs);
  if (fd < 0) return setRc(&v, AP_ALLOCATION_ERROR, AP_ALLOCATION_FAILURE_RETRY);

  appcwire::WireAttach attach;
  attach.convType = v.conv_type;
  attach.syncLevel = v.sync_level;
  attach.security = v.security;
  std::memset(attach.partner, ' ', sizeof attach.partner);
  std::memcpy(attach.partner, name.data(), std::min(name.size(), sizeof attach.partner));
  std::memcpy(attach.modeName, v.mode_name, sizeof attach.modeName);
  std::memcpy(attach.tpName, v.tp_name, sizeof attach.tpName);
  if (v.security == AP_SECURITY_PGM) {
    std::memcpy(attach.userId, v.user_id, sizeof attach.userId);
    std::memcpy(attach.password, v.pwd, sizeof attach.password);
  } else {
    std::memset(attach.userId, 0x40, sizeof attach.userId);
    std::memset(attach.password, 0x40, sizeof attach.password);
  }
  std::uint8_t frame[appcwire::kWireHeaderSize + appcwire::kWireAttachSize];
  appcwire::encodeHeader(frame, appcwire::WIRE_ATTACH, 0, appcwire::kWireAttachSize);
  appcwire::encodeAttach(attach, frame + appcwire::kWireHeaderSize);
  std::memset(attach.password, 0, sizeof attach.password);  // it goes no further than the wire

  std::uint8_t reply[appcwire::kWireHeaderSize + 4];
  appcwire::WireHeader h;
  bool answered = wappc::writeAll(fd, frame, sizeof frame) == wappc::IoResult::OK &&
                  wappc::readable(fd, kAttachReplyTimeoutMs) &&
                  wappc::readFull(fd, reply, sizeof reply) == wappc::IoResult::OK && appcwire::decodeHeader(reply, h) &&
                  h.type == appcwire::WIRE_ATTACH_REPLY && h.length == 4;
  std::memset(frame, 0, sizeof frame);
  if (!answered) {
    ::close(fd);
    return setRc(&v, AP_ALLOCATION_ERROR, AP_ALLOCATION_FAILURE_NO_RETRY);
  }
  std::uint32_t sense = appcwire::getBe32(reply + appcwire::kWireHeaderSize);
  if (sense != 0) {
    ::close(fd);
    v.sense_data = sense;
    return setRc(&v, AP_ALLOCATION_ERROR, sense);
  }

  // The node's receive time-out: a partner that stops answering fails the conversation instead
  // of holding the caller for ever.
  int receiveTimeoutMs = static_cast<int>(std::min<std::uint64_t>(node.receiveTimeoutSeconds * 1000ull, 0x7FFFFFFF));
  auto conversation = std::make_shared<wappc::Conversation>(fd, v.sync_level == AP_SYNC_CONFIRM, receiveTimeoutMs);
  std::lock_guard lock(r.mutex);
  auto tp = r.tps.find(tpKey(v.tp_id));
  if (tp == r.tps.end()) {  // the program ended while the partner was answering
    conversation->end(true);
    return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_TP_ID);
  }
  std::uint32_t id = r.nextConversation++;
  if (r.nextConversation == 0) r.nextConversation = 1;
  r.conversations[id] = conversation;
  tp->second.conversations.push_back(id);
  v.conv_id = id;
}

void tpEnded(TP_ENDED& v) {
  if (v.type != AP_TP_SOFT && v.type != AP_TP_HARD) return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_TYPE);
  std::vector<std::shared_ptr<wappc::Conversation>> ending;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto tp = r.tps.find(tpKey(v.tp_id));
    if (tp == r.tps.end()) return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_TP_ID);
    for (std::uint32_t id : tp->second.conversations) {
      auto c = r.conversations.find(id);
      if (c == r.conversations.end()) continue;
      ending.push_back(c->second);
      r.conversations.erase(c);
    }
    r.tps.erase(tp);
  }
  for (auto& c : ending) {
    std::unique_lock lock(c->mutex(), std::try_to_lock);
    if (!lock.owns_lock()) {
      // Another thread is inside a verb on it: wake it, then end the conversation hard.
      c->interrupt();
      lock.lock();
      c->end(true);
    } else {
      c->end(v.type == AP_TP_HARD);
    }
  }
}

// The conversation a verb names, checked against its transaction program.
std::shared_ptr<wappc::Conversation> find(void* block, const std::uint8_t* tpId, std::uint32_t convId) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto tp = r.tps.find(tpKey(tpId));
  if (tp == r.tps.end()) {
    setRc(block, AP_PARAMETER_CHECK, AP_BAD_TP_ID);
    return nullptr;
  }
  const auto& ids = tp->second.conversations;
  auto c = r.conversations.find(convId);
  if (c == r.conversations.end() || std::find(ids.begin(), ids.end(), convId) == ids.end()) {
    setRc(block, AP_PARAMETER_CHECK, AP_BAD_CONV_ID);
    return nullptr;
  }
  return c->second;
}

// Forgets a conversation that ended during a verb.
void forgetIfFinished(const std::shared_ptr<wappc::Conversation>& c, const std::uint8_t* tpId, std::uint32_t convId) {
  if (!c->finished()) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.conversations.find(convId);
  if (it != r.conversations.end() && it->second == c) r.conversations.erase(it);
  auto tp = r.tps.find(tpKey(tpId));
  if (tp != r.tps.end()) std::erase(tp->second.conversations, convId);
}

template <class Block, class Verb>
void onConversation(Block& v, Verb verb) {
  auto c = find(&v, v.tp_id, v.conv_id);
  if (!c) return;
  {
    std::lock_guard lock(c->mutex());
    if (c->finished()) return setRc(&v, AP_PARAMETER_CHECK, AP_BAD_CONV_ID);
    verb(*c);
  }
  forgetIfFinished(c, v.tp_id, v.conv_id);
}

}  // namespace

extern "C" int WinAPPCStartup(std::uint16_t version, WAPPCDATA* data) {
  if (version != 1) return 1;
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = 1;
    std::strncpy(data->szDescription, "loopback SNA node", sizeof data->szDescription - 1);
  }
  return 0;
}

extern "C" void APPC(void* vcb) {
  if (!vcb) return;
  auto* h = static_cast<APPC_HDR*>(vcb);
  h->primary_rc = AP_OK;
  h->secondary_rc = AP_NO_SECONDARY;
  switch (h->opcode) {
    case AP_TP_STARTED: return tpStarted(*static_cast<TP_STARTED*>(vcb));
    case AP_ALLOCATE: return allocate(*static_cast<ALLOCATE*>(vcb));
    case AP_TP_ENDED: return tpEnded(*static_cast<TP_ENDED*>(vcb));
    case AP_SEND_DATA: {
      auto& v = *static_cast<SEND_DATA*>(vcb);
      return onConversation(v, [&](wappc::Conversation& c) { c.sendData(v); });
    }
    case AP_FLUSH: {
      auto& v = *static_cast<FLUSH*>(vcb);
      return onConversation(v, [&](wappc::Conversation& c) { c.flush(v); });
    }
    case AP_CONFIRM: {
      auto& v = *static_cast<CONFIRM*>(vcb);
      return onConversation(v, [&](wappc::Conversation& c) { c.confirm(v); });
    }
    case AP_PREPARE_TO_RECEIVE: {
      auto& v = *static_cast<PREPARE_TO_RECEIVE*>(vcb);
      return onConversation(v, [&](wappc::Conversation& c) { c.prepareToReceive(v); });
    }
    case AP_RECEIVE_AND_WAIT: {
      auto& v = *static_cast<RECEIVE_AND_WAIT*>(vcb);
      return onConversation(v, [&](wappc::Conversation& c) { c.receive(v, true); });
    }
    case AP_RECEIVE_IMMEDIATE: {
      auto& v = *static_cast<RECEIVE_IMMEDIATE*>(vcb);
      return onConversation(v, [&](wappc::Conversation& c) { c.receive(v, false); });
    }
    default: h->primary_rc = AP_INVALID_VERB; return;
  }
}
