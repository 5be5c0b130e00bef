// Parser and writer of the KONFIG2 store file, and the store file's place under the root.
#include "kfgstore.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "hvxroot.h"

namespace hvx::konfig {
namespace {

constexpr std::size_t kMaxFile = 1024 * 1024;
constexpr std::size_t kMaxValue = 4096;
constexpr int kMaxDepth = 32;

enum class Tok { WORD, STRING, LBRACE, RBRACE, EQUALS, END, BAD };

struct Token {
  Tok kind = Tok::END;
  std::string text;
  int line = 1;
};

bool isKeywordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool isBareChar(char c) {
  return !(std::isspace(static_cast<unsigned char>(c)) != 0 || c == '{' || c == '}' || c == '=' || c == '"' ||
           c == '#' || c == '\0');
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token next() {
    skipBlanks();
    Token t;
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    char c = text_[pos_];
    if (c == '{' || c == '}' || c == '=') {
      ++pos_;
      t.kind = c == '{' ? Tok::LBRACE : c == '}' ? Tok::RBRACE : Tok::EQUALS;
      return t;
    }
    if (c == '"') return quoted(t);
    if (!isBareChar(c)) {
      t.kind = Tok::BAD;
      t.text = "unexpected character";
      return t;
    }
    while (pos_ < text_.size() && isBareChar(text_[pos_])) t.text.push_back(text_[pos_++]);
    if (t.text.size() > kMaxValue) return bad(t, "value too long");
    t.kind = Tok::WORD;
    return t;
  }

 private:
  Token bad(Token& t, const char* why) {
    t.kind = Tok::BAD;
    t.text = why;
    return t;
  }

  Token quoted(Token& t) {
    ++pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') {
        t.kind = Tok::STRING;
        return t;
      }
      if (c == '\n') return bad(t, "line break inside a quoted value");
      if (c == '\\') {
        if (pos_ >= text_.size()) break;
        char e = text_[pos_++];
        if (e != '"' && e != '\\') return bad(t, "unknown escape in a quoted value");
        c = e;
      }
      if (c == '\0') return bad(t, "NUL inside a quoted value");
      t.text.push_back(c);
      if (t.text.size() > kMaxValue) return bad(t, "value too long");
    }
    return bad(t, "quoted value not closed");
  }

  void skipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  Parser(std::string_view text, ParseError& error) : lex_(text), error_(error) { advance(); }

  bool store(Store& out) {
    while (cur_.kind != Tok::END) {
      auto e = entry(0);
      if (!e) return false;
      if (!equalsIgnoreCase(e->keyword, "CONFIGURATION") || !e->block || !e->value || e->value->empty()) {
        return fail(e->line, "only CONFIGURATION name { ... } may stand at the top level");
      }
      if (out.find(*e->value) != nullptr) return fail(e->line, "configuration named twice");
      out.configurations.push_back(std::move(e));
    }
    return true;
  }

 private:
  void advance() { cur_ = lex_.next(); }

  bool fail(int line, std::string text) {
    error_.line = line;
    error_.text = std::move(text);
    return false;
  }

  std::unique_ptr<Entry> entry(int depth) {
    if (cur_.kind == Tok::BAD) return failEntry(cur_.line, cur_.text);
    if (cur_.kind != Tok::WORD || !isKeyword(cur_.text)) return failEntry(cur_.line, "keyword expected");
    if (depth >= kMaxDepth) return failEntry(cur_.line, "entries nested too deep");
    auto e = std::make_unique<Entry>();
    e->keyword = cur_.text;
    e->line = cur_.line;
    advance();
    if (cur_.kind == Tok::EQUALS) {
      advance();
      if (cur_.kind != Tok::WORD && cur_.kind != Tok::STRING) {
        return failEntry(cur_.line, cur_.kind == Tok::BAD ? cur_.text : "value expected after '='");
      }
      e->value = cur_.text;
      advance();
      return e;
    }
    if (cur_.kind == Tok::WORD || cur_.kind == Tok::STRING) {
      e->value = cur_.text;
      advance();
    }
    if (cur_.kind != Tok::LBRACE) return failEntry(cur_.line, "'=' or '{' expected after a keyword");
    e->block = true;
    advance();
    while (cur_.kind != Tok::RBRACE) {
      if (cur_.kind == Tok::END) return failEntry(e->line, "block not closed");
      auto c = entry(depth + 1);
      if (!c) return nullptr;
      e->children.push_back(std::move(c));
    }
    advance();
    return e;
  }

