// ListFileAttributes: one entry per reply message, chained; patterns, resume by index or by
// name, maxEntries, extended attributes.
#include <sys/stat.h>

#include <algorithm>

#include "codes.h"
#include "conversation.h"

namespace hvxhost::fs {

namespace {

constexpr std::uint16_t kEntryTemplate = 61;
constexpr std::size_t kScanLimit = 1000000;  // entries read from one directory at most

struct Candidate {
  std::vector<std::string> components;  // the object below the root
  std::u16string name;                  // its name as sent
  std::u16string key;                   // sort key
  std::uint32_t index = 0;              // place in the sorted directory, from 1
};

std::u16string sortKey(const std::u16string& s, bool caseSensitive) {
  std::u16string k = s;
  if (!caseSensitive)
    for (auto& c : k) c = foldCase(c);
  return k;
}

}  // namespace

void FsConversation::Impl::listFileAttributes(const Request& r, Replies& out) {
  auto fail = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  std::uint32_t handle = r.u32(2);
  std::uint16_t maxEntries = r.u16(14);
  std::size_t limit = maxEntries == 0 ? 0xFFFF : maxEntries;

  std::vector<ExtendedAttribute> wanted;
  bool allEas = false;
  const Item* eaNames = r.item(cp::EANames);
  if (eaNames && !parseEaList(eaNames->payload, wanted, allEas)) return fail(rc::BadRequest);

  std::vector<Candidate> entries;
  bool listing = false;
  if (handle) {
    OpenHandle* h = handleOf(handle);
    if (!h) return fail(rc::InvalidHandle);
    auto u = utf16FromUtf8(h->components.back());
    entries.push_back(Candidate{h->components, u ? *u : u"", {}, 0});
  } else {
    std::u16string name;
    if (std::uint16_t code = nameItem(r, cp::FileName, name)) return fail(code);
    std::uint32_t wdh = r.u32(8);
    auto parts = NameResolver::split(name);
    if (!parts) return fail(rc::AccessDenied);
    if (!parts->empty() && hasWildcards(parts->back())) {
      listing = true;
      std::u16string pattern = parts->back();
      std::u16string parentName;
      if (!name.empty() && (name[0] == u'/' || name[0] == u'\\')) parentName = u"/";
      for (std::size_t i = 0; i + 1 < parts->size(); ++i) parentName += (*parts)[i] + u"/";
      HostPath parent;
      if (std::uint16_t code = resolveDirectoryName(wdh, parentName, parent)) return fail(code);
      bool caseSensitive = NameResolver::caseSensitiveBelow(parent.components);
      std::vector<Candidate> all;
      std::error_code ec;
      std::size_t scanned = 0;
      for (std::filesystem::directory_iterator it(st.names.real(parent.components), ec), end;
           !ec && it != end && scanned < kScanLimit; it.increment(ec), ++scanned) {
        std::string n = it->path().filename().string();
        auto u = utf16FromUtf8(n);
        if (!u || st.names.checkLink(it->path())) continue;
        Candidate c{parent.components, *u, sortKey(*u, caseSensitive), 0};
        c.components.push_back(n);
        all.push_back(std::move(c));
      }
      std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
      });
      std::uint32_t resumeIndex = 0;
      std::u16string resumeName;
      if (const Item* ri = r.item(cp::ResumeIndex)) {
        if (ri->payload.size() < 4) return fail(rc::BadRequest);
        resumeIndex = be32(ri->payload.data());
      } else if (std::uint16_t code = nameItem(r, cp::ResumeName, resumeName)) {
        return fail(code);
      }
      std::u16string resumeKey = sortKey(resumeName, caseSensitive);
      // The index is the place in the whole sorted directory, so a resume works for any pattern.
      for (std::size_t i = 0; i < all.size(); ++i) {
        Candidate& c = all[i];
        c.index = static_cast<std::uint32_t>(i + 1);
        if (!matchPattern(pattern, c.name, caseSensitive)) continue;
        if (resumeIndex && c.index <= resumeIndex) continue;
        if (!resumeIndex && !resumeName.empty() && !(c.key > resumeKey || (c.key == resumeKey && c.name > resumeName)))
          continue;
        entries.push_back(std::move(c));
      }
      if (entries.empty()) return fail(resumeIndex || !resumeName.empty() ? rc::NoMoreFiles : rc::FileNotFound);
    } else {
      HostPath p;
      if (std::uint16_t code = resolveName(wdh, name, p)) return fail(code);
      if (!p.exists) return fail(rc::FileNotFound);
      auto u = p.components.empty() ? std::optional<std::u16string>(u"/") : utf16FromUtf8(p.components.back());
      entries.push_back(Candidate{p.components, u ? *u : u"", {}, 0});
    }
  }

  std::size_t count = std::min(limit, entries.size());
  // A listing that ran out within maxEntries ends with a "no more files" message, so the client
  // knows not to resume; one cut short by maxEntries ends with an unchained entry.
  bool trailer = listing && count == entries.size();
  std::size_t produced = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Candidate& c = entries[i];
    HostPath p;
    p.components = c.components;
    struct stat s {};
    FileRecord* rec = recordOf(p, &s);
    if (!rec) continue;  // vanished since the directory was read
    ObjectAttributes a = attributesOf(*rec, s);
    ReplyBuilder b(rid::List, r.correlation, kEntryTemplate);
    b.setChained(i + 1 < count || trailer);
    for (int t = 0; t < 6; ++t) b.put32(2 + 4 * t, a.times[t]);
    b.put32(26, a.size);
    b.put32(30, a.fixedAttributes);
    b.put16(34, a.isDirectory ? kEntryDirectory : kEntryFile);
    b.put32(46, a.versionStamp);
    b.put16(50, kCloseParameter);
    b.tmpl()[52] = a.accessPattern;
    b.put16(53, nameCcsid == kCcsidUnicode ? kCcsidUnicode : kCcsidHostUnicode);
    b.put32(57, c.index);
    b.addItem(cp::FileName, utf16ToWire(c.name));
    if (eaNames) {
      std::vector<std::uint8_t> payload(2);
      std::uint16_t n = 0;
      for (const ExtendedAttribute& ea : rec->eas) {
        bool want = allEas || std::any_of(wanted.begin(), wanted.end(),
                                          [&](const ExtendedAttribute& w) { return sameEaName(w.name, ea.name); });
        if (!want || n == 0xFFFE) continue;
        std::size_t at = payload.size();
        payload.resize(at + 10 + ea.name.size() + ea.value.size());
        putBe16(payload.data() + at, ea.ccsid);
        putBe16(payload.data() + at + 2, static_cast<std::uint16_t>(ea.name.size()));
        putBe16(payload.data() + at + 4, ea.flags);
        putBe32(payload.data() + at + 6, static_cast<std::uint32_t>(ea.value.size()));
        std::copy(ea.name.begin(), ea.name.end(), payload.begin() + static_cast<std::ptrdiff_t>(at + 10));
        std::copy(ea.value.begin(), ea.value.end(),
                  payload.begin() + static_cast<std::ptrdiff_t>(at + 10 + ea.name.size()));
        ++n;
      }
      putBe16(payload.data(), n);
      if (n) b.addItem(cp::EAs, payload);
    }
    std::vector<std::uint8_t> msg = b.finish();
    std::uint32_t nth = ++st.faults.entriesSent;
    if (st.faults.shortEntry.count(nth)) {
      // Cut inside the fixed fields: the header's lengths agree with the bytes sent.
      msg.resize(20 + 40);
      putBe32(msg.data(), static_cast<std::uint32_t>(msg.size()));
    } else if (st.faults.badEntry.count(nth)) {
      // The name item claims more bytes than the entry holds.
      putBe32(msg.data() + 20 + kEntryTemplate, 0x00FFFFFF);
    }
    out.push_back(std::move(msg));
    ++produced;
  }
  if (produced == 0) return fail(rc::FileNotFound);
  if (!trailer && (out.back()[20 + 1] & 1)) out.back()[20 + 1] &= 0xFE;  // the last entry vanished
  if (trailer) out.push_back(genericReply(r.correlation, rc::NoMoreFiles));
}

}  // namespace hvxhost::fs
