// WinNDC's partner-LU query, answered from the node configuration.
#include "winndc.h"

#include <cstring>
#include <string>

#include <hvxbyteorder.h>

#include "hvxwin32.h"
#include "snanode.h"

namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

void answer(unsigned char* block, std::uint16_t primary, std::uint32_t secondary) {
  putLe16(block, NDC_OFFSET_PRIMARY, primary);
  putLe32(block, NDC_OFFSET_SECONDARY, secondary);
}

// EBCDIC (code page 037) of the characters a fully qualified name may hold; 0 for any other.
unsigned char toEbcdic(char c) {
  if (c >= 'A' && c <= 'I') return static_cast<unsigned char>(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return static_cast<unsigned char>(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return static_cast<unsigned char>(0xE2 + (c - 'S'));
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(0xF0 + (c - '0'));
  switch (c) {
    case '.': return 0x4B;
    case ' ': return 0x40;
    case '$': return 0x5B;
    case '#': return 0x7B;
    case '@': return 0x7C;
    default: return 0;
  }
}

// A field of n bytes: the text, then the pad byte.
void field(unsigned char* at, std::size_t n, const std::string& text, unsigned char pad, bool ebcdic) {
  std::memset(at, pad, n);
  for (std::size_t i = 0; i < n && i < text.size(); ++i) {
    at[i] = ebcdic ? toEbcdic(text[i]) : static_cast<unsigned char>(text[i]);
  }
}

void encodeName(unsigned char* at, const std::string& fqName) { field(at, NDC_NAME_LENGTH, fqName, 0x40, true); }

void fillEntry(unsigned char* entry, const hvx::sna::PartnerLu& lu) {
  std::memset(entry, 0, NDC_ENTRY_SIZE);
  putLe16(entry, 0, NDC_ENTRY_SIZE);
  field(entry + NDC_ENTRY_ALIAS, NDC_ALIAS_LENGTH, lu.alias, ' ', false);
  encodeName(entry + NDC_ENTRY_NAME, lu.fqName);
  field(entry + NDC_ENTRY_DESCRIPTION, NDC_DESCRIPTION_LENGTH, lu.description, ' ', false);
}

}  // namespace

extern "C" void WinNDC(void* blockAddress, std::uint32_t length) {
  if (blockAddress == nullptr || length < NDC_OFFSET_SECONDARY + 4) return;
  auto* block = static_cast<unsigned char*>(blockAddress);
  if (length < NDC_QUERY_SIZE) return answer(block, NDC_PARAMETER_CHECK, NDC_BAD_LENGTH);
  if (getLe16(block, NDC_OFFSET_REQUEST) != NDC_QUERY_PARTNER_LU) return answer(block, NDC_INVALID_VERB, 0);

  std::uint32_t size = getLe32(block, NDC_OFFSET_BUFFER_SIZE);
  auto* entries =
      size >= NDC_ENTRY_SIZE
          ? static_cast<unsigned char*>(hvx::win32::resolveAddress32(getLe32(block, NDC_OFFSET_BUFFER), size))
          : nullptr;
  if (entries == nullptr) return answer(block, NDC_PARAMETER_CHECK, NDC_BAD_BUFFER);
  std::uint16_t wanted = getLe16(block, NDC_OFFSET_WANTED);
  if (wanted == 0) return answer(block, NDC_PARAMETER_CHECK, NDC_BAD_WANTED);
  std::uint8_t option = block[NDC_OFFSET_LIST_OPTION];
  if (option != NDC_LIST_FROM_FIRST && option != NDC_LIST_AFTER_NAME) {
    return answer(block, NDC_PARAMETER_CHECK, NDC_BAD_LIST_OPTION);
  }

  hvx::sna::NodeConfig node;
  if (hvx::sna::readNodeConfig(node) == hvx::sna::NodeResult::CORRUPT) {
    return answer(block, NDC_NODE_CONFIG_ERROR, 0);
  }
  std::size_t start = 0;
  if (option == NDC_LIST_AFTER_NAME) {
    unsigned char key[NDC_NAME_LENGTH];
    std::memcpy(key, block + NDC_OFFSET_CONTINUE_NAME, NDC_NAME_LENGTH);
    start = node.partners.size() + 1;
    for (std::size_t i = 0; i < node.partners.size(); ++i) {
      unsigned char name[NDC_NAME_LENGTH];
      encodeName(name, node.partners[i].fqName);
      if (std::memcmp(name, key, NDC_NAME_LENGTH) == 0) {
        start = i + 1;
        break;
      }
    }
    if (start > node.partners.size()) return answer(block, NDC_PARAMETER_CHECK, NDC_NAME_NOT_FOUND);
  }

  std::memset(entries, 0, size);
  std::size_t room = size / NDC_ENTRY_SIZE;
  std::size_t filled = 0;
  for (std::size_t i = start; i < node.partners.size() && filled < wanted && filled < room; ++i, ++filled) {
    fillEntry(entries + filled * NDC_ENTRY_SIZE, node.partners[i]);
  }
  putLe16(block, NDC_OFFSET_TOTAL, static_cast<std::uint16_t>(node.partners.size()));
  answer(block, NDC_OK, 0);
}
