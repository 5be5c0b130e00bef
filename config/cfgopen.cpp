// Opening the configuration: the store path, the product information, the active configuration
// name (SNA node or HVXCAPI), and reading the extension list and the cache size.
#include <hvxbyteorder.h>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cfgkonfig.h"
#include "cfglist.h"
#include "cfgstate.h"
#include "cfgtext.h"
#include "globalview.h"
#include "hvxcapi.h"
#include "linkboot.h"
#include "pibsupcase.h"
#include "windows.h"

namespace {

// The code of message 519 for a configuration that would not open with error 2 or 3.
std::uint32_t openFailureCode(std::int32_t errorNumber) {
  switch (errorNumber) {
    case 25: return CFG_CODE_NOT_FOUND;
    case 60: return CFG_CODE_STORE_MISSING;
    case 61: return CFG_CODE_STORE_UNREADABLE;
    case 62: return CFG_CODE_STORE_DAMAGED;
    default: return CFG_CODE_OPEN_FAILED;
  }
}

void closeProduct(const PiCfKonfig* k, KFG_HANDLE product) {
  if (product != 0) k->productClose(product);
}

void closeBoth(const PiCfKonfig* k, KFG_HANDLE product, KFG_HANDLE configuration) {
  TraceScope scope(CFG_TRACE_CLOSE_BOTH);
  closeProduct(k, product);
  if (configuration != 0) k->configClose(configuration);
}

// Copies text into a NUL-terminated buffer of NAME_SIZE bytes; false (buffer emptied) when it
// does not fit.
bool copyName(char* to, std::string_view text) {
  if (text.size() >= GlobalView::NAME_SIZE) {
    to[0] = '\0';
    return false;
  }
  std::memcpy(to, text.data(), text.size());
  to[text.size()] = '\0';
  return true;
}

}  // namespace

unsigned char GlobalView::activeConfigurationName() {
  TraceScope scope(CFG_TRACE_ACTIVE_NAME);
  configName_[0] = '\0';
  fromNode_ = 0;
  if (HMODULE node = LoadLibraryA("linkboot.dll")) {
    auto get = cfgEntry<Get_Active_ConfigurationFn>(node, "Get_Active_Configuration");
    if (get != nullptr) {
      char name[NAME_SIZE] = {};
      get(name, sizeof name);
      name[NAME_SIZE - 1] = '\0';
      copyName(configName_, name);
    }
    FreeLibrary(node);
  }
  if (configName_[0] != '\0') {
    fromNode_ = 1;
    scope.data(1, fromNode_);
    return fromNode_;
  }
  if (HMODULE capi = LoadLibraryA("hvxcapi.dll")) {
    auto request = cfgEntry<HvxCapiRequestFn>(capi, MAKEINTRESOURCEA(HVXCAPI_ORDINAL_REQUEST));
    if (request != nullptr) {
      unsigned char block[HVXCAPI_BLOCK_SIZE] = {};
      hvx::byteorder::putLe16(block, HVXCAPI_OFFSET_CODE, HVXCAPI_DEFAULT_CONFIGURATION);
      if (request(block, sizeof block) == HVXCAPI_OK) {
        block[HVXCAPI_BLOCK_SIZE - 1] = 0;
        copyName(configName_, cfgStripBlanks(reinterpret_cast<const char*>(block + HVXCAPI_OFFSET_NAME)));
      }
    }
    FreeLibrary(capi);
  }
  scope.data(1, fromNode_);
  return fromNode_;
}

