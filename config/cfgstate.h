// Process-wide state of the configuration library beside the singleton: the reload lock, the
// message log, the configuration service's message queues and the reload counter; and the
// library's own codes for message 519.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "pitrace.h"
#include "xelvlog.h"

// Codes of the first insert of message 519.
enum PiCfCode : std::uint32_t {
  CFG_CODE_NONE = 0,
  CFG_CODE_STORE_DAMAGED = 0xC004,
  CFG_CODE_STORE_UNREADABLE = 0xC005,
  CFG_CODE_STORE_MISSING = 0xC006,
  CFG_CODE_OPEN_FAILED = 0xC00F,
  CFG_CODE_PROCESSING_OPTIONS = 0xC011,
  CFG_CODE_NO_SHARED_FOLDERS = 0xC012,
  CFG_CODE_NOT_FOUND = 0xC014,
  CFG_CODE_PRODUCT_INFO = 0xC016,
  // Codes of this library beyond the configuration service's.
  CFG_CODE_EXTENSION_TOO_LONG = 0xC020,   // insert 2: the extension as read
  CFG_CODE_BAD_CACHE_SIZE = 0xC021,       // insert 2: the value as read
  CFG_CODE_NODE_QUERY_FAILED = 0xC022,    // insert 2: the primary return code, or "-1"
  CFG_CODE_CONFIG_QUERY_FAILED = 0xC023,  // insert 2: "0"
  CFG_CODE_SYSTEM_SKIPPED = 0xC024,       // insert 2: the alias and name as read
  CFG_CODE_REGISTRY_WRITE = 0xC025,       // insert 2: the host-system list's status
  CFG_CODE_NO_MESSAGE_QUEUE = 0xCFFF,
};

enum : std::uint32_t { CFG_LOG_COMPONENT = 133, CFG_MSG_FAILURE = 519, CFG_MSG_CONVERT = 520 };

// Trace identifiers of the library: component 4, unit 2.
enum : std::uint32_t {
  CFG_TRACE_COPY = 0x04000201,
  CFG_TRACE_INIT = 0x04000202,
  CFG_TRACE_CLEAR_SYSTEMS = 0x04000203,
  CFG_TRACE_DESTRUCTOR = 0x04000204,
  CFG_TRACE_TRANSLATION_FLAG = 0x04000205,
  CFG_TRACE_ADD_EXTENSION = 0x04000206,
  CFG_TRACE_OPEN = 0x04000207,
  CFG_TRACE_CLOSE_BOTH = 0x04000208,
  CFG_TRACE_CLOSE = 0x04000209,
  CFG_TRACE_READ_KEYWORD = 0x0400020A,
  CFG_TRACE_SYSTEM_ENABLED = 0x0400020B,
  CFG_TRACE_ADD_SYSTEM = 0x0400020C,
  CFG_TRACE_FILL_SYSTEMS = 0x0400020D,
  CFG_TRACE_EBCDIC = 0x0400020E,
  CFG_TRACE_RELOAD = 0x0400020F,
  CFG_TRACE_ERROR_NUMBER = 0x04000210,
  CFG_TRACE_ACTIVE_NAME = 0x04000211,
  CFG_TRACE_WATCHER = 0x04000212,
};

class PiCfState {
 public:
  // The reload lock: every reload, every copy and every isExtConverted holds it.
  std::mutex reloadLock;
  // The configuration service's static queue and the queue of the last opened configuration.
  std::uint32_t staticQueue = 0;
  std::uint32_t lastConfigQueue = 0;
  std::atomic<std::uint32_t> reloads{0};
};

PiCfState& cfgState();
MessageLogging& cfgLog();

// A code as message 519 writes it: lower-case hexadecimal without prefix.
std::string cfgHex(std::uint32_t code);
// Message 519 with the code and a second insert.
void cfgLog519(std::uint32_t line, std::uint32_t code, const std::string& second);
