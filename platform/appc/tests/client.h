// The allocating side of the wappc32 tests: issues the verbs through APPC the way a client
// program fills the blocks, with a node configuration that points at a test partner.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "snanode.h"
#include "winappc.h"

namespace apptest {

inline void writeNode(std::uint16_t port, hvx::sna::NodeState state = hvx::sna::NodeState::ACTIVE) {
  hvx::sna::NodeConfig c;
  c.state = state;
  c.partners.push_back({"MXHOST", "HVXNET.MXHOST", port, "1 test host"});
  hvx::sna::writeNodeConfig(c);
}

template <class Block>
Block zeroed(std::uint16_t opcode) {
  Block b;
  std::memset(&b, 0, sizeof b);
  b.opcode = opcode;
  return b;
}

inline void fill(std::uint8_t* field, std::size_t n, const std::vector<std::uint8_t>& value, std::uint8_t pad) {
  std::memset(field, pad, n);
  std::memcpy(field, value.data(), std::min(n, value.size()));
}

// "XFSMODE" and "MXHOST" in EBCDIC, and the file-server program name.
inline const std::vector<std::uint8_t> kModeEbcdic = {0xE7, 0xC6, 0xE2, 0xD4, 0xD6, 0xC4, 0xC5};
inline const std::vector<std::uint8_t> kFsTp = {0x30, 0xF0, 0xF2, 0xC8};

struct Client {
  std::uint8_t tpId[8] = {};
  std::uint32_t convId = 0;

  std::uint16_t start() {
    auto v = zeroed<TP_STARTED>(AP_TP_STARTED);
    APPC(&v);
    std::memcpy(tpId, v.tp_id, 8);
    return v.primary_rc;
  }

  // Allocates by alias (ASCII) or, when alias is empty, by the fully qualified name in EBCDIC.
  ALLOCATE allocate(const std::string& alias, const std::vector<std::uint8_t>& fqEbcdic = {},
                    const std::vector<std::uint8_t>& userId = {}, const std::vector<std::uint8_t>& pwd = {},
                    bool security = false, std::uint8_t syncLevel = AP_SYNC_NONE) {
    auto v = zeroed<ALLOCATE>(AP_ALLOCATE);
    std::memcpy(v.tp_id, tpId, 8);
    v.conv_type = AP_BASIC;
    v.sync_level = syncLevel;
    v.rtn_ctl = AP_WHEN_SESSION_ALLOCATED;
    fill(v.mode_name, sizeof v.mode_name, kModeEbcdic, 0x40);
    fill(v.tp_name, sizeof v.tp_name, kFsTp, 0x40);
    std::memset(v.fqplu_name, 0x40, sizeof v.fqplu_name);
    if (alias.empty())
      fill(v.fqplu_name, sizeof v.fqplu_name, fqEbcdic, 0x40);
    else
      fill(v.plu_alias, sizeof v.plu_alias, {alias.begin(), alias.end()}, ' ');
    if (security) {
      v.security = AP_SECURITY_PGM;
      fill(v.user_id, sizeof v.user_id, userId, 0x40);
      fill(v.pwd, sizeof v.pwd, pwd, 0x40);
    }
    APPC(&v);
    convId = v.conv_id;
    return v;
  }

  SEND_DATA send(const std::vector<std::uint8_t>& bytes) {
    auto v = zeroed<SEND_DATA>(AP_SEND_DATA);
    std::memcpy(v.tp_id, tpId, 8);
    v.conv_id = convId;
    v.dlen = static_cast<std::uint16_t>(bytes.size());
    v.dptr = bytes.data();
    APPC(&v);
    return v;
  }

  template <class Block>
  Block simple(std::uint16_t opcode) {
    auto v = zeroed<Block>(opcode);
    std::memcpy(v.tp_id, tpId, 8);
    v.conv_id = convId;
    if constexpr (std::is_same_v<Block, PREPARE_TO_RECEIVE>) v.ptr_type = AP_PTR_FLUSH;
    APPC(&v);
    return v;
  }
  FLUSH flush() { return simple<FLUSH>(AP_FLUSH); }
  CONFIRM confirm() { return simple<CONFIRM>(AP_CONFIRM); }
  PREPARE_TO_RECEIVE prepareToReceive() { return simple<PREPARE_TO_RECEIVE>(AP_PREPARE_TO_RECEIVE); }

  RECEIVE_AND_WAIT receive(std::vector<std::uint8_t>& buffer, std::uint16_t maxLen, bool wait = true,
                           std::uint8_t fillMode = AP_FILL_LL, std::uint8_t status = AP_STATUS_WITH_DATA) {
    auto v = zeroed<RECEIVE_AND_WAIT>(wait ? AP_RECEIVE_AND_WAIT : AP_RECEIVE_IMMEDIATE);
    std::memcpy(v.tp_id, tpId, 8);
    v.conv_id = convId;
    v.fill = fillMode;
    v.rtn_status = status;
    buffer.assign(maxLen, 0);
    v.max_len = maxLen;
    v.dptr = maxLen ? buffer.data() : nullptr;
    APPC(&v);
    buffer.resize(v.dlen);
    return v;
  }

  std::uint16_t end(std::uint8_t type = AP_TP_SOFT) {
    auto v = zeroed<TP_ENDED>(AP_TP_ENDED);
    std::memcpy(v.tp_id, tpId, 8);
    v.type = type;
    APPC(&v);
    return v.primary_rc;
  }
};

}  // namespace apptest
