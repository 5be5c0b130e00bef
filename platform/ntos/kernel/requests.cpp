// Decoding and running the requests of a connected process: every field is read at its
// offset with its bounds checked, data travels through transfer buffers in the process's arena.
#include "requests.h"

#include <cstring>
#include <string>

#include <hvxbyteorder.h>
#include <hvxkernelproto.h>

namespace hvxkernel {
namespace {

using namespace hvx::kernelproto;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;

// A bounds-checked view of a request body.
class Fields {
 public:
  Fields(const std::uint8_t* body, std::uint32_t length) : body_(body), length_(length) {}
  bool has(std::uint32_t offset, std::uint32_t size) const { return offset <= length_ && size <= length_ - offset; }
  std::uint32_t u32(std::uint32_t offset) {
    if (!has(offset, 4)) return bad();
    return getLe32(body_, offset);
  }
  std::uint64_t u64(std::uint32_t offset) {
    if (!has(offset, 8)) return bad();
    return getLe64(body_, offset);
  }
  const std::uint8_t* bytes(std::uint32_t offset, std::uint32_t size) {
    if (!has(offset, size)) {
      bad();
      return nullptr;
    }
    return body_ + offset;
  }
  std::u16string text(std::uint32_t offset, std::uint32_t size) {
    const std::uint8_t* p = size % 2 ? nullptr : bytes(offset, size);
    if (!p) {
      ok_ = false;
      return {};
    }
    std::u16string s(size / 2, u'\0');
    for (std::uint32_t i = 0; i < size / 2; ++i) s[i] = static_cast<char16_t>(hvx::byteorder::getLe16(p, 2 * i));
    return s;
  }
  bool ok() const { return ok_; }

