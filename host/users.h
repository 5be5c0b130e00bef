// The host's user table: user IDs, passwords, password state and scripted sign-on results.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hvxhost {

// What the sign-on program answers for a user.
enum class SignOnScript {
  CHECK,    // check the password (the default)
  OK,       // accept whatever password
  WARNING,  // accept with reply code 21
  WRONG_PASSWORD,
  UNKNOWN_USER,
  EXPIRED,
  CODE,       // item 0 carries the user's code
  BAD_ITEM6,  // item 6 is not all zero
  ZERO_ITEM,  // an item of length 0 ends the items early
  TRUNCATED,  // the reply's length says more than the record holds
  NO_REPLY,   // the conversation ends without a reply
  DROP,       // the line drops instead of a reply
};

struct UserEntry {
  std::string userId;    // upper case
  std::string password;  // upper case; empty allowed
  bool expired = false;
  SignOnScript signOn = SignOnScript::CHECK;
  std::uint8_t code = 0;  // for SignOnScript::CODE
};

class UserTable {
 public:
  // Parses the table's text; false with the line and reason in error.
  bool parse(std::string_view text, std::string* error);
  const UserEntry* find(std::string_view userId) const;
  // True when the password as sent by the sign-on program matches: equal without regard to
  // case, or "Q" in front of a stored password of fewer than 10 characters '1' to '8'.
  static bool signOnPasswordMatches(const UserEntry& user, std::string_view sent);
  // True when the password of program-level security matches (no "Q" rule).
  static bool programPasswordMatches(const UserEntry& user, std::string_view sent);

 private:
  std::map<std::string, UserEntry> users_;
};

std::string upperAscii(std::string_view s);

}  // namespace hvxhost
