// The host-system list: partner LUs from the SNA node (WinNDC) or from the configuration
// service, and the rewrite of the per-user registry list after a query that succeeded.
#include <hvxbyteorder.h>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "acssvc.h"
#include "cfgkonfig.h"
#include "cfglist.h"
#include "cfgstate.h"
#include "cfgtext.h"
#include "globalview.h"
#include "windows.h"
#include "winndc.h"

namespace {

constexpr std::size_t kMaxSystemName = 19;  // the registry's subkey names hold 19 characters
constexpr unsigned char kEbcdicSeparator = 0x4B;
constexpr unsigned char kEbcdicLetterA = 0xC1;

// A library loaded by name for the length of one rebuild.
class PiCfModule {
 public:
  explicit PiCfModule(const char* name) : module_(LoadLibraryA(name)) {}
  ~PiCfModule() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  PiCfModule(const PiCfModule&) = delete;
  PiCfModule& operator=(const PiCfModule&) = delete;
  template <class F>
  F entry(const char* name) const {
    return cfgEntry<F>(module_, name);
  }

 private:
  HMODULE module_;
};

// The query block and the entry buffer of WinNDC in one paging-file view, whose address fits
// the block's 32-bit field.
class PiCfNodeBuffers {
 public:
  PiCfNodeBuffers() {
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, nullptr);
    if (mapping_ != nullptr)
      view_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kSize));
  }
  ~PiCfNodeBuffers() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
  }
  PiCfNodeBuffers(const PiCfNodeBuffers&) = delete;
  PiCfNodeBuffers& operator=(const PiCfNodeBuffers&) = delete;

  bool ok() const { return view_ != nullptr; }
  unsigned char* block() const { return view_; }
  unsigned char* entry() const { return view_ + kEntryOffset; }
  std::uint32_t entryAddress() const { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entry())); }

 private:
  static constexpr std::uint32_t kEntryOffset = 64;
  static constexpr std::uint32_t kSize = kEntryOffset + NDC_ENTRY_SIZE;
  HANDLE mapping_ = nullptr;
  unsigned char* view_ = nullptr;
};

// Appends a system: blanks stripped at both ends; a name without its dot (or with nothing on
// one side of it), an over-long name or alias is skipped and logged.
void addSystem(SystemList& into, const std::string& aliasText, const std::string& nameText) {
  TraceScope scope(CFG_TRACE_ADD_SYSTEM);
  std::string alias = cfgStripBlanks(aliasText);
  std::string name = cfgStripBlanks(nameText);
  auto dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() || name.size() > kMaxSystemName ||
      alias.size() > kMaxSystemName) {
    scope.error(1);
    cfgLog519(__LINE__, CFG_CODE_SYSTEM_SKIPPED, cfgBounded(alias + " " + name));
    return;
  }
  try {
    auto rec = std::make_unique<SystemRec>(alias, name);
    into.append(rec.get());
    rec.release();  // owned by the list
  } catch (const std::bad_alloc&) {
    scope.error(2);
    cfgLog().LogMessage(CFG_MSG_FAILURE, __LINE__, "SS", "-1", "0");
  }
}

// One node entry, used when its description starts with '1'. An entry whose name has no
// separator or does not convert is skipped (logged); the query goes on with the next one.
void handleNodeEntry(const unsigned char* entry, ACSSVCFn convert, SystemList& into) {
  if (entry[NDC_ENTRY_DESCRIPTION] != '1') return;
  std::string alias;
  for (std::uint32_t i = 0; i < NDC_ALIAS_LENGTH && entry[NDC_ENTRY_ALIAS + i] != 0; ++i) {
    alias.push_back(static_cast<char>(entry[NDC_ENTRY_ALIAS + i]));
  }
  unsigned char name[NDC_NAME_LENGTH];
  std::memcpy(name, entry + NDC_ENTRY_NAME, NDC_NAME_LENGTH);
  auto* sep = static_cast<unsigned char*>(std::memchr(name, kEbcdicSeparator, NDC_NAME_LENGTH));
  if (sep == nullptr) {
    cfgLog519(__LINE__, CFG_CODE_SYSTEM_SKIPPED, cfgBounded(alias));
    return;
  }
  std::size_t at = static_cast<std::size_t>(sep - name);
  *sep = kEbcdicLetterA;

  TraceScope scope(CFG_TRACE_EBCDIC);
  unsigned char ascii[NDC_NAME_LENGTH + 1] = {};
  CONVERT verb{};
  verb.opcode = SV_CONVERT;
  verb.direction = SV_EBCDIC_TO_ASCII;
  verb.char_set = SV_AE;
  verb.len = NDC_NAME_LENGTH;
  verb.source = name;
  verb.target = ascii;
  convert(&verb);
  if (verb.primary_rc != SV_OK) {
    scope.error(1);
    cfgLog().LogMessage(CFG_MSG_CONVERT, __LINE__, "SSS", std::to_string(verb.primary_rc),
                        std::to_string(verb.secondary_rc), "0");
    return;
  }
  ascii[NDC_NAME_LENGTH] = 0;
  ascii[at] = '.';
  addSystem(into, alias, reinterpret_cast<const char*>(ascii));
}