  std::unique_ptr<Entry> failEntry(int line, std::string text) {
    fail(line, std::move(text));
    return nullptr;
  }

  Lexer lex_;
  ParseError& error_;
  Token cur_;
};

std::string quote(const std::string& v) {
  bool bare = !v.empty();
  for (char c : v) {
    if (!isBareChar(c)) bare = false;
  }
  if (bare) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

void writeEntry(std::ostringstream& out, const Entry& e, int depth) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out << indent << e.keyword;
  if (!e.block) {
    out << " = " << quote(e.value.value_or("")) << '\n';
    return;
  }
  if (e.value) out << ' ' << quote(*e.value);
  out << " {\n";
  for (const auto& c : e.children) writeEntry(out, *c, depth + 1);
  out << indent << "}\n";
}

}  // namespace

bool isKeyword(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) != 0) return false;
  for (char c : s) {
    if (!isKeywordChar(c)) return false;
  }
  return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

Entry* Entry::child(std::string_view kw) const {
  for (const auto& c : children) {
    if (equalsIgnoreCase(c->keyword, kw)) return c.get();
  }
  return nullptr;
}

std::unique_ptr<Entry> Entry::clone() const {
  auto e = std::make_unique<Entry>();
  e->keyword = keyword;
  e->value = value;
  e->block = block;
  e->line = line;
  for (const auto& c : children) e->children.push_back(c->clone());
  return e;
}

Entry* Store::find(std::string_view name) const {
  for (const auto& c : configurations) {
    if (c->value && equalsIgnoreCase(*c->value, name)) return c.get();
  }
  return nullptr;
}

bool parseStore(std::string_view text, Store& store, ParseError& error) {
  store.configurations.clear();
  if (text.size() > kMaxFile) {
    error.line = 0;
    error.text = "store file larger than 1 MiB";
    return false;
  }
  Parser p(text, error);
  if (!p.store(store)) {
    store.configurations.clear();
    return false;
  }
  return true;
}

std::string writeStore(const Store& store) {
  std::ostringstream out;
  for (std::size_t i = 0; i < store.configurations.size(); ++i) {
    if (i > 0) out << '\n';
    writeEntry(out, *store.configurations[i], 0);
  }
  return out.str();
}

LoadResult loadStore(const std::filesystem::path& file, Store& store, ParseError& error) {
  store.configurations.clear();
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) {
    error = {0, "store file not found"};
    return LoadResult::MISSING;
  }
  auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = {0, "store file cannot be read"};
    return LoadResult::UNREADABLE;
  }
  if (size > kMaxFile) {
    error = {0, "store file larger than 1 MiB"};
    return LoadResult::DAMAGED;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = {0, "store file cannot be read"};
    return LoadResult::UNREADABLE;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = {0, "store file cannot be read"};
    return LoadResult::UNREADABLE;
  }
  return parseStore(text, store, error) ? LoadResult::OK : LoadResult::DAMAGED;
}

bool saveStore(const std::filesystem::path& file, const Store& store) {
  // A tree the parser would refuse (a value or a nesting past the limits) is never written:
  // it would leave a store that no configuration can be opened from.
  std::string text = writeStore(store);
  Store check;
  ParseError error;
  if (!parseStore(text, check, error)) return false;
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (!ec) return true;
  std::error_code ignored;
  std::filesystem::remove(tmp, ignored);
  return false;
}

std::filesystem::path storeFile(std::string_view requestedPath) {
  auto cut = requestedPath.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? requestedPath : requestedPath.substr(cut + 1);
  if (name.empty()) name = "KFGSTORE.DAT";
  if (name == "." || name == "..") return {};
  return hvx::workstationDir("konfig2") / std::string(name);
}

}  // namespace hvx::konfig
