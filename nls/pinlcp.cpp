// The built-in set of double-byte, mixed and Unicode code pages, built when the library loads.
#include "pinlcp.h"

#include <cstring>
#include <initializer_list>

namespace {

struct Range {
  unsigned char low;
  unsigned char high;
};

struct Row {
  int codePage;
  int subType;
  int sbcs;
  int dbcs;
  std::uint16_t space;
  std::uint16_t substitution;
  std::initializer_list<Range> lead;
  std::initializer_list<Range> trail;
};

constexpr int PC = PiNlCodePage::SUBTYPE_PC;
constexpr int HOST = PiNlCodePage::SUBTYPE_HOST;
constexpr int UNI = PiNlCodePage::SUBTYPE_UNICODE;

// The entries in the order they are built.
const Row rows[] = {
    {13488,
     UNI,
     13488,
     13488,
     0x3000,
     0xFFFD,
     {{0x00, 0x06},
      {0x09, 0x11},
      {0x1E, 0x1F},
      {0x20, 0x27},
      {0x30, 0x33},
      {0x4E, 0x9F},
      {0xAC, 0xD7},
      {0xD8, 0xDF},
      {0xE0, 0xF8},
      {0xF9, 0xFF}},
     {{0x00, 0xFF}}},
    {61952,
     UNI,
     61952,
     61952,
     0x3000,
     0xFFFD,
     {{0x00, 0x04}, {0x20, 0x27}, {0x30, 0x44}, {0x4E, 0x9F}, {0xE0, 0xFA}, {0xFE, 0xFF}},
     {{0x00, 0xFF}}},
    {932, PC, 897, 301, 0x8140, 0xFCFC, {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {942, PC, 1041, 301, 0x8140, 0xFCFC, {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {301, PC, 1041, 301, 0x8140, 0xFCFC, {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {300, HOST, 290, 300, 0x4040, 0xFEFE, {{0x40, 0x72}}, {{0x40, 0xFE}}},
    {939, HOST, 1027, 300, 0x4040, 0xFEFE, {{0x40, 0x72}}, {{0x40, 0xFE}}},
    {5026, HOST, 290, 300, 0x4040, 0xFEFE, {{0x40, 0x72}}, {{0x40, 0xFE}}},
    {5035, HOST, 1027, 300, 0x4040, 0xFEFE, {{0x40, 0x72}}, {{0x40, 0xFE}}},
    {930, HOST, 290, 300, 0x4040, 0xFEFE, {{0x40, 0x72}}, {{0x40, 0xFE}}},
    {926, PC, 1040, 926, 0x8140, 0xFEFE, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x80, 0xFE}}},
    {934, PC, 891, 926, 0x8140, 0xFEFE, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x80, 0xFE}}},
    {944, PC, 1040, 926, 0x8140, 0xFEFE, {{0x81, 0xFE}}, {{0xA1, 0xFE}}},
    {951, PC, 1088, 951, 0xA1A1, 0xAFFE, {{0x8F, 0xFE}}, {{0xA1, 0xFE}}},
    {949, PC, 1088, 951, 0xA1A1, 0xAFFE, {{0x8F, 0xFE}}, {{0xA1, 0xFE}}},
    {834, HOST, 833, 834, 0x4040, 0xFEFE, {{0x40, 0x4B}, {0x50, 0x6C}, {0x84, 0xDA}}, {{0x40, 0xFE}}},
    {933, HOST, 833, 834, 0x4040, 0xFEFE, {{0x40, 0x4B}, {0x50, 0x6C}, {0x84, 0xDA}}, {{0x40, 0xFE}}},
    {928, PC, 1042, 928, 0x8140, 0xFEFE, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
    {936, PC, 1115, 1380, 0xA1A1, 0xFEFE, {{0x8C, 0xFE}}, {{0xA1, 0xFE}}},
    {946, PC, 1042, 928, 0x8140, 0xFEFE, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
    {1380, PC, 1115, 1380, 0xA1A1, 0xFEFE, {{0x8C, 0xFE}}, {{0xA1, 0xFE}}},
    {1381, PC, 1115, 1380, 0xA1A1, 0xFEFE, {{0x8C, 0xFE}}, {{0xA1, 0xFE}}},
    {837, HOST, 836, 837, 0x4040, 0xFEFE, {{0x40, 0x6C}, {0x76, 0x7F}}, {{0x40, 0xFE}}},
    {935, HOST, 836, 837, 0x4040, 0xFEFE, {{0x40, 0x6C}, {0x76, 0x7F}}, {{0x40, 0xFE}}},
    {927, PC, 1043, 927, 0x8140, 0xFEFE, {{0x81, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {938, PC, 904, 927, 0x8140, 0xFEFE, {{0x81, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {948, PC, 1043, 927, 0x8140, 0xFEFE, {{0x81, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {947, PC, 1114, 947, 0xA1A1, 0x8CFE, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x81, 0xFE}}},
    {950, PC, 1114, 947, 0xA1A1, 0x8CFE, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x81, 0xFE}}},
    {937, HOST, 28709, 835, 0x4040, 0xFEFE, {{0x40, 0x91}, {0xC2, 0xE2}}, {{0x40, 0xFE}}},
    {835, HOST, 28709, 835, 0x4040, 0xFEFE, {{0x40, 0x91}, {0xC2, 0xE2}}, {{0x40, 0xFE}}},
};

// Count byte, pairs, two zero bytes.
std::vector<unsigned char> rangeString(std::initializer_list<Range> ranges) {
  std::vector<unsigned char> s;
  s.push_back(static_cast<unsigned char>(2 * ranges.size()));
  for (const Range& r : ranges) {
    s.push_back(r.low);
    s.push_back(r.high);
  }
  s.push_back(0);
  s.push_back(0);
  return s;
}

std::vector<unsigned char> copyRanges(const unsigned char* ranges) {
  std::vector<unsigned char> s;
  if (ranges == nullptr) {
    s.assign({0, 0, 0});
    return s;
  }
  const unsigned n = ranges[0] & ~1u;
  s.assign(ranges, ranges + 1 + n);
  s.push_back(0);
  s.push_back(0);
  s[0] = static_cast<unsigned char>(n);
  return s;
}

std::uint16_t countBytes(const std::vector<unsigned char>& ranges) {
  unsigned total = 0;
  for (unsigned k = 1; k + 1 < 1u + ranges[0]; k += 2) {
    if (ranges[k + 1] >= ranges[k]) total += ranges[k + 1] - ranges[k] + 1u;
  }
  return static_cast<std::uint16_t>(total);
}

}  // namespace

PiNlDbcsCodePage::PiNlDbcsCodePage(int codePage, int subType, const unsigned char* lead, const unsigned char* trail,
                                   std::uint16_t space, std::uint16_t sub1, std::uint16_t sub2, int sbcs, int dbcs)
    : PiNlCodePage(codePage, 0, subType),
      leadRanges(copyRanges(lead)),
      trailRanges(copyRanges(trail)),
      dbcsSpace(space),
      substitution1(sub1),
      substitution2(sub2),
      trailCount(countBytes(trailRanges)),
      leadCount(countBytes(leadRanges)),
      sbcsCodePage(sbcs),
      dbcsCodePage(dbcs) {
  size = leadCount * trailCount;
}

PiNlDbcsCodePage::~PiNlDbcsCodePage() = default;

const unsigned char* PiNlDbcsCodePage::getLeadByteRanges() const { return leadRanges.data(); }
const unsigned char* PiNlDbcsCodePage::getTrailByteRanges() const { return trailRanges.data(); }

int PiNlDbcsCodePage::buildByteIndexTable(char* out, int which) const {
  if (out == nullptr || (which != 1 && which != 2)) return 0;
  const std::vector<unsigned char>& ranges = which == 1 ? leadRanges : trailRanges;
  std::memset(out, 0xFF, 256);
  unsigned index = 0;
  for (unsigned k = 1; k + 1 < 1u + ranges[0]; k += 2) {
    for (unsigned b = ranges[k]; b <= ranges[k + 1]; ++b) out[b] = static_cast<char>(index++);
  }
  return 1;
}

int PiNlDbcsCodePage::enumerateCodePoints(char* buffer, int bufferSize, int offset) const {
  if (buffer == nullptr || offset < 0 || bufferSize != offset + getTableSize()) return 0;
  char* p = buffer + offset;
  for (unsigned l = 1; l + 1 < 1u + leadRanges[0]; l += 2) {
    for (unsigned lead = leadRanges[l]; lead <= leadRanges[l + 1]; ++lead) {
      for (unsigned t = 1; t + 1 < 1u + trailRanges[0]; t += 2) {
        for (unsigned trail = trailRanges[t]; trail <= trailRanges[t + 1]; ++trail) {
          *p++ = static_cast<char>(lead);
          *p++ = static_cast<char>(trail);
        }
      }
    }
  }
  return 1;
}

// The dictionary exists before the set is built; both are defined in this unit, in this order.
PiNlSetOfCodePages::Dictionary* PiNlSetOfCodePages::codePageSet = [] {
  auto* d = new Dictionary;
  d->reserve(64);
  return d;
}();
PiNlSetOfCodePages::STATUS PiNlSetOfCodePages::setStatus = PiNlSetOfCodePages::NOT_BUILT;

PiNlSetOfCodePages codePageSet;

PiNlSetOfCodePages::PiNlSetOfCodePages() {
  if (setStatus == BUILT || codePageSet == nullptr) return;
  for (const Row& row : rows) {
    std::vector<unsigned char> lead = rangeString(row.lead);
    std::vector<unsigned char> trail = rangeString(row.trail);
    auto entry = std::make_unique<PiNlDbcsCodePage>(row.codePage, row.subType, lead.data(), trail.data(), row.space,
                                                    row.substitution, row.substitution, row.sbcs, row.dbcs);
    if (!codePageSet->emplace(row.codePage, std::move(entry)).second) return;  // stays NOT_BUILT
  }
  setStatus = BUILT;
}

PiNlSetOfCodePages::~PiNlSetOfCodePages() {
  delete codePageSet;
  codePageSet = nullptr;
  setStatus = NOT_BUILT;
}

const PiNlDbcsCodePage* PiNlSetOfCodePages::find(std::int32_t cp) {
  if (codePageSet == nullptr) return nullptr;
  auto it = codePageSet->find(cp);
  if (it == codePageSet->end()) return nullptr;
  return static_cast<const PiNlDbcsCodePage*>(it->second.get());
}

PiNlCodePage::CPType PiNlSetOfCodePages::getCPType(std::int32_t cp) {
  if (cp == 13488 || cp == 61952) return PiNlCodePage::UNICODE16;
  const PiNlDbcsCodePage* entry = find(cp);
  return entry != nullptr ? entry->getCPType() : PiNlCodePage::SINGLE_BYTE;
}

PiNlCodePage::CPSubType PiNlSetOfCodePages::getCPSubType(std::int32_t cp) {
  const PiNlDbcsCodePage* entry = find(cp);
  return entry != nullptr ? static_cast<PiNlCodePage::CPSubType>(entry->getSubType()) : PiNlCodePage::SUBTYPE_PC;
}

std::int32_t PiNlSetOfCodePages::getSbcsCodePage(std::int32_t cp) {
  const PiNlDbcsCodePage* entry = find(cp);
  return entry != nullptr ? entry->getSbcsCodePage() : cp;
}
