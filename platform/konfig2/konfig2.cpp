// KONFIG2's calls over the store file: handle tables for product information, configurations,
// entries and message queues, all under one lock.
#include "konfig2.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kfgstore.h"

namespace {

using hvx::konfig::Entry;

constexpr std::size_t kKeptMessages = 16;
constexpr std::size_t kMaxName = 259;

struct Queue {
  std::deque<std::unique_ptr<Entry>> messages;
};

struct Product {
  std::filesystem::path file;
};

struct Config {
  std::unique_ptr<Entry> root;
  KFG_HANDLE queue = 0;
};

struct EntryRef {
  Entry* entry = nullptr;
  const Entry* parent = nullptr;
  KFG_HANDLE owner = 0;        // the configuration or queue that owns the tree
  const Entry* top = nullptr;  // the configuration root or the message the entry belongs to
};

class Service {
 public:
  std::mutex lock;
  std::unordered_map<KFG_HANDLE, Queue> queues;
  std::unordered_map<KFG_HANDLE, Product> products;
  std::unordered_map<KFG_HANDLE, Config> configs;
  std::unordered_map<KFG_HANDLE, EntryRef> entries;
  std::unordered_map<const Entry*, KFG_HANDLE> entryHandles;
  KFG_HANDLE staticQueue = 0;

  KFG_HANDLE newHandle() {
    do {
      ++next_;
    } while (next_ == 0 || queues.count(next_) || products.count(next_) || configs.count(next_) ||
             entries.count(next_));
    return next_;
  }

  KFG_HANDLE getStaticQueue() {
    if (staticQueue == 0) {
      staticQueue = newHandle();
      queues[staticQueue];
    }
    return staticQueue;
  }

  KFG_HANDLE handleFor(Entry* e, const Entry* parent, KFG_HANDLE owner, const Entry* top) {
    auto it = entryHandles.find(e);
    if (it != entryHandles.end()) return it->second;
    KFG_HANDLE h = newHandle();
    entries[h] = EntryRef{e, parent, owner, top};
    entryHandles[e] = h;
    return h;
  }

  void dropEntries(KFG_HANDLE owner, const Entry* top) {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.owner == owner && (top == nullptr || it->second.top == top)) {
        entryHandles.erase(it->second.entry);
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }

  void post(KFG_HANDLE queue, std::uint32_t number, std::uint32_t subtype, const std::string& text) {
    auto q = queues.find(queue);
    if (q == queues.end()) return;
    auto msg = std::make_unique<Entry>();
    msg->keyword = "MESSAGE";
    msg->block = true;
    auto add = [&](const char* kw, std::string v) {
      auto c = std::make_unique<Entry>();
      c->keyword = kw;
      c->value = std::move(v);
      msg->children.push_back(std::move(c));
    };
    add("ERROR_NUMBER", std::to_string(number));
    if (subtype != 0) add("ERROR_SUBTYPE_NUMBER", std::to_string(subtype));
    add("TEXT", text);
    q->second.messages.push_back(std::move(msg));
    if (q->second.messages.size() > kKeptMessages) {
      dropEntries(queue, q->second.messages.front().get());
      q->second.messages.pop_front();
    }
  }

  void postStatic(std::uint32_t number, std::uint32_t subtype, const std::string& text) {
    post(getStaticQueue(), number, subtype, text);
  }

  void dropQueue(KFG_HANDLE queue) {
    if (queue == 0 || queue == staticQueue) return;
    dropEntries(queue, nullptr);
    queues.erase(queue);
  }

  const EntryRef* ref(KFG_HANDLE h) const {
    auto it = entries.find(h);
    return it == entries.end() ? nullptr : &it->second;
  }

 private:
  KFG_HANDLE next_ = 0x100;
};

Service& service() {
  static Service s;
  return s;
}

bool matches(const Entry& e, const char* keyword, const char* filter) {
  if (!hvx::konfig::equalsIgnoreCase(e.keyword, keyword)) return false;
  if (filter == nullptr || *filter == '\0') return true;
  return e.value && *e.value == filter;
}

// First child of parent matching keyword and filter, as a handle.
KFG_HANDLE firstChild(Service& s, Entry* parent, KFG_HANDLE owner, const Entry* top, const char* keyword,
                      const char* filter) {
  if (keyword == nullptr) return 0;
  for (const auto& c : parent->children) {
    if (matches(*c, keyword, filter)) return s.handleFor(c.get(), parent, owner, top);
  }
  return 0;
}

}  // namespace