std::uint32_t GlobalView::openConfiguration() {
  TraceScope scope(CFG_TRACE_OPEN);
  const PiCfKonfig* k = PiCfKonfig::bind();
  std::string store = (k != nullptr ? k->directory : std::string()) + "\\KFGSTORE.DAT";
  copyName(storePath_, store);
  if (k == nullptr) {
    scope.error(1);
    cfgLog519(__LINE__, CFG_CODE_PRODUCT_INFO, "-1");
    return 0;
  }
  PiCfState& state = cfgState();
  state.staticQueue = k->getStaticMsgQ(0);

  KFG_HANDLE product = 0;
  if (k->productCreate(&product, storePath_) != 0) {
    scope.error(2);
    cfgLog519(__LINE__, CFG_CODE_PRODUCT_INFO, std::to_string(k->errorNumber(state.staticQueue)));
    return 0;
  }
  if (k->setFileOpenMode(product, 3) == 0 || k->setConfigOpenOption(product, 0) == 0) {
    scope.error(3);
    cfgLog519(__LINE__, CFG_CODE_PRODUCT_INFO, std::to_string(k->errorNumber(state.staticQueue)));
    closeProduct(k, product);
    return 0;
  }
  if (k->setProcessingOptions(product, 1, 1, 1) == 0) {
    scope.error(4);
    cfgLog519(__LINE__, CFG_CODE_PROCESSING_OPTIONS, std::to_string(k->errorNumber(state.staticQueue)));
    closeProduct(k, product);
    return 0;
  }

  activeConfigurationName();
  if (configName_[0] == '\0') {
    closeProduct(k, product);
    return 0;
  }

  KFG_HANDLE configuration = 0;
  std::uint32_t rc = k->configOpen(&configuration, product, configName_);
  if (rc == 0) {
    state.lastConfigQueue = k->configGetMsgQ(configuration);
    if (state.lastConfigQueue != 0) {
      closeProduct(k, product);
      return configuration;
    }
    scope.error(5);
    cfgLog().LogMessage(CFG_MSG_FAILURE, __LINE__, "s", cfgHex(CFG_CODE_NO_MESSAGE_QUEUE));
    closeBoth(k, product, configuration);
    return 0;
  }
  std::int32_t error = k->errorNumber(state.staticQueue);
  if (rc == 2 || rc == 3) {
    scope.error(6);
    cfgLog519(__LINE__, openFailureCode(error), std::to_string(error));
  } else {
    scope.error(7);
    cfgLog519(__LINE__, CFG_CODE_NONE, std::to_string(error));
  }
  closeBoth(k, product, rc == 0 ? configuration : 0);
  return 0;
}

// The value of a keyword of the "SHARED_FOLDERS" entry; "EXTENSION_LIST" adds the extensions
// and gives null.
static const char* readKeyword(GlobalView& view, const PiCfKonfig* k, KFG_HANDLE configuration, const char* keyword,
                               void (GlobalView::*add)(const char*)) {
  TraceScope scope(CFG_TRACE_READ_KEYWORD);
  KFG_HANDLE entry = k->configGet(configuration, "SHARED_FOLDERS", "");
  if (entry == 0) {
    scope.error(1);
    cfgLog519(__LINE__, CFG_CODE_NO_SHARED_FOLDERS, cfgHex(0x39));
    return nullptr;
  }
  if (std::strcmp(keyword, "EXTENSION_LIST") == 0) {
    KFG_HANDLE list = k->keywordGet(entry, "EXTENSION_LIST", "");
    if (list != 0) {
      for (KFG_HANDLE e = k->keywordGet(list, "EXTENSION", ""); e != 0; e = k->keywordNextOf(e)) {
        (view.*add)(k->keywordGetValue(e));
      }
    }
    return nullptr;
  }
  return k->keywordGetValueOf(entry, keyword);
}

void GlobalView::readExtensions(std::uint32_t configuration) {
  readKeyword(*this, PiCfKonfig::bind(), configuration, "EXTENSION_LIST", &GlobalView::addExtension);
}

void GlobalView::readCacheSize(std::uint32_t configuration) {
  const char* text = readKeyword(*this, PiCfKonfig::bind(), configuration, "CACHE_SIZE", nullptr);
  if (text == nullptr) {
    cacheSize_ = DEFAULT_CACHE_SIZE;
  } else {
    std::int32_t value = 0;
    if (!cfgParseDecimal(text, value) || value < 0) {
      cfgLog519(__LINE__, CFG_CODE_BAD_CACHE_SIZE, cfgBounded(text));
      value = 0;
    }
    cacheSize_ = value;
  }
  cachingEnabled_ = cacheSize_ != 0 ? 1 : 0;
}

void GlobalView::addExtension(const char* text) {
  TraceScope scope(CFG_TRACE_ADD_EXTENSION);
  if (text == nullptr) return;
  std::size_t length = std::strlen(text);
  if (length > MAX_EXTENSION) {
    scope.error(1);
    cfgLog519(__LINE__, CFG_CODE_EXTENSION_TOO_LONG, cfgBounded(text));
    return;
  }
  try {
    PiBsString ext;
    if (!cfgCodePage437ToUnicode(text, length, ext.text)) {
      scope.error(2);
      return;
    }
    tqmBS_ToUpper(ext.text);
    if (cfgHasUnits(extensions_, ext.text)) return;  // already listed
    auto added = std::make_unique<PiBsString>(ext);
    extensions_.append(added.get());
    added.release();  // owned by the list
  } catch (const std::bad_alloc&) {
    scope.error(3);  // an extension that cannot be made is skipped
  }
}
