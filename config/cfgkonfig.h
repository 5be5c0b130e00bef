// The configuration service KONFIG2 as this library uses it: loaded by name on first use and
// kept, its calls reached through the entries looked up then.
#pragma once

#include <cstdint>
#include <string>

#include "konfig2.h"

class PiCfKonfig {
 public:
  // The bound service, or null when konfig2.dll or one of its entries is missing (tried again
  // on the next call).
  static const PiCfKonfig* bind();

  // The module's file name up to its last '\' or '/' (empty when unknown).
  std::string directory;

  decltype(&MessageQueue_getStaticMsgQ) getStaticMsgQ = nullptr;
  decltype(&MessageQueue_get) queueGet = nullptr;
  decltype(&ProductInfo_create) productCreate = nullptr;
  decltype(&ProductInfo_setFileOpenMode) setFileOpenMode = nullptr;
  decltype(&ProductInfo_setConfigOpenOption) setConfigOpenOption = nullptr;
  decltype(&ProductInfo_setProcessingOptions) setProcessingOptions = nullptr;
  decltype(&ProductInfo_close) productClose = nullptr;
  decltype(&Configuration_open) configOpen = nullptr;
  decltype(&Configuration_getMsgQ) configGetMsgQ = nullptr;
  decltype(&Configuration_get) configGet = nullptr;
  decltype(&Configuration_close) configClose = nullptr;
  decltype(&Keyword_get) keywordGet = nullptr;
  decltype(&Keyword_nextOf) keywordNextOf = nullptr;
  decltype(&Keyword_getValue) keywordGetValue = nullptr;
  decltype(&Keyword_getValueOf) keywordGetValueOf = nullptr;

  // The error number of a queue (of the last configuration's queue when queue is 0): the
  // current message's ERROR_NUMBER, its ERROR_SUBTYPE_NUMBER when that is 2 or 3; -1 when
  // there is no message or no number.
  std::int32_t errorNumber(std::uint32_t queue) const;
};

// Decimal text to a number: blanks around it allowed, an optional sign, digits only, within
// 32 bits. False for anything else.
bool cfgParseDecimal(const char* text, std::int32_t& value);
