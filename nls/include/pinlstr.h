// PiNlString: the narrow string that user-mode deliverables pass across library boundaries.
// Bytes (NULs allowed) with the CCSID they are in and, for 16-bit text, their byte order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class PiNlString {
 public:
  // Which runs strip() removes.
  enum stripType { leading = 1, trailing = 2, both = 3 };
  // How comparisons, contains() and hash() treat letter case.
  enum caseCompare { exact = 0, ignoreCase = 1 };
  // Returned by first() and last() when the byte does not occur.
  static constexpr unsigned npos = 0xFFFFFFFFu;

  PiNlString();
  PiNlString(const PiNlString& other);
  PiNlString(const std::string& text);
  PiNlString(const char* text);                // a null pointer gives an empty text
  PiNlString(const char* text, unsigned len);  // exactly len bytes; a null pointer gives an empty text
  PiNlString(char c);
  ~PiNlString();

  operator std::string() const { return text_; }
  operator const char*() const { return text_.c_str(); }
  const char* data() const { return text_.c_str(); }
  const std::string& str() const { return text_; }

  PiNlString& operator=(const char* text);  // ccsid 0, host order
  PiNlString& operator=(const PiNlString& other);

  std::uint32_t ccsid() const { return ccsid_; }
  void ccsid(std::uint32_t value) { ccsid_ = value; }
  // Non-zero when 16-bit text is in host order (most significant byte first).
  std::int32_t hostOrder() const { return hostOrder_; }
  void hostOrder(std::int32_t value) { hostOrder_ = value; }

  // Host-order 16-bit text into workstation order; nothing when already in workstation order.
  void toPC();

  // A copy converted into tgtCcsid (0 = the OEM code page). Conversion failures give an empty
  // string; use the second form where an empty result must not be taken for an empty text.
  PiNlString convert(std::uint32_t tgtCcsid);
  // The same conversion into result; returns the converter's result (0, 111, 6101, 6107, ...).
  // On a result other than 0 and 6107 result holds what the converter produced (often nothing).
  unsigned convert(std::uint32_t tgtCcsid, PiNlString& result);

  // Text operations; none of them changes ccsid or hostOrder.
  PiNlString& operator+=(const char* text) { return append(text); }
  PiNlString& operator+=(const PiNlString& other) { return append(other); }
  PiNlString& append(const char* text);
  PiNlString& append(const char* text, unsigned len);
  PiNlString& append(const PiNlString& other);  // appending a string to itself doubles it
  PiNlString& prepend(const char* text);
  PiNlString& prepend(const char* text, unsigned len);
  PiNlString& prepend(const PiNlString& other);
  PiNlString& insert(unsigned pos, const char* text);
  PiNlString& remove(unsigned pos);
  PiNlString& remove(unsigned pos, unsigned n);
  void resize(unsigned n);  // cut, or pad with blanks
  PiNlString& toUpper();
  PiNlString& toLower();

  char& operator[](unsigned i);  // throws std::out_of_range past the end
  char operator[](unsigned i) const;
  std::string operator()(unsigned start, unsigned len) const;
  std::string strip(stripType how = trailing, char c = ' ') const;

  int compareTo(const char* text, caseCompare cmp = exact) const;
  int compareTo(const PiNlString& other, caseCompare cmp = exact) const;
  int contains(const PiNlString& other, caseCompare cmp = exact) const;
  unsigned first(char c) const;
  unsigned last(char c) const;
  unsigned hash(caseCompare cmp = exact) const;
  int isNull() const { return text_.empty() ? 1 : 0; }
  unsigned length() const { return static_cast<unsigned>(text_.size()); }

 private:
  std::string text_;
  std::uint32_t ccsid_ = 0;
  std::int32_t hostOrder_ = 1;
};

int operator==(const PiNlString& a, const PiNlString& b);
int operator!=(const PiNlString& a, const PiNlString& b);
PiNlString operator+(const PiNlString& a, const char* b);
PiNlString toUpper(const PiNlString& s);

// Comparisons with C strings, so that s == "x" is not ambiguous.
inline int operator==(const PiNlString& a, const char* b) { return a.compareTo(b) == 0; }
inline int operator==(const char* a, const PiNlString& b) { return b.compareTo(a) == 0; }
inline int operator!=(const PiNlString& a, const char* b) { return a.compareTo(b) != 0; }
inline int operator!=(const char* a, const PiNlString& b) { return b.compareTo(a) != 0; }

inline PiNlString operator+(const PiNlString& a, const PiNlString& b) {
  PiNlString r(a);
  r.append(b);
  return r;
}
inline PiNlString operator+(const char* a, const PiNlString& b) {
  PiNlString r(a);
  r.append(b);
  return r;
}

inline bool operator<(const PiNlString& a, const PiNlString& b) { return a.compareTo(b) < 0; }
inline bool operator>(const PiNlString& a, const PiNlString& b) { return a.compareTo(b) > 0; }
inline bool operator<=(const PiNlString& a, const PiNlString& b) { return a.compareTo(b) <= 0; }
inline bool operator>=(const PiNlString& a, const PiNlString& b) { return a.compareTo(b) >= 0; }
inline bool operator<(const PiNlString& a, const char* b) { return a.compareTo(b) < 0; }
inline bool operator>(const PiNlString& a, const char* b) { return a.compareTo(b) > 0; }
inline bool operator<=(const PiNlString& a, const char* b) { return a.compareTo(b) <= 0; }
inline bool operator>=(const PiNlString& a, const char* b) { return a.compareTo(b) >= 0; }
inline bool operator<(const char* a, const PiNlString& b) { return b.compareTo(a) > 0; }
inline bool operator>(const char* a, const PiNlString& b) { return b.compareTo(a) < 0; }
inline bool operator<=(const char* a, const PiNlString& b) { return b.compareTo(a) >= 0; }
inline bool operator>=(const char* a, const PiNlString& b) { return b.compareTo(a) <= 0; }

inline PiNlString toLower(const PiNlString& s) {
  PiNlString r(s);
  r.toLower();
  return r;
}

std::ostream& operator<<(std::ostream& os, const PiNlString& s);
std::istream& operator>>(std::istream& is, PiNlString& s);
