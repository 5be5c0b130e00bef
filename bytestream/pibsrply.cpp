// The reply base: receiving a message body into a buffer of its own, the generic reply,
// and the hand-over to the class's parser.
#include "pibsrply.h"

#include "pibsdrain.h"
#include "pibswire.h"

namespace {
constexpr std::uint16_t highestHostCode = 34;
}

PiBsReply::PiBsReply() : drain_(std::make_unique<PiBsBodyDrain>()) {}

PiBsReply::~PiBsReply() { dropReceived(); }

void PiBsReply::dropReceived() {
    for (PiBbBitStream* bs : receivedList_)
        delete bs;
    receivedList_.clear();
}

std::uint16_t PiBsReply::getRC() { return rc; }
void PiBsReply::setRC(std::uint16_t code) { rc = code; }
PiBbBitStreamList* PiBsReply::getSendBitStreams() { return nullptr; }

bool PiBsReply::requireBody(const PiBbBitStream& body, std::uint32_t n) {
    if (body.getDataLength() >= n && body.getBufferAddress())
        return true;
    rc = BSReplyMalformed;
    return false;
}

PiBbBitStreamList* PiBsReply::getReceiveBitStreams(const PiBbBitStream& header) {
    if (drain_->active())
        return drain_->next();

    setHeader(header);
    dropReceived();
    std::uint32_t n = getDataLength();
    if (n == 0) {
        // An empty body (or a total length below 20) cannot be kept.
        rc = BSReplyNoMemory;
        complete = 1;
        return &receivedList_;
    }
    if (n <= maxBodyLength) {
        auto body = std::make_unique<PiBbBitStream>();
        if (body->allocateBuffer(n)) {
            receivedList_.push_back(body.release());
            if (rc != 0)
                complete = 1;
            return &receivedList_;
        }
    }
    // Too long to keep, or no memory: the body is read and dropped.
    rc = BSReplyNoMemory;
    if (!drain_->start(n)) {
        complete = 1;
        return &receivedList_;
    }
    return drain_->next();
}

std::uint32_t PiBsReply::isComplete() {
    moreFollows = 0;
    if (drain_->active()) {
        bool failed = getError() != 0;
        if (drain_->afterReceive(failed))
            return 0;
        if (failed)
            rc = BSReplyCommFailure;
        complete = 1;
    } else if (complete == 0 && !receivedList_.empty()) {
        if (getError() != 0) {
            rc = BSReplyCommFailure;
        } else if (getFunctionID() == BSReplyGeneric) {
            const PiBbBitStream& body = *receivedList_.front();
            if (requireBody(body, 4)) {
                std::uint16_t code = pibs::getBE16(body.getBufferAddress() + 2);
                rc = code > highestHostCode ? std::uint16_t{BSReplyMalformed} : code;
            }
            complete = 1;
        } else {
            parse(receivedList_);
        }
        dropReceived();
    }
    if (rc != 0)
        complete = 1;
    if (complete == 1) {
        if (moreFollows)
            complete = 0;
        return 1;
    }
    return 0;
}

// ---- the reply classes ----

namespace {
// The host code at t+2 of a close, lock or write reply; codes above 34 are malformed.
std::uint16_t hostCode(const PiBbBitStream& body) {
    std::uint16_t code = pibs::getBE16(body.getBufferAddress() + 2);
    return code > highestHostCode ? std::uint16_t{BSReplyMalformed} : code;
}
}  // namespace

PiBsRCReply::PiBsRCReply() = default;
PiBsRCReply::~PiBsRCReply() = default;
void PiBsRCReply::parse(PiBbBitStreamList&) {
    rc = BSReplyMalformed;
    complete = 1;
}

PiBsCloseFileReply::PiBsCloseFileReply() = default;
PiBsCloseFileReply::~PiBsCloseFileReply() = default;
void PiBsCloseFileReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    const PiBbBitStream& body = *received.front();
    if (getFunctionID() != BSReplyClose) {
        rc = BSReplyMalformed;
        return;
    }
    if (!requireBody(body, 8))
        return;
    rc = hostCode(body);
    if (rc != BSReplyMalformed)
        versionStamp = pibs::getBE32(body.getBufferAddress() + 4);
}

PiBsLockReply::PiBsLockReply() = default;
PiBsLockReply::~PiBsLockReply() = default;
void PiBsLockReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    const PiBbBitStream& body = *received.front();
    if (getFunctionID() != BSReplyLock) {
        rc = BSReplyMalformed;
        return;
    }
    if (!requireBody(body, 4))
        return;
    std::uint16_t code = hostCode(body);
    if (code == 0 && !requireBody(body, 8))
        return;
    rc = code;
    if (rc == 0)
        fileSize = pibs::getBE32(body.getBufferAddress() + 4);
}

