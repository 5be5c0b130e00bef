// The open reply: the host's file handle and identity, and the file's attributes.
#include "pibsopnr.h"
#include "pibsattr.h"
#include "pibswire.h"

#include <cstring>

namespace {
constexpr std::uint32_t openReplyLength = 69;
}

PiBsFileOpenReply::PiBsFileOpenReply(PiBsAttr& attributes) : attr(attributes) {}
PiBsFileOpenReply::~PiBsFileOpenReply() = default;

void PiBsFileOpenReply::parse(PiBbBitStreamList& received) {
  const PiBbBitStream* body = acceptBody(received, BSReplyOpen, openReplyLength);
  if (!body) return;
  const unsigned char* p = body->getBufferAddress();
  fileHandle = pibs::getRaw32(p + 2);
  std::memcpy(fileId, p + 6, sizeof fileId);
  dataCCSID = hvx::byteorder::getBe16(p, 14);
  action = hvx::byteorder::getBe16(p, 16);
  attr.createTime[0] = hvx::byteorder::getBe32(p, 18);
  attr.createTime[1] = hvx::byteorder::getBe32(p, 22);
  attr.modifyTime[0] = hvx::byteorder::getBe32(p, 26);
  attr.modifyTime[1] = hvx::byteorder::getBe32(p, 30);
  attr.accessTime[0] = hvx::byteorder::getBe32(p, 34);
  attr.accessTime[1] = hvx::byteorder::getBe32(p, 38);
  attr.size = hvx::byteorder::getBe32(p, 42);
  attr.fixedAttributes = hvx::byteorder::getBe32(p, 46);
  attr.extraWord1 = hvx::byteorder::getBe16(p, 50);
  attr.extraWord2 = hvx::byteorder::getBe16(p, 52);
  attr.extraHalvedLong = hvx::byteorder::getBe32(p, 54) >> 1;
  attr.extraLong = hvx::byteorder::getBe32(p, 58);
  attr.versionStamp = hvx::byteorder::getBe32(p, 62);
  attr.closeParameter = hvx::byteorder::getBe16(p, 66);
  attr.accessPattern = p[68];
}
