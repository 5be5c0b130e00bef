// KONFIG2, the configuration service: product information, named configurations read from the
// store file (kfgstore.h describes its syntax), keyword entries and message queues. Every object
// is named by an opaque 32-bit handle; 0 means none. Texts handed out stay valid until the
// configuration (or, for messages, the queue's next few messages) is closed or replaced.
//
// Messages: every failure puts a message on a queue (the static queue, or the queue of the
// configuration the call was made on). A message is an entry whose sub-keywords are
// ERROR_NUMBER, ERROR_SUBTYPE_NUMBER (with error numbers 2 and 3) and TEXT:
//   1  a bad argument (null pointer, unknown handle, name too long)
//   2  the store file cannot be used; subtype 60 missing, 61 cannot be read, 62 damaged
//   3  the configuration cannot be used; subtype 25 no configuration of that name
//   4  an option value out of range
#pragma once

#include <cstdint>

extern "C" {

typedef std::uint32_t KFG_HANDLE;

enum : std::uint32_t {
  KFG_ERROR_ARGUMENT = 1,
  KFG_ERROR_STORE = 2,
  KFG_ERROR_CONFIGURATION = 3,
  KFG_ERROR_OPTION = 4,
  KFG_SUBTYPE_NOT_FOUND = 25,
  KFG_SUBTYPE_STORE_MISSING = 60,
  KFG_SUBTYPE_STORE_UNREADABLE = 61,
  KFG_SUBTYPE_STORE_DAMAGED = 62,
};

// The process's static message queue (the argument is reserved, pass 0).
KFG_HANDLE MessageQueue_getStaticMsgQ(std::uint32_t reserved);
// The current (latest) message of a queue, or 0 when it holds none.
KFG_HANDLE MessageQueue_get(KFG_HANDLE queue);

// Product information for the store named by path (only its file name counts, see storeFile).
// 0 on success, else an error number (message on the static queue).
std::uint32_t ProductInfo_create(KFG_HANDLE* productInfo, const char* path);
// Nonzero on success. File open mode 1 read, 2 write, 3 read and write; config open option 0
// open existing, 1 create when missing; processing options 0 or 1 each.
std::uint32_t ProductInfo_setFileOpenMode(KFG_HANDLE productInfo, std::uint32_t mode);
std::uint32_t ProductInfo_setConfigOpenOption(KFG_HANDLE productInfo, std::uint32_t option);
std::uint32_t ProductInfo_setProcessingOptions(KFG_HANDLE productInfo, std::uint32_t a, std::uint32_t b,
                                               std::uint32_t c);
void ProductInfo_close(KFG_HANDLE productInfo);

// Reads the store file afresh and opens the named configuration: 0 on success; 2 or 3 with a
// message on the static queue; 1 for a bad argument. The configuration outlives its product
// information.
std::uint32_t Configuration_open(KFG_HANDLE* configuration, KFG_HANDLE productInfo, const char* name);
KFG_HANDLE Configuration_getMsgQ(KFG_HANDLE configuration);
// First entry of the keyword at the configuration's top level whose value equals the filter
// (an empty or null filter takes any), or 0.
KFG_HANDLE Configuration_get(KFG_HANDLE configuration, const char* keyword, const char* valueFilter);
void Configuration_close(KFG_HANDLE configuration);

// First sub-entry of the keyword (value filter as above), or 0.
KFG_HANDLE Keyword_get(KFG_HANDLE entry, const char* keyword, const char* valueFilter);
// The next entry after this one, under the same parent, with the same keyword, or 0.
KFG_HANDLE Keyword_nextOf(KFG_HANDLE entry);
// The entry's value, or null when it has none.
const char* Keyword_getValue(KFG_HANDLE entry);
// The value of the entry's first sub-entry with that keyword, or null.
const char* Keyword_getValueOf(KFG_HANDLE entry, const char* keyword);
}
