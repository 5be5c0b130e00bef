// The file-server transaction program's conversation side: request datastreams reassembled
// across records, handed to the file server one by one, their replies sent when the turn comes
// back, then the turn passed back. The transport faults of the script are applied here.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "appcwire.h"
#include "fs/codec.h"
#include "programs.h"

namespace hvxhost {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One message to send and how.
struct Outgoing {
  Bytes bytes;
  std::uint32_t splitSize = 0;  // 0: as one datastream; else records of at most this size
  bool dropAfterHeaderPart = false;
};

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// The replies to one message after its transport faults.
std::vector<Outgoing> applyFaults(std::vector<Bytes> replies, const std::vector<TransportFault>& faults,
                                  std::uint32_t correlation, std::uint32_t message, RequestLog& log) {
  std::vector<Outgoing> out;
  std::uint32_t split = 0;
  bool dropHeader = false, unknownFirst = false;
  for (const TransportFault& f : faults) {
    switch (f.kind) {
      case TransportFault::ANSWER_CODE:
        replies.assign(1, fs::genericReply(correlation, static_cast<std::uint16_t>(f.value)));
        log.write("fault #" + std::to_string(message) + ": answer code " + std::to_string(f.value));
        break;
      case TransportFault::SHORT_LENGTH:
        if (replies.empty()) replies.push_back(fs::genericReply(correlation, 0));
        appcwire::putBe32(replies[0].data(), 12);
        log.write("fault #" + std::to_string(message) + ": total length 12");
        break;
      case TransportFault::WRONG_REPLY_ID:
        if (replies.empty()) replies.push_back(fs::genericReply(correlation, 0));
        appcwire::putBe16(replies[0].data() + 18, static_cast<std::uint16_t>(f.value));
        log.write("fault #" + std::to_string(message) + ": reply ID " + hex(f.value));
        break;
      case TransportFault::SPLIT:
        split = f.value;
        log.write("fault #" + std::to_string(message) + ": split into records of " + std::to_string(f.value));
        break;
      case TransportFault::DROP_HEADER:
        dropHeader = true;
        log.write("fault #" + std::to_string(message) + ": drop mid-header");
        break;
      case TransportFault::UNKNOWN_ID:
        unknownFirst = true;
        log.write("fault #" + std::to_string(message) + ": unknown correlation ID first");
        break;
      case TransportFault::DROP:
      case TransportFault::SILENT: break;  // handled before the request is answered
    }
  }
  if (unknownFirst) {
    Bytes stray = replies.empty() ? fs::genericReply(correlation, 0) : replies[0];
    appcwire::putBe32(stray.data() + 12, ~correlation);
    out.push_back({stray, 0, false});
  }
  if (dropHeader) {
    if (replies.empty()) replies.push_back(fs::genericReply(correlation, 0));
    out.push_back({Bytes(replies[0].begin(), replies[0].begin() + 10), 0, true});
    return out;
  }
  for (Bytes& r : replies) out.push_back({std::move(r), split, false});
  return out;
}

// Sends the answers of one turn; false once the line is gone or dropped on purpose.
bool sendAll(HostConversation& c, const std::vector<Outgoing>& out) {
  for (const Outgoing& o : out) {
    if (o.dropAfterHeaderPart) {
      c.sendRecord(o.bytes);
      c.flush();
      c.drop();
      return false;
    }
    if (o.splitSize) {
      for (std::size_t pos = 0; pos < o.bytes.size(); pos += o.splitSize) {
        std::size_t n = std::min<std::size_t>(o.splitSize, o.bytes.size() - pos);
        if (!c.sendRecord(std::span(o.bytes).subspan(pos, n))) return false;
      }
    } else if (!c.sendDatastream(o.bytes)) {
      return false;
    }
  }
  return c.passTurn();
}

}  // namespace

void runFileServer(HostConversation& conversation, HostContext& context, const std::string& user) {
  fs::FsConversation server(*context.fileServer, user);
  Bytes pending, record;
  std::vector<Outgoing> outgoing;
  std::size_t heldBack = 0;  // bytes of outgoing
  for (;;) {
    HostConversation::Event ev = conversation.receive(record);
    switch (ev) {
      case HostConversation::Event::RECORD: break;
      case HostConversation::Event::TURN:
        if (!pending.empty()) {
          context.log.write("fileserver: turn with a datastream incomplete (" + std::to_string(pending.size()) +
                            " bytes); conversation ended");
          return conversation.deallocate(true);
        }
        if (!sendAll(conversation, outgoing)) return;
        outgoing.clear();
        heldBack = 0;
        continue;
      case HostConversation::Event::DEALLOCATED:
        context.log.write("fileserver: conversation ended by the client user=" + user);
        return;
      case HostConversation::Event::ABENDED:
        context.log.write("fileserver: conversation ended abnormally by the client user=" + user);
        return;
      case HostConversation::Event::LOST:
      case HostConversation::Event::TIMED_OUT:  // not asked for: a signed-on client may stay idle
        context.log.write("fileserver: client lost user=" + user);
        return;
      case HostConversation::Event::VIOLATION:
        context.log.write("fileserver: framing violated by the client; conversation ended");
        return conversation.deallocate(true);
    }

    pending.insert(pending.end(), record.begin(), record.end());
    // Every datastream complete so far, in order.
    for (int guard = 0; pending.size() >= 4 && guard < 100000; ++guard) {
      std::uint32_t total = appcwire::getBe32(pending.data());
      if (total < 20 || total > kMaxRequestLength) {
        context.log.write("fileserver: refused a datastream of total length " + std::to_string(total) +
                          "; conversation ended");
        return conversation.deallocate(true);
      }
      if (pending.size() < total) break;
      Bytes request(pending.begin(), pending.begin() + total);
      pending.erase(pending.begin(), pending.begin() + total);

      std::uint32_t message = ++context.messages;
      context.log.write("#" + std::to_string(message) + " " + fs::FsConversation::describe(request));
      std::vector<TransportFault> faults;
      for (int i = 0; i < 16; ++i) {
        auto f = context.faults.take(message);
        if (!f) break;
        faults.push_back(*f);
      }
      for (const TransportFault& f : faults) {
        if (f.kind == TransportFault::DROP) {
          context.log.write("fault #" + std::to_string(message) + ": line dropped");
          return conversation.drop();
        }
        if (f.kind == TransportFault::SILENT) {
          context.log.write("fault #" + std::to_string(message) + ": silent until the line goes");
          return conversation.waitUntilGone();
        }
      }
      std::vector<Bytes> replies;
      {
        std::lock_guard lock(context.fileServerMutex);
        server.handle(request, replies);
      }
      std::uint32_t correlation = appcwire::getBe32(request.data() + 12);
      for (Outgoing& o : applyFaults(std::move(replies), faults, correlation, message, context.log)) {
        heldBack += o.bytes.size();
        outgoing.push_back(std::move(o));
      }
      // A client that keeps asking without passing the turn cannot make the host hold more.
      if (heldBack > kMaxHeldBackReplyBytes) {
        context.log.write("fileserver: more than " + std::to_string(kMaxHeldBackReplyBytes >> 20) +
                          " MB of replies held back without the turn user=" + user + "; conversation ended");
        return conversation.deallocate(true);
      }
    }
  }
}

}  // namespace hvxhost
