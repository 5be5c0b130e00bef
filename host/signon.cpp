// The sign-on transaction program: checks the verify record against the user table and
// answers with the reply record and its items, or with what the table scripts for the user.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "appcwire.h"
#include "ebcdic.h"
#include "programs.h"

namespace hvxhost {
namespace {

// The verify record: 0x12 0x21, length 28, 0xFF, kind 0, then two items of 12 bytes
// (length, id 1 or 2, ten EBCDIC bytes).
bool parseVerify(const std::vector<std::uint8_t>& r, std::string& user, std::string& password, std::string& why) {
  if (r.size() != 30) {
    why = "record of " + std::to_string(r.size()) + " bytes, not 30";
    return false;
  }
  if (r[0] != 0x12 || r[1] != 0x21 || appcwire::getBe16(r.data() + 2) != 28 || r[4] != 0xFF) {
    why = "bad record header";
    return false;
  }
  if (r[5] != 0) {
    why = "request kind " + std::to_string(r[5]) + " not offered";
    return false;
  }
  if (r[6] != 12 || r[7] != 1 || r[18] != 12 || r[19] != 2) {
    why = "bad items";
    return false;
  }
  user = fromEbcdic(r.data() + 8, 10);
  password = fromEbcdic(r.data() + 20, 10);
  return true;
}

struct Reply {
  std::vector<std::uint8_t> items;
  void item(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    items.push_back(static_cast<std::uint8_t>(data.size() + 2));
    items.push_back(id);
    items.insert(items.end(), data.begin(), data.end());
  }
  // Bytes 0-1 0x12 0xA1, 2-3 the length from offset 2, 4-5 0xFF and 0, then the items.
  std::vector<std::uint8_t> record(std::size_t extraLength = 0) const {
    std::vector<std::uint8_t> r = {0x12, 0xA1, 0, 0, 0xFF, 0x00};
    r.insert(r.end(), items.begin(), items.end());
    appcwire::putBe16(r.data() + 2, static_cast<std::uint16_t>(r.size() - 2 + extraLength));
    return r;
  }
};

std::vector<std::uint8_t> stamp(std::uint32_t seconds) {
  std::vector<std::uint8_t> v(8, 0);
  appcwire::putBe32(v.data(), seconds);
  return v;
}

// Items 2 to 5 carry the host's sign-on times and the days left on the password; item 6 is
// eight zero bytes.
void informationItems(Reply& reply, bool badItem6) {
  std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
  reply.item(2, stamp(now));
  reply.item(3, stamp(now - 86400));
  reply.item(4, stamp(now + 30 * 86400));
  reply.item(5, {0x00, 0x1E});
  std::vector<std::uint8_t> six(8, 0);
  if (badItem6) six[7] = 1;
  reply.item(6, six);
}

const char* scriptName(SignOnScript s) {
  switch (s) {
    case SignOnScript::CHECK: return "check";
    case SignOnScript::OK: return "ok";
    case SignOnScript::WARNING: return "warning";
    case SignOnScript::WRONG_PASSWORD: return "wrongpw";
    case SignOnScript::UNKNOWN_USER: return "unknown";
    case SignOnScript::EXPIRED: return "expired";
    case SignOnScript::CODE: return "code";
    case SignOnScript::BAD_ITEM6: return "baditem6";
    case SignOnScript::ZERO_ITEM: return "zeroitem";
    case SignOnScript::TRUNCATED: return "truncated";
    case SignOnScript::NO_REPLY: return "noreply";
    case SignOnScript::DROP: return "drop";
  }
  return "?";
}

}  // namespace

void runSignOn(HostConversation& conversation, HostContext& context) {
  std::vector<std::uint8_t> request, extra;
  // The verify record and the turn must come in time: an idle sign-on holds nothing for long.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(context.signOnTimeoutMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, ms.count()));
  };
  HostConversation::Event ev = conversation.receive(request, left());
  if (ev == HostConversation::Event::TIMED_OUT) {
    context.log.write("signon: no request record within " + std::to_string(context.signOnTimeoutMs / 1000) +
                      " s; line closed");
    return conversation.drop();
  }
  if (ev != HostConversation::Event::RECORD) {
    context.log.write("signon: no request record");
    return conversation.deallocate(true);
  }
  ev = conversation.receive(extra, left());
  if (ev == HostConversation::Event::TIMED_OUT) {
    context.log.write("signon: no turn within " + std::to_string(context.signOnTimeoutMs / 1000) + " s; line closed");
    return conversation.drop();
  }
  if (ev != HostConversation::Event::TURN) {
    context.log.write("signon: expected the turn after the request record");
    return conversation.deallocate(true);
  }
  std::string user, password, why;
  if (!parseVerify(request, user, password, why)) {
    context.log.write("signon: malformed request: " + why);
    return conversation.deallocate(true);
  }

  const UserEntry* entry = context.users.find(user);
  SignOnScript script = entry ? entry->signOn : SignOnScript::CHECK;
  std::uint8_t code = entry ? entry->code : 0;
  if (script == SignOnScript::CHECK) {
    if (!entry)
      script = SignOnScript::UNKNOWN_USER;
    else if (!UserTable::signOnPasswordMatches(*entry, password))
      script = SignOnScript::WRONG_PASSWORD;
    else if (entry->expired)
      script = SignOnScript::EXPIRED;
    else
      script = SignOnScript::OK;
  }
  context.log.write("signon user=" + user + " result=" + scriptName(script));

  Reply reply;
  std::size_t extraLength = 0;
  switch (script) {
    case SignOnScript::DROP: return conversation.drop();
    case SignOnScript::NO_REPLY: return conversation.deallocate(false);
    case SignOnScript::WARNING: reply.item(0, {21}); break;
    case SignOnScript::WRONG_PASSWORD: reply.item(0, {2}); break;
    case SignOnScript::UNKNOWN_USER: reply.item(0, {1}); break;
    case SignOnScript::CODE: reply.item(0, {code}); break;
    case SignOnScript::EXPIRED:
      reply.item(0, {0});
      reply.item(7, {1});  // reply code 256 + 1: the password has expired
      break;
    case SignOnScript::ZERO_ITEM:
      reply.item(0, {0});
      reply.items.push_back(0);  // an item of length 0: nothing after it counts
      reply.items.push_back(0);
      reply.item(0, {2});
      break;
    case SignOnScript::TRUNCATED:
      reply.item(0, {0});
      extraLength = 40;
      break;
    default: reply.item(0, {0}); break;
  }
  if (script == SignOnScript::OK || script == SignOnScript::WARNING || script == SignOnScript::BAD_ITEM6)
    informationItems(reply, script == SignOnScript::BAD_ITEM6);
  conversation.sendRecord(reply.record(extraLength));
  conversation.deallocate(false);
}

}  // namespace hvxhost
