// The raw-frame client and the request builders of the host tests.
#include "rawclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hosttest {
namespace {

bool readFull(int fd, std::uint8_t* p, std::size_t n, int timeoutMs, bool& timedOut) {
  std::size_t got = 0;
  timedOut = false;
  while (got < n) {
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, timeoutMs) <= 0) {
      timedOut = true;
      return false;
    }
    ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

Bytes ebcdic(const std::string& ascii, std::size_t width) {
  Bytes out(width, 0x40);
  for (std::size_t i = 0; i < ascii.size() && i < width; ++i) {
    char c = ascii[i];
    std::uint8_t e = 0x6F;
    if (c >= 'A' && c <= 'I')
      e = static_cast<std::uint8_t>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R')
      e = static_cast<std::uint8_t>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z')
      e = static_cast<std::uint8_t>(0xE2 + (c - 'S'));
    else if (c >= '0' && c <= '9')
      e = static_cast<std::uint8_t>(0xF0 + (c - '0'));
    else if (c == ' ')
      e = 0x40;
    else if (c == '.')
      e = 0x4B;
    else if (c == '$')
      e = 0x5B;
    else if (c == '#')
      e = 0x7B;
    else if (c == '@')
      e = 0x7C;
    out[i] = e;
  }
  return out;
}

RawClient::~RawClient() { close(); }

void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawClient::connect(std::uint16_t port) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

long RawClient::attach(const Bytes& tp, const std::string& user, const std::string& password, bool security,
                       const std::string& mode) {
  appcwire::WireAttach a;
  a.security = security ? 2 : 0;
  std::memset(a.partner, ' ', sizeof a.partner);
  Bytes m = ebcdic(mode, 8), u = ebcdic(user, 10), p = ebcdic(password, 10);
  std::memcpy(a.modeName, m.data(), 8);
  std::memset(a.tpName, 0x40, sizeof a.tpName);
  std::memcpy(a.tpName, tp.data(), std::min(tp.size(), sizeof a.tpName));
  std::memcpy(a.userId, u.data(), 10);
  std::memcpy(a.password, p.data(), 10);
  Bytes frame(appcwire::kWireHeaderSize + appcwire::kWireAttachSize);
  appcwire::encodeHeader(frame.data(), appcwire::WIRE_ATTACH, 0, appcwire::kWireAttachSize);
  appcwire::encodeAttach(a, frame.data() + appcwire::kWireHeaderSize);
  ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
  std::uint8_t reply[12];
  bool timedOut;
  if (!readFull(fd_, reply, sizeof reply, 5000, timedOut) || reply[0] != appcwire::WIRE_ATTACH_REPLY) return -1;
  return static_cast<long>(appcwire::getBe32(reply + 8));
}

void RawClient::sendBytes(const Bytes& bytes, bool turn) {
  Bytes frame(appcwire::kWireHeaderSize);
  appcwire::encodeHeader(frame.data(), appcwire::WIRE_DATA, turn ? appcwire::WIRE_TURN : 0,
                         static_cast<std::uint32_t>(bytes.size()));
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
}

void RawClient::sendRecords(const std::vector<Bytes>& records, bool turn) {
  Bytes all;
  for (const Bytes& r : records) {
    Bytes rec = record(r);
    all.insert(all.end(), rec.begin(), rec.end());
  }
  sendBytes(all, turn);
}

void RawClient::sendDatastream(const Bytes& ds, bool turn) {
  std::vector<Bytes> records;
  std::size_t pos = 0;
  while (ds.size() - pos >= 32766) {
    records.emplace_back(ds.begin() + pos, ds.begin() + pos + 32765);
    pos += 32765;
  }
  records.emplace_back(ds.begin() + pos, ds.end());
  sendRecords(records, turn);
}

RawClient::End RawClient::receive(std::vector<Bytes>& records, int timeoutMs) {
  records.clear();
  Bytes stream;
  for (int frames = 0; frames < 100000; ++frames) {
    std::uint8_t h[appcwire::kWireHeaderSize];
    bool timedOut;
    if (!readFull(fd_, h, sizeof h, timeoutMs, timedOut)) return timedOut ? End::TIMEOUT : End::LOST;
    appcwire::WireHeader wh;
    if (!appcwire::decodeHeader(h, wh)) return End::BAD_FRAME;
    Bytes payload(wh.length);
    if (wh.length && !readFull(fd_, payload.data(), wh.length, timeoutMs, timedOut)) return End::LOST;
    if (wh.type == appcwire::WIRE_DEALLOCATE)
      return (wh.flags & appcwire::WIRE_ABEND) ? End::ABENDED : End::DEALLOCATED;
    if (wh.type != appcwire::WIRE_DATA) return End::BAD_FRAME;
    stream.insert(stream.end(), payload.begin(), payload.end());
    // Cut whole records off the stream.
    std::size_t pos = 0;
    while (stream.size() - pos >= 2) {
      std::size_t ll = appcwire::getBe16(stream.data() + pos);
      if (ll < 2) return End::BAD_FRAME;
      if (stream.size() - pos < ll) break;
      records.emplace_back(stream.begin() + pos + 2, stream.begin() + pos + ll);
      pos += ll;
    }
    stream.erase(stream.begin(), stream.begin() + pos);
    if (wh.flags & appcwire::WIRE_TURN) return stream.empty() ? End::TURN : End::BAD_FRAME;
  }
  return End::BAD_FRAME;
}

std::vector<Bytes> RawClient::datastreams(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  std::vector<Bytes> out;
  std::size_t pos = 0;
  while (all.size() - pos >= 20) {
    std::size_t total = appcwire::getBe32(all.data() + pos);
    if (total < 20 || all.size() - pos < total) break;
    out.emplace_back(all.begin() + pos, all.begin() + pos + total);
    pos += total;
  }
  if (pos < all.size()) out.emplace_back(all.begin() + pos, all.end());  // what is left over
  return out;
}

Bytes record(const Bytes& data) {
  Bytes r(2);
  appcwire::putBe16(r.data(), static_cast<std::uint16_t>(data.size() + 2));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

Bytes verifyRecord(const std::string& user, const std::string& password) {
  Bytes r = {0x12, 0x21, 0x00, 0x1C, 0xFF, 0x00, 12, 1};
  Bytes u = ebcdic(user, 10), p = ebcdic(password, 10);
  r.insert(r.end(), u.begin(), u.end());
  r.push_back(12);
  r.push_back(2);
  r.insert(r.end(), p.begin(), p.end());
  return r;
}

namespace {
Bytes datastream(std::uint16_t fid, std::uint32_t correlation, const Bytes& templ, const Bytes& items) {
  Bytes d(20, 0);
  appcwire::putBe32(d.data(), static_cast<std::uint32_t>(20 + templ.size() + items.size()));
  appcwire::putBe16(d.data() + 6, 0xE002);
  appcwire::putBe32(d.data() + 12, correlation);
  appcwire::putBe16(d.data() + 16, static_cast<std::uint16_t>(templ.size()));
  appcwire::putBe16(d.data() + 18, fid);
  d.insert(d.end(), templ.begin(), templ.end());
  d.insert(d.end(), items.begin(), items.end());
  return d;
}
}  // namespace

Bytes exsat(std::uint32_t correlation, const std::vector<std::uint16_t>& ccsids) {
  Bytes t = {0, 0, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF};  // level 0, options 2, limit 0xFFFFFFFF
  Bytes item(6);
  appcwire::putBe32(item.data(), static_cast<std::uint32_t>(6 + 2 * ccsids.size()));
  appcwire::putBe16(item.data() + 4, 0x000A);
  for (std::uint16_t c : ccsids) {
    item.push_back(static_cast<std::uint8_t>(c >> 8));
    item.push_back(static_cast<std::uint8_t>(c));
  }
  return datastream(0x0016, correlation, t, item);
}

Bytes noop(std::uint32_t correlation) { return datastream(0x0019, correlation, {0, 0, 0, 1}, {}); }

Bytes deleteWdhNoReply(std::uint32_t correlation, std::uint32_t wdh) {
  Bytes t = {0x01, 0x01, 0, 0, 0, 0, 0, 0};
  appcwire::putBe32(t.data() + 2, wdh);
  return datastream(0x0014, correlation, t, {});
}

Bytes writeNoReply(std::uint32_t correlation, std::uint32_t handle, std::size_t dataBytes) {
  Bytes t(18, 0);
  appcwire::putBe16(t.data(), 0x0101);
  appcwire::putBe32(t.data() + 2, handle);
  Bytes item(6 + dataBytes, 0x5A);
  appcwire::putBe32(item.data(), static_cast<std::uint32_t>(item.size()));
  appcwire::putBe16(item.data() + 4, 0x0020);
  return datastream(0x0004, correlation, t, item);
}

Bytes ioctl(std::uint32_t correlation, std::uint32_t code) {
  Bytes t = {0, 0, 0, 0, 0, 0};
  appcwire::putBe32(t.data() + 2, code);
  return datastream(0x002A, correlation, t, {});
}

Header header(const Bytes& ds) {
  Header h;
  if (ds.size() < 20) return h;
  h.total = appcwire::getBe32(ds.data());
  h.serverId = appcwire::getBe16(ds.data() + 6);
  h.correlation = appcwire::getBe32(ds.data() + 12);
  h.templateLength = appcwire::getBe16(ds.data() + 16);
  h.replyId = appcwire::getBe16(ds.data() + 18);
  return h;
}

}  // namespace hosttest