 private:
  std::uint32_t bad() {
    ok_ = false;
    return 0;
  }
  const std::uint8_t* body_;
  std::uint32_t length_;
  bool ok_ = true;
};

// A transfer buffer in the caller's arena for data that travels in the messages.
class Transfer {
 public:
  Transfer(PEPROCESS p, std::uint32_t length) : p_(p), length_(length) {
    if (length) address_ = hvx::ntos::arenaTransferAllocate(p, length);
  }
  ~Transfer() {
    if (address_) hvx::ntos::arenaTransferFree(p_, address_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  bool ok() const { return length_ == 0 || address_ != 0; }
  std::uint32_t address() const { return address_; }
  std::uint8_t* data() const {
    return static_cast<std::uint8_t*>(hvx::ntos::resolveCallerAddress(p_, address_, length_));
  }
  void fill(const std::uint8_t* source) const {
    if (length_) std::memcpy(data(), source, length_);
  }
  std::vector<std::uint8_t> take(std::uint32_t n) const {
    if (n > length_) n = length_;
    const std::uint8_t* d = n ? data() : nullptr;
    return d ? std::vector<std::uint8_t>(d, d + n) : std::vector<std::uint8_t>{};
  }

 private:
  PEPROCESS p_;
  std::uint32_t length_;
  std::uint32_t address_ = 0;
};

Reply invalid() { return Reply{STATUS_INVALID_PARAMETER, 0, {}}; }
Reply noMemory() { return Reply{STATUS_INSUFFICIENT_RESOURCES, 0, {}}; }
Reply of(hvx::ntos::IoResult r) { return Reply{r.status, r.information, {}}; }

// Query calls: the answer's bytes come back in the body (bounded by the length asked for).
template <class Call>
Reply query(PEPROCESS p, std::uint32_t length, Call call) {
  if (length > kMaxTransfer) return invalid();
  Transfer t(p, length);
  if (!t.ok()) return noMemory();
  hvx::ntos::IoResult r = call(t.address());
  Reply reply = of(r);
  if (!NT_ERROR(r.status)) reply.body = t.take(r.information);
  return reply;
}

Reply create(PEPROCESS, Fields& f) {
  std::uint32_t access = f.u32(0), attributes = f.u32(4), share = f.u32(8), disposition = f.u32(12),
                options = f.u32(16);
  std::uint64_t allocation = f.u64(20);
  std::uint32_t pathBytes = f.u32(28);
  std::u16string path = f.text(32, pathBytes);
  if (!f.ok() || path.empty()) return invalid();
  std::uint32_t handle = 0;
  hvx::ntos::IoResult r =
      hvx::ntos::sysCreateFile(path, access, attributes, share, disposition, options, allocation, &handle);
  Reply reply = of(r);
  if (NT_SUCCESS(r.status)) {
    reply.body.resize(4);
    hvx::byteorder::putLe32(reply.body.data(), 0, handle);
  }
  return reply;
}

Reply readWrite(PEPROCESS p, Fields& f, bool reading) {
  std::uint32_t handle = f.u32(0), length = f.u32(4), hasOffset = f.u32(8);
  std::int64_t offset = static_cast<std::int64_t>(f.u64(12));
  std::uint32_t key = f.u32(20);
  const std::uint8_t* data = reading ? nullptr : f.bytes(24, length);
  if (!f.ok() || length > kMaxTransfer) return invalid();
  Transfer t(p, length);
  if (!t.ok()) return noMemory();
  const std::int64_t* at = hasOffset ? &offset : nullptr;
  if (reading) {
    hvx::ntos::IoResult r = hvx::ntos::sysRead(handle, t.address(), length, at, key);
    Reply reply = of(r);
    if (!NT_ERROR(r.status)) reply.body = t.take(r.information);
    return reply;
  }
  t.fill(data);
  return of(hvx::ntos::sysWrite(handle, t.address(), length, at, key));
}

Reply control(PEPROCESS p, Fields& f, bool fileSystem) {
  std::uint32_t handle = f.u32(0), code = f.u32(4), inAddress = f.u32(8), inLength = f.u32(12), outAddress = f.u32(16),
                outLength = f.u32(20), inlineData = f.u32(24);
  if (!f.ok()) return invalid();
  if (!inlineData)  // method neither: the addresses are the caller's own
    return of(hvx::ntos::sysDeviceControl(handle, fileSystem, code, inAddress, inLength, outAddress, outLength));
  const std::uint8_t* input = f.bytes(28, inLength);
  if (!f.ok() || inLength > kMaxTransfer || outLength > kMaxTransfer) return invalid();
  Transfer in(p, inLength), out(p, outLength);
  if (!in.ok() || !out.ok()) return noMemory();
  in.fill(input);
  hvx::ntos::IoResult r =
      hvx::ntos::sysDeviceControl(handle, fileSystem, code, in.address(), inLength, out.address(), outLength);
  Reply reply = of(r);
  if (!NT_ERROR(r.status)) reply.body = out.take(r.information);
  return reply;
}

Reply setInformation(PEPROCESS p, Fields& f) {
  std::uint32_t handle = f.u32(0), infoClass = f.u32(4), length = f.u32(8);
  const std::uint8_t* data = f.bytes(12, length);
  if (!f.ok() || length > kMaxTransfer) return invalid();
  Transfer t(p, length);
  if (!t.ok()) return noMemory();
  t.fill(data);
  return of(hvx::ntos::sysSetInformation(handle, infoClass, t.address(), length));
}

Reply queryDirectory(PEPROCESS p, Fields& f) {
  std::uint32_t handle = f.u32(0), infoClass = f.u32(4), length = f.u32(8), flags = f.u32(12), index = f.u32(16),
                patternBytes = f.u32(20);
  std::u16string pattern = f.text(24, patternBytes);
  if (!f.ok()) return invalid();
  return query(p, length, [&](std::uint32_t a) {
    return hvx::ntos::sysQueryDirectory(handle, infoClass, a, length, pattern, static_cast<std::uint8_t>(flags), index);
  });
}

Reply defineDosDevice(Fields& f) {
  std::uint32_t flags = f.u32(0), nameBytes = f.u32(4), targetBytes = f.u32(8);
  std::u16string name = f.text(12, nameBytes);
  std::u16string target = f.text(12 + nameBytes, targetBytes);
  if (!f.ok() || nameBytes > 1024 || targetBytes > 4096) return invalid();
  return Reply{hvx::ntos::sysDefineDosDevice(flags, name, target), 0, {}};
}

Reply queryDosDevice(Fields& f) {
  std::uint32_t nameBytes = f.u32(0);
  std::u16string name = f.text(4, nameBytes);
  if (!f.ok()) return invalid();
  std::u16string list;
  Reply reply{hvx::ntos::sysQueryDosDevice(name, &list), 0, {}};
  reply.body.resize(list.size() * 2);
  for (std::size_t i = 0; i < list.size(); ++i) hvx::byteorder::putLe16(reply.body.data(), 2 * i, list[i]);
  reply.information = static_cast<std::uint32_t>(reply.body.size());
  return reply;
}

}  // namespace

Reply runRequest(PEPROCESS p, std::uint32_t operation, const std::uint8_t* body, std::uint32_t length) {
  Fields f(body, length);
  switch (operation) {
    case OP_CREATE: return create(p, f);
    case OP_CLOSE: {
      std::uint32_t handle = f.u32(0);
      return f.ok() ? of(hvx::ntos::sysClose(handle)) : invalid();
    }
    case OP_READ: return readWrite(p, f, true);
    case OP_WRITE: return readWrite(p, f, false);
    case OP_DEVICE_CONTROL: return control(p, f, false);
    case OP_FS_CONTROL: return control(p, f, true);
    case OP_QUERY_INFORMATION:
    case OP_QUERY_VOLUME: {
      std::uint32_t handle = f.u32(0), infoClass = f.u32(4), size = f.u32(8);
      if (!f.ok()) return invalid();
      return query(p, size, [&](std::uint32_t a) {
        return operation == OP_QUERY_VOLUME ? hvx::ntos::sysQueryVolume(handle, infoClass, a, size)
                                            : hvx::ntos::sysQueryInformation(handle, infoClass, a, size);
      });
    }
    case OP_SET_INFORMATION: return setInformation(p, f);
    case OP_QUERY_DIRECTORY: return queryDirectory(p, f);
    case OP_LOCK: {
      std::uint32_t handle = f.u32(0), minor = f.u32(4), flags = f.u32(8);
      std::uint64_t offset = f.u64(12), size = f.u64(20);
      std::uint32_t key = f.u32(28);
      if (!f.ok()) return invalid();
      return of(hvx::ntos::sysLock(handle, static_cast<std::uint8_t>(minor), static_cast<std::uint8_t>(flags), offset,
                                   size, key));
    }
    case OP_FLUSH: {
      std::uint32_t handle = f.u32(0);
      return f.ok() ? of(hvx::ntos::sysFlush(handle)) : invalid();
    }
    case OP_DEFINE_DOS_DEVICE: return defineDosDevice(f);
    case OP_QUERY_DOS_DEVICE: return queryDosDevice(f);
    default: return invalid();
  }
}

}  // namespace hvxkernel