PiBsWriteReply::PiBsWriteReply() = default;
PiBsWriteReply::~PiBsWriteReply() = default;
void PiBsWriteReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    const PiBbBitStream& body = *received.front();
    if (getFunctionID() != BSReplyWrite) {
        rc = BSReplyMalformed;
        return;
    }
    if (!requireBody(body, 4))
        return;
    std::uint16_t code = hostCode(body);
    if (code == 0 && !requireBody(body, 8))
        return;
    rc = code;
    if (rc == 0)
        replyValue = pibs::getBE32(body.getBufferAddress() + 4);
}

PiBsQuerySpaceReply::PiBsQuerySpaceReply() = default;
PiBsQuerySpaceReply::~PiBsQuerySpaceReply() = default;
void PiBsQuerySpaceReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    const PiBbBitStream& body = *received.front();
    if (getFunctionID() != BSReplyQuerySpace) {
        rc = BSReplyMalformed;
        return;
    }
    if (!requireBody(body, 14))
        return;
    const unsigned char* p = body.getBufferAddress();
    unitSize = pibs::getBE32(p + 2);
    totalUnits = pibs::getBE32(p + 6);
    freeUnits = pibs::getBE32(p + 10);
}

PiBsWDHandleReply::PiBsWDHandleReply() = default;
PiBsWDHandleReply::~PiBsWDHandleReply() = default;
void PiBsWDHandleReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    const PiBbBitStream& body = *received.front();
    if (getFunctionID() != BSReplyWDHandle) {
        rc = BSReplyMalformed;
        return;
    }
    if (!requireBody(body, 6))
        return;
    wdh = pibs::getBE32(body.getBufferAddress() + 2);
}

PiBsIOCTLReply::PiBsIOCTLReply() = default;
PiBsIOCTLReply::~PiBsIOCTLReply() = default;

void PiBsIOCTLReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    if (getFunctionID() != BSReplyIOCTL) {
        rc = BSReplyMalformed;
        return;
    }
    body_.reset(received.front());
    received.pop_front();
    std::uint32_t n = body_->getDataLength();
    dataSize = n > 2 ? n - 2 : 0;
}

std::uint32_t PiBsIOCTLReply::getData(void* out, std::uint32_t capacity) {
    if (!body_)
        return 1;
    if (dataSize > capacity || (dataSize != 0 && !out))
        return 0;
    if (dataSize != 0)
        std::memcpy(out, body_->getBufferAddress() + 2, dataSize);
    body_.reset();
    return 1;
}

PiBsListFileAttributesReply::PiBsListFileAttributesReply(PiBbBitStreamList& out) : out_(out) {}
PiBsListFileAttributesReply::~PiBsListFileAttributesReply() = default;

void PiBsListFileAttributesReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    if (getFunctionID() != BSReplyList) {
        rc = BSReplyMalformed;
        return;
    }
    PiBbBitStream* body = received.front();
    if (!requireBody(*body, 2))
        return;
    received.pop_front();
    unsigned char* p = body->getBufferAddress();
    moreFollows = pibs::getBE16(p) & 1u;
    pibs::putBE16(p, getTemplateLength());
    out_.push_back(body);
}

PiBsExsatReply::PiBsExsatReply() = default;
PiBsExsatReply::~PiBsExsatReply() = default;

std::uint16_t PiBsExsatReply::getNextCCSID() {
    if (ccsidList.empty())
        return 0;
    std::uint16_t c = ccsidList.front();
    ccsidList.pop_front();
    return c;
}

void PiBsExsatReply::parse(PiBbBitStreamList& received) {
    complete = 1;
    const PiBbBitStream& body = *received.front();
    if (getFunctionID() != BSReplyExsat) {
        rc = BSReplyMalformed;
        return;
    }
    if (!requireBody(body, 10))
        return;
    const unsigned char* p = body.getBufferAddress();
    std::uint32_t len = body.getDataLength();
    exchangeLevel = pibs::getBE16(p + 2);
    exchangeLimit = pibs::getBE32(p + 6);
    // The CCSID item: only what lies inside both its LL and the body is read.
    if (len < 16)
        return;
    std::uint32_t ll = pibs::getBE32(p + 10);
    std::uint16_t cp = pibs::getBE16(p + 14);
    if (cp != 0x000A || ll < 6)
        return;
    std::uint32_t count = (ll - 6) / 2;
    std::uint32_t room = (len - 16) / 2;
    if (count > room)
        count = room;
    for (std::uint32_t i = 0; i < count; ++i)
        ccsidList.push_back(pibs::getBE16(p + 16 + 2 * i));
}
