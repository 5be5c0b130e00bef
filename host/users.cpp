// Parsing and checks of the host's user table.
#include "users.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <vector>

namespace hvxhost {
namespace {

bool printableWord(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

bool shortDigits(std::string_view s) {
  return s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '1' && c <= '8'; });
}

}  // namespace

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool UserTable::parse(std::string_view text, std::string* error) {
  std::size_t lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "user table line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line) && lineNo < 100000) {
    ++lineNo;
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string t;
    while (words >> t && w.size() < 8) w.push_back(t);
    if (w.empty() || w[0][0] == '#') continue;
    if (w.size() < 2) return fail("a user needs a password ('-' for none)");
    UserEntry u;
    u.userId = upperAscii(w[0]);
    u.password = w[1] == "-" ? std::string() : upperAscii(w[1]);
    if (u.userId.size() > 10 || !printableWord(u.userId)) return fail("user ID of 1 to 10 characters");
    if (u.password.size() > 10 || !printableWord(u.password)) return fail("password of at most 10 characters");
    for (std::size_t i = 2; i < w.size(); ++i) {
      const std::string& o = w[i];
      if (o == "expired") {
        u.expired = true;
      } else if (o.rfind("signon=", 0) == 0) {
        std::string r = o.substr(7);
        static const std::pair<const char*, SignOnScript> names[] = {
            {"check", SignOnScript::CHECK},
            {"ok", SignOnScript::OK},
            {"warning", SignOnScript::WARNING},
            {"wrongpw", SignOnScript::WRONG_PASSWORD},
            {"unknown", SignOnScript::UNKNOWN_USER},
            {"expired", SignOnScript::EXPIRED},
            {"baditem6", SignOnScript::BAD_ITEM6},
            {"zeroitem", SignOnScript::ZERO_ITEM},
            {"truncated", SignOnScript::TRUNCATED},
            {"noreply", SignOnScript::NO_REPLY},
            {"drop", SignOnScript::DROP},
        };
        bool known = false;
        for (const auto& [name, script] : names)
          if (r == name) {
            u.signOn = script;
            known = true;
          }
        if (!known && r.rfind("code:", 0) == 0) {
          unsigned v = 0;
          std::string_view num(r.data() + 5, r.size() - 5);
          auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
          if (ec != std::errc() || p != num.data() + num.size() || num.empty() || v > 255)
            return fail("code:N needs N from 0 to 255");
          u.signOn = SignOnScript::CODE;
          u.code = static_cast<std::uint8_t>(v);
          known = true;
        }
        if (!known) return fail("unknown sign-on result '" + r + "'");
      } else {
        return fail("unknown option '" + o + "'");
      }
    }
    if (users_.count(u.userId)) return fail("user " + u.userId + " listed twice");
    users_[u.userId] = u;
  }
  return true;
}

const UserEntry* UserTable::find(std::string_view userId) const {
  auto it = users_.find(upperAscii(userId));
  return it == users_.end() ? nullptr : &it->second;
}

bool UserTable::signOnPasswordMatches(const UserEntry& user, std::string_view sent) {
  std::string s = upperAscii(sent);
  if (s == user.password) return true;
  return shortDigits(user.password) && s.size() == user.password.size() + 1 && s[0] == 'Q' &&
         s.compare(1, std::string::npos, user.password) == 0;
}

bool UserTable::programPasswordMatches(const UserEntry& user, std::string_view sent) {
  return upperAscii(sent) == user.password;
}

}  // namespace hvxhost
