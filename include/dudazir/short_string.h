// The kit's text type: at most 255 bytes of code page 437, held inline.
//
// Every text of the door is one of these, and every operation on it cuts the
// result at 255 bytes instead of growing. It never allocates, so building and
// copying texts on the output path costs no more than the bytes involved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace dudazir {

class ShortString {
 public:
  static constexpr std::size_t kMax = 255;
  static constexpr std::size_t npos = std::string_view::npos;

  ShortString() = default;
  ShortString(std::string_view text) { Assign(text); }               // NOLINT: texts convert freely
  ShortString(const char* text) { Assign(std::string_view(text)); }  // NOLINT
  ShortString(std::size_t count, char ch) { Assign(count, ch); }

  ShortString(const ShortString& other) : len_(other.len_) { std::memcpy(buf_, other.buf_, len_); }
  ShortString& operator=(const ShortString& other) {
    if (this == &other) return *this;
    len_ = other.len_;
    std::memmove(buf_, other.buf_, len_);
    return *this;
  }
  ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  ShortString& operator=(const char* text) {
    Assign(std::string_view(text));
    return *this;
  }

  void Assign(std::string_view text) {
    len_ = static_cast<std::uint8_t>(std::min(text.size(), kMax));
    if (text.data()) std::memmove(buf_, text.data(), len_);  // an empty view may hold no pointer
  }
  void Assign(std::size_t count, char ch) {
    len_ = static_cast<std::uint8_t>(std::min(count, kMax));
    std::memset(buf_, ch, len_);
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  bool full() const { return len_ == kMax; }
  const char* data() const { return buf_; }
  char* data() { return buf_; }
  const char* begin() const { return buf_; }
  const char* end() const { return buf_ + len_; }
  char operator[](std::size_t i) const { return buf_[i]; }
  char& operator[](std::size_t i) { return buf_[i]; }
  // The byte at i as code page 437, 0 past the end.
  std::uint8_t At(std::size_t i) const { return i < len_ ? static_cast<std::uint8_t>(buf_[i]) : 0; }
  char front() const { return len_ ? buf_[0] : '\0'; }
  char back() const { return len_ ? buf_[len_ - 1] : '\0'; }

  std::string_view view() const { return {buf_, len_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(buf_, len_); }

  // Appends what fits; returns false when something was cut.
  bool Append(std::string_view text) {
    const std::size_t room = kMax - len_;
    const std::size_t n = std::min(room, text.size());
    if (n) std::memmove(buf_ + len_, text.data(), n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return n == text.size();
  }
  bool Append(char ch) {
    if (len_ == kMax) return false;
    buf_[len_++] = ch;
    return true;
  }
  bool Append(std::size_t count, char ch) {
    const std::size_t n = std::min(count, kMax - len_);
    std::memset(buf_ + len_, ch, n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return n == count;
  }
  ShortString& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  ShortString& operator+=(const char* text) {
    Append(std::string_view(text));
    return *this;
  }
  ShortString& operator+=(const ShortString& text) {
    Append(text.view());
    return *this;
  }
  ShortString& operator+=(char ch) {
    Append(ch);
    return *this;
  }

  // Inserts text at pos (0-based, clamped to the end); what passes 255 is cut.
  void Insert(std::size_t pos, std::string_view text) {
    if (pos > len_) pos = len_;
    const std::size_t n = std::min(text.size(), kMax - pos);
    const std::size_t tailKept = std::min<std::size_t>(len_ - pos, kMax - pos - n);
    // The inserted bytes may lie inside this string: copy them out first.
    char tmp[kMax];
    if (n) std::memcpy(tmp, text.data(), n);
    std::memmove(buf_ + pos + n, buf_ + pos, tailKept);
    std::memcpy(buf_ + pos, tmp, n);
    len_ = static_cast<std::uint8_t>(pos + n + tailKept);
  }
  // Removes up to count bytes from pos (0-based); nothing when pos is past the end.
  void Erase(std::size_t pos, std::size_t count = kMax) {
    if (pos >= len_) return;
    count = std::min(count, len_ - pos);
    std::memmove(buf_ + pos, buf_ + pos + count, len_ - pos - count);
    len_ = static_cast<std::uint8_t>(len_ - count);
  }
  void Truncate(std::size_t n) {
    if (n < len_) len_ = static_cast<std::uint8_t>(n);
  }
  void Clear() { len_ = 0; }
  ShortString Substr(std::size_t pos, std::size_t count = kMax) const {
    if (pos >= len_) return {};
    return ShortString(view().substr(pos, count));
  }

  std::size_t Find(std::string_view needle, std::size_t from = 0) const { return view().find(needle, from); }
  std::size_t Find(char ch, std::size_t from = 0) const { return view().find(ch, from); }
  bool Contains(std::string_view needle) const { return view().find(needle) != npos; }
  bool Contains(char ch) const { return len_ && std::memchr(buf_, ch, len_) != nullptr; }
  bool StartsWith(std::string_view prefix) const { return view().substr(0, prefix.size()) == prefix; }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  std::uint8_t len_ = 0;
  char buf_[kMax];
};

inline ShortString operator+(ShortString a, std::string_view b) {
  a.Append(b);
  return a;
}
inline ShortString operator+(ShortString a, const char* b) {
  a.Append(std::string_view(b));
  return a;
}
inline ShortString operator+(ShortString a, const ShortString& b) {
  a.Append(b.view());
  return a;
}
inline ShortString operator+(ShortString a, char b) {
  a.Append(b);
  return a;
}
inline ShortString operator+(std::string_view a, const ShortString& b) {
  ShortString r(a);
  r.Append(b.view());
  return r;
}
inline ShortString operator+(const char* a, const ShortString& b) {
  ShortString r(a);
  r.Append(b.view());
  return r;
}

// Lets gtest print texts readably.
inline std::ostream& operator<<(std::ostream& os, const ShortString& s) { return os << '"' << s.view() << '"'; }

}  // namespace dudazir
