// The abstract datastream: header record, header writing and parsing.
#include "pibbds.h"

#include "pibswire.h"

struct PiBbDataStream::Header {
  std::uint32_t dataLength = 0;
  std::uint16_t headerID = 0;
  std::uint16_t clientServerID = 0;
  std::uint32_t instance = 0;
  std::uint32_t correlationID = 0;
  std::uint16_t templateLength = 0;
  std::uint16_t functionID = 0;
  std::uint16_t error = 0;
};

PiBbDataStream::PiBbDataStream() : header_(std::make_unique<Header>()) {}
PiBbDataStream::~PiBbDataStream() = default;

std::uint32_t PiBbDataStream::getDataLength() const { return header_->dataLength; }
void PiBbDataStream::setDataLength(std::uint32_t n) { header_->dataLength = n; }
void PiBbDataStream::setClientServerID(std::uint16_t id) { header_->clientServerID = id; }
void PiBbDataStream::setFunctionID(std::uint16_t id) { header_->functionID = id; }
std::uint16_t PiBbDataStream::getFunctionID() const { return header_->functionID; }
void PiBbDataStream::setCorrelationID(std::uint32_t id) { header_->correlationID = id; }
std::uint32_t PiBbDataStream::getCorrelationID() const { return header_->correlationID; }
void PiBbDataStream::setTemplateLength(std::uint16_t n) { header_->templateLength = n; }
std::uint16_t PiBbDataStream::getTemplateLength() const { return header_->templateLength; }
void PiBbDataStream::setError(std::uint16_t e) { header_->error = e; }
std::uint16_t PiBbDataStream::getError() const { return header_->error; }

std::uint32_t PiBbDataStream::getHeader(PiBbBitStream& out) const {
  // A total length that does not fit in 32 bits cannot be written.
  if (header_->dataLength > 0xFFFFFFFFu - headerLength) return 0;
  if (!out.allocateBuffer(headerLength)) return 0;
  unsigned char* p = out.getBufferAddress();
  const Header& h = *header_;
  hvx::byteorder::putBe32(p, 0, h.dataLength + headerLength);
  hvx::byteorder::putBe16(p, 4, h.headerID);
  hvx::byteorder::putBe16(p, 6, h.clientServerID);
  hvx::byteorder::putBe32(p, 8, h.instance);
  hvx::byteorder::putBe32(p, 12, h.correlationID);
  hvx::byteorder::putBe16(p, 16, h.templateLength);
  hvx::byteorder::putBe16(p, 18, h.functionID);
  out.setDataLength(headerLength);
  return 1;
}

std::uint32_t PiBbDataStream::setHeader(const PiBbBitStream& in) {
  if (in.getBufferLength() != headerLength || !in.getBufferAddress()) return 0;
  const unsigned char* p = in.getBufferAddress();
  Header& h = *header_;
  std::uint32_t total = hvx::byteorder::getBe32(p, 0);
  h.dataLength = total < headerLength ? 0 : total - headerLength;
  h.headerID = hvx::byteorder::getBe16(p, 4);
  h.clientServerID = hvx::byteorder::getBe16(p, 6);
  h.instance = hvx::byteorder::getBe32(p, 8);
  h.correlationID = hvx::byteorder::getBe32(p, 12);
  h.templateLength = hvx::byteorder::getBe16(p, 16);
  h.functionID = hvx::byteorder::getBe16(p, 18);
  return 1;
}