// The partner LUs of the node, one per query; false (logged) when a query fails, so that a
// partial answer never replaces the list.
bool querySystemsFromNode(WinNDCFn ndc, ACSSVCFn convert, SystemList& into) {
  if (ndc == nullptr || convert == nullptr) {
    cfgLog519(__LINE__, CFG_CODE_NODE_QUERY_FAILED, "-1");
    return false;
  }
  PiCfNodeBuffers buffers;
  if (!buffers.ok()) {
    cfgLog519(__LINE__, CFG_CODE_NODE_QUERY_FAILED, "-1");
    return false;
  }
  unsigned char* block = buffers.block();
  unsigned char* entry = buffers.entry();
  std::memset(block, 0, NDC_QUERY_SIZE);
  std::memset(entry, 0, NDC_ENTRY_SIZE);
  hvx::byteorder::putLe16(block, NDC_OFFSET_REQUEST, NDC_QUERY_PARTNER_LU);
  hvx::byteorder::putLe32(block, NDC_OFFSET_BUFFER, buffers.entryAddress());
  hvx::byteorder::putLe32(block, NDC_OFFSET_BUFFER_SIZE, NDC_ENTRY_SIZE);
  hvx::byteorder::putLe16(block, NDC_OFFSET_WANTED, 1);
  block[NDC_OFFSET_LIST_OPTION] = NDC_LIST_FROM_FIRST;
  hvx::byteorder::putLe16(block, NDC_OFFSET_PRIMARY, NDC_INVALID_VERB);
  ndc(block, NDC_QUERY_SIZE);
  std::uint16_t primary = hvx::byteorder::getLe16(block, NDC_OFFSET_PRIMARY);
  if (primary != NDC_OK) {
    cfgLog519(__LINE__, CFG_CODE_NODE_QUERY_FAILED, cfgHex(primary));
    return false;
  }
  std::uint16_t count = hvx::byteorder::getLe16(block, NDC_OFFSET_TOTAL);
  for (std::uint16_t asked = 1;; ++asked) {
    // The key to continue after is the entry's name as the node wrote it.
    unsigned char key[NDC_NAME_LENGTH];
    std::memcpy(key, entry + NDC_ENTRY_NAME, NDC_NAME_LENGTH);
    handleNodeEntry(entry, convert, into);
    if (asked >= count) break;
    std::memcpy(block + NDC_OFFSET_CONTINUE_NAME, key, NDC_NAME_LENGTH);
    block[NDC_OFFSET_LIST_OPTION] = NDC_LIST_AFTER_NAME;
    std::memset(entry, 0, NDC_ENTRY_SIZE);
    hvx::byteorder::putLe16(block, NDC_OFFSET_PRIMARY, NDC_INVALID_VERB);
    ndc(block, NDC_QUERY_SIZE);
    primary = hvx::byteorder::getLe16(block, NDC_OFFSET_PRIMARY);
    if (primary != NDC_OK) {
      cfgLog519(__LINE__, CFG_CODE_NODE_QUERY_FAILED, cfgHex(primary));
      return false;
    }
  }
  return true;
}

}  // namespace

bool GlobalView::querySystemsFromConfiguration(SystemList& into) {
  std::uint32_t configuration = openConfiguration();
  if (configuration == 0) {
    cfgLog519(__LINE__, CFG_CODE_CONFIG_QUERY_FAILED, "0");
    return false;
  }
  const PiCfKonfig* k = PiCfKonfig::bind();
  for (KFG_HANDLE e = k->configGet(configuration, "PARTNER_LU", ""); e != 0; e = k->keywordNextOf(e)) {
    const char* description = k->keywordGetValueOf(e, "DESCRIPTION");
    if (description == nullptr || description[0] != '1') continue;
    const char* alias = k->keywordGetValueOf(e, "PARTNER_LU_ALIAS");
    const char* name = k->keywordGetValueOf(e, "FQ_PLU_NAME");
    addSystem(into, alias != nullptr ? alias : "", name != nullptr ? name : "");
  }
  TraceScope close(CFG_TRACE_CLOSE);
  k->configClose(configuration);
  return true;
}

void GlobalView::fillInSystemNames() {
  TraceScope scope(CFG_TRACE_FILL_SYSTEMS);
  PiCfModule node("winndc32.dll");
  PiCfModule csv("wincsv32.dll");

  SystemList found;
  bool ok = activeConfigurationName() != 0
                ? querySystemsFromNode(node.entry<WinNDCFn>("WinNDC"), csv.entry<ACSSVCFn>("ACSSVC"), found)
                : querySystemsFromConfiguration(found);
  if (!ok) {
    scope.error(1);
    return;  // the systems and the registry list stay as they were
  }

  clearSystems();
  cfgWalk(found, [&](LinkedPtrNode<SystemRec>& link) {
    systems_.append(link.item);
    link.item = nullptr;  // now owned by systems_
    return true;
  });

  SystemListFromRegistry registry(systems_);
  if (registry.status() != 0) {
    // The list could not be read: nothing is written, and nothing rolled back over it.
    scope.error(2);
    cfgLog519(__LINE__, CFG_CODE_REGISTRY_WRITE, cfgHex(static_cast<std::uint32_t>(registry.status())));
    return;
  }
  registry.write();
  if (registry.status() != 0) {
    scope.error(3);
    std::uint32_t status = static_cast<std::uint32_t>(registry.status());
    registry.rollback();
    cfgLog519(__LINE__, CFG_CODE_REGISTRY_WRITE, cfgHex(status));
  }
}
