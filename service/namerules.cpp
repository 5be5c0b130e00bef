// Wildcard and multimedia tests, slash conversion and upper-casing of names.
#include "namerules.h"

#include <algorithm>
#include <array>

#include "pibsupcase.h"

std::u16string upperCaseCopy(const std::u16string& text) {
  std::u16string out(text);
  tqmBS_ToUpper(out);
  return out;
}

int hasWildcards(const PiBsString& name) { return name.text.find_first_of(u"*?") != std::u16string::npos ? 1 : 0; }

int isMultimediaName(const PiBsString& name) {
  static constexpr std::array<std::u16string_view, 4> kEndings{u".AVI", u".AVS", u".MPG", u".WAV"};
  if (name.text.size() <= 4) {
    return 0;
  }
  std::u16string tail = upperCaseCopy(name.text.substr(name.text.size() - 4));
  return std::find(kEndings.begin(), kEndings.end(), tail) != kEndings.end() ? 1 : 0;
}

void slashesToBackslashes(PiBsString& path) { std::replace(path.text.begin(), path.text.end(), u'/', u'\\'); }

std::string logInsertOf(const PiBsString& name) {
  constexpr std::size_t kInsertCharacters = 79;
  std::string text;
  for (char16_t c : name.text) {
    if (text.size() == kInsertCharacters) break;
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}