extern "C" {

KFG_HANDLE MessageQueue_getStaticMsgQ(std::uint32_t) {
  auto& s = service();
  std::lock_guard g(s.lock);
  return s.getStaticQueue();
}

KFG_HANDLE MessageQueue_get(KFG_HANDLE queue) {
  auto& s = service();
  std::lock_guard g(s.lock);
  auto q = s.queues.find(queue);
  if (q == s.queues.end() || q->second.messages.empty()) return 0;
  Entry* msg = q->second.messages.back().get();
  return s.handleFor(msg, nullptr, queue, msg);
}

std::uint32_t ProductInfo_create(KFG_HANDLE* productInfo, const char* path) {
  auto& s = service();
  std::lock_guard g(s.lock);
  if (productInfo == nullptr || path == nullptr || std::strlen(path) > kMaxName) {
    s.postStatic(KFG_ERROR_ARGUMENT, 0, "ProductInfo_create: bad output or path");
    return KFG_ERROR_ARGUMENT;
  }
  *productInfo = 0;
  auto file = hvx::konfig::storeFile(path);
  if (file.empty()) {
    s.postStatic(KFG_ERROR_ARGUMENT, 0, "ProductInfo_create: the path names no store file");
    return KFG_ERROR_ARGUMENT;
  }
  KFG_HANDLE h = s.newHandle();
  s.products[h].file = std::move(file);
  *productInfo = h;
  return 0;
}

std::uint32_t ProductInfo_setFileOpenMode(KFG_HANDLE productInfo, std::uint32_t mode) {
  auto& s = service();
  std::lock_guard g(s.lock);
  auto p = s.products.find(productInfo);
  if (p == s.products.end()) {
    s.postStatic(KFG_ERROR_ARGUMENT, 0, "ProductInfo_setFileOpenMode: unknown product information");
    return 0;
  }
  if (mode < 1 || mode > 3) {
    s.postStatic(KFG_ERROR_OPTION, 0, "ProductInfo_setFileOpenMode: mode out of range");
    return 0;
  }
  return 1;  // the store is only ever read here, whatever the mode
}

std::uint32_t ProductInfo_setConfigOpenOption(KFG_HANDLE productInfo, std::uint32_t option) {
  auto& s = service();
  std::lock_guard g(s.lock);
  if (s.products.find(productInfo) == s.products.end()) {
    s.postStatic(KFG_ERROR_ARGUMENT, 0, "ProductInfo_setConfigOpenOption: unknown product information");
    return 0;
  }
  if (option > 1) {
    s.postStatic(KFG_ERROR_OPTION, 0, "ProductInfo_setConfigOpenOption: option out of range");
    return 0;
  }
  return 1;
}

std::uint32_t ProductInfo_setProcessingOptions(KFG_HANDLE productInfo, std::uint32_t a, std::uint32_t b,
                                               std::uint32_t c) {
  auto& s = service();
  std::lock_guard g(s.lock);
  if (s.products.find(productInfo) == s.products.end()) {
    s.postStatic(KFG_ERROR_ARGUMENT, 0, "ProductInfo_setProcessingOptions: unknown product information");
    return 0;
  }
  if (a > 1 || b > 1 || c > 1) {
    s.postStatic(KFG_ERROR_OPTION, 0, "ProductInfo_setProcessingOptions: option out of range");
    return 0;
  }
  return 1;
}

void ProductInfo_close(KFG_HANDLE productInfo) {
  auto& s = service();
  std::lock_guard g(s.lock);
  s.products.erase(productInfo);
}

std::uint32_t Configuration_open(KFG_HANDLE* configuration, KFG_HANDLE productInfo, const char* name) {
  auto& s = service();
  std::lock_guard g(s.lock);
  auto p = s.products.find(productInfo);
  if (configuration == nullptr || name == nullptr || p == s.products.end() || std::strlen(name) > kMaxName) {
    s.postStatic(KFG_ERROR_ARGUMENT, 0, "Configuration_open: bad output, product information or name");
    return KFG_ERROR_ARGUMENT;
  }
  *configuration = 0;
  hvx::konfig::Store store;
  hvx::konfig::ParseError error;
  switch (hvx::konfig::loadStore(p->second.file, store, error)) {
    case hvx::konfig::LoadResult::OK: break;
    case hvx::konfig::LoadResult::MISSING:
      s.postStatic(KFG_ERROR_STORE, KFG_SUBTYPE_STORE_MISSING, p->second.file.string() + ": " + error.text);
      return KFG_ERROR_STORE;
    case hvx::konfig::LoadResult::UNREADABLE:
      s.postStatic(KFG_ERROR_STORE, KFG_SUBTYPE_STORE_UNREADABLE, p->second.file.string() + ": " + error.text);
      return KFG_ERROR_STORE;
    case hvx::konfig::LoadResult::DAMAGED:
      s.postStatic(KFG_ERROR_STORE, KFG_SUBTYPE_STORE_DAMAGED,
                   p->second.file.string() + ":" + std::to_string(error.line) + ": " + error.text);
      return KFG_ERROR_STORE;
  }
  for (auto& c : store.configurations) {
    if (c->value && hvx::konfig::equalsIgnoreCase(*c->value, name)) {
      KFG_HANDLE h = s.newHandle();
      Config& cfg = s.configs[h];
      cfg.root = std::move(c);
      cfg.queue = s.newHandle();
      s.queues[cfg.queue];
      *configuration = h;
      return 0;
    }
  }
  s.postStatic(KFG_ERROR_CONFIGURATION, KFG_SUBTYPE_NOT_FOUND,
               std::string("no configuration named \"") + name + "\" in " + p->second.file.string());
  return KFG_ERROR_CONFIGURATION;
}

KFG_HANDLE Configuration_getMsgQ(KFG_HANDLE configuration) {
  auto& s = service();
  std::lock_guard g(s.lock);
  auto c = s.configs.find(configuration);
  return c == s.configs.end() ? 0 : c->second.queue;
}

KFG_HANDLE Configuration_get(KFG_HANDLE configuration, const char* keyword, const char* valueFilter) {
  auto& s = service();
  std::lock_guard g(s.lock);
  auto c = s.configs.find(configuration);
  if (c == s.configs.end()) return 0;
  Entry* root = c->second.root.get();
  return firstChild(s, root, configuration, root, keyword, valueFilter);
}

void Configuration_close(KFG_HANDLE configuration) {
  auto& s = service();
  std::lock_guard g(s.lock);
  auto c = s.configs.find(configuration);
  if (c == s.configs.end()) return;
  s.dropEntries(configuration, nullptr);
  s.dropQueue(c->second.queue);
  s.configs.erase(c);
}

KFG_HANDLE Keyword_get(KFG_HANDLE entry, const char* keyword, const char* valueFilter) {
  auto& s = service();
  std::lock_guard g(s.lock);
  const EntryRef* r = s.ref(entry);
  if (r == nullptr) return 0;
  EntryRef copy = *r;
  return firstChild(s, copy.entry, copy.owner, copy.top, keyword, valueFilter);
}

KFG_HANDLE Keyword_nextOf(KFG_HANDLE entry) {
  auto& s = service();
  std::lock_guard g(s.lock);
  const EntryRef* r = s.ref(entry);
  if (r == nullptr || r->parent == nullptr) return 0;
  EntryRef copy = *r;
  const auto& siblings = copy.parent->children;
  bool after = false;
  for (const auto& c : siblings) {
    if (after && hvx::konfig::equalsIgnoreCase(c->keyword, copy.entry->keyword)) {
      return s.handleFor(c.get(), copy.parent, copy.owner, copy.top);
    }
    if (c.get() == copy.entry) after = true;
  }
  return 0;
}

const char* Keyword_getValue(KFG_HANDLE entry) {
  auto& s = service();
  std::lock_guard g(s.lock);
  const EntryRef* r = s.ref(entry);
  if (r == nullptr || !r->entry->value) return nullptr;
  return r->entry->value->c_str();
}

const char* Keyword_getValueOf(KFG_HANDLE entry, const char* keyword) {
  auto& s = service();
  std::lock_guard g(s.lock);
  const EntryRef* r = s.ref(entry);
  if (r == nullptr || keyword == nullptr) return nullptr;
  Entry* c = r->entry->child(keyword);
  if (c == nullptr || !c->value) return nullptr;
  return c->value->c_str();
}
}
