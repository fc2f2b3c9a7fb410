// Formatted output: a format text in the style of std::format, whose own
// text keeps the kit's colour codes and @-codes, and whose arguments are
// shown exactly as they stand:
//
//   EmitFormat("@X0E{} @X07has {} minutes left\r\n", name, MinutesLeft());
//
// An argument never acts as a code: an "@X1F" or "@MOXCLIK@" a caller typed
// is shown as those characters, and an ESC in it is shown as "^[" instead of
// starting a terminal sequence. So callers' texts (names, lines they typed,
// what other nodes wrote) may go into any argument.
//
// Replacement fields: "{}" takes the next argument, "{2}" the third; "{{" and
// "}}" are braces. After a colon comes the form, as std::format has it:
//   [[fill]align][sign][#][0][width][.precision][type]
// align "<" left, ">" right, "^" centre (texts go left, numbers right by
// default); sign "+", "-" or " "; width and precision up to 255; type "s"
// (text), "d" "x" "X" "o" "b" "c" (whole numbers, "c" as the character),
// "f" "F" "e" "E" "g" "G" (fractions). A format text the arguments do not fit
// does not compile.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <dudazir/short_string.h>

namespace dudazir {

namespace FormatDetail {

// What kind of value an argument is.
enum class ArgKind : std::uint8_t { kNone, kSigned, kUnsigned, kFloat, kText, kChar, kBool };

// One argument, its value kept as the kind says.
struct Arg {
  ArgKind kind = ArgKind::kNone;
  union {
    long long i;
    unsigned long long u;
    double f;
    char c;
    bool b;
  };
  std::string_view text;
  Arg() : i(0) {}
};

template <typename T>
constexpr ArgKind KindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>)
    return ArgKind::kBool;
  else if constexpr (std::is_same_v<U, char>)
    return ArgKind::kChar;
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
    return ArgKind::kSigned;
  else if constexpr (std::is_integral_v<U>)
    return ArgKind::kUnsigned;
  else if constexpr (std::is_floating_point_v<U>)
    return ArgKind::kFloat;
  else if constexpr (std::is_convertible_v<const U&, std::string_view>)
    return ArgKind::kText;
  else
    return ArgKind::kNone;
}

template <typename T>
concept Formattable = KindOf<T>()
!= ArgKind::kNone;

template <typename T>
Arg MakeArg(const T& value) {
  Arg a;
  a.kind = KindOf<T>();
  if constexpr (std::is_same_v<T, bool>)
    a.b = value;
  else if constexpr (std::is_same_v<T, char>)
    a.c = value;
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
    a.i = value;
  else if constexpr (std::is_integral_v<T>)
    a.u = value;
  else if constexpr (std::is_floating_point_v<T>)
    a.f = static_cast<double>(value);
  else if constexpr (std::is_pointer_v<T>)
    a.text = value ? std::string_view(value) : std::string_view();
  else
    a.text = std::string_view(value);
  return a;
}

// One replacement field, as parsed.
struct FieldShape {
  char fill = ' ';
  char align = 0;  // '<' '>' '^', or 0 for the kind's default
  char sign = '-';
  bool alternate = false;
  bool zeroPad = false;
  int width = 0;
  int precision = -1;
  char type = 0;
};

// Where a format text went wrong; empty when it is sound.
struct Problem {
  const char* what = nullptr;
  std::size_t at = 0;
};

// The type letters each kind takes; 0 stands for none given.
constexpr bool TypeFits(ArgKind kind, char type) {
  const std::string_view whole = "dxXobc";
  const std::string_view fraction = "fFeEgG";
  if (type == 0) return true;
  switch (kind) {
    case ArgKind::kSigned:
    case ArgKind::kUnsigned:
    case ArgKind::kChar:
      return whole.find(type) != std::string_view::npos || (kind == ArgKind::kChar && type == 's');
    case ArgKind::kBool:
      return type == 's' || (whole.find(type) != std::string_view::npos && type != 'c');
    case ArgKind::kFloat:
      return fraction.find(type) != std::string_view::npos;
    case ArgKind::kText:
      return type == 's';
    case ArgKind::kNone:
      return false;
  }
  return false;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the form after the colon of a field, up to its "}" (at `pos`, which
// is left on the "}"). A number past 255 is a problem.
constexpr Problem ParseFieldShape(std::string_view f, std::size_t& pos, FieldShape& shape) {
  auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^'; };
  if (pos + 1 < f.size() && isAlign(f[pos + 1]) && f[pos] != '{' && f[pos] != '}') {
    shape.fill = f[pos];
    shape.align = f[pos + 1];
    pos += 2;
  } else if (pos < f.size() && isAlign(f[pos])) {
    shape.align = f[pos++];
  }
  if (pos < f.size() && (f[pos] == '+' || f[pos] == '-' || f[pos] == ' ')) shape.sign = f[pos++];
  if (pos < f.size() && f[pos] == '#') {
    shape.alternate = true;
    ++pos;
  }
  if (pos < f.size() && f[pos] == '0') {
    shape.zeroPad = true;
    ++pos;
  }
  auto number = [&](int& out) -> bool {
    int n = 0;
    while (pos < f.size() && IsDigit(f[pos])) {
      n = n * 10 + (f[pos++] - '0');
      if (n > 255) return false;
    }
    out = n;
    return true;
  };
  if (!number(shape.width)) return {"a width above 255", pos};
  if (pos < f.size() && f[pos] == '.') {
    ++pos;
    if (pos >= f.size() || !IsDigit(f[pos])) return {"a precision without digits", pos};
    if (!number(shape.precision)) return {"a precision above 255", pos};
  }
  if (pos < f.size() && f[pos] != '}') shape.type = f[pos++];
  if (pos >= f.size() || f[pos] != '}') return {"a field without its closing brace", pos};
  return {};
}

// Walks a format text: for each piece of plain text calls text(piece), for
// each field field(argument index, shape). Stops at the first problem.
template <typename Text, typename Field>
constexpr Problem Walk(std::string_view f, std::size_t argCount, Text&& text, Field&& field) {
  std::size_t next = 0;
  bool automatic = false, manual = false;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < f.size(); ++pos) {
    const char c = f[pos];
    if (c == '}') {
      if (pos + 1 < f.size() && f[pos + 1] == '}') {
        text(f.substr(start, pos + 1 - start));
        start = ++pos + 1;
        continue;
      }
      return {"a lone closing brace", pos};
    }
    if (c != '{') continue;
    if (pos + 1 < f.size() && f[pos + 1] == '{') {
      text(f.substr(start, pos + 1 - start));
      start = ++pos + 1;
      continue;
    }
    if (pos > start) text(f.substr(start, pos - start));
    ++pos;
    std::size_t index = 0;
    if (pos < f.size() && IsDigit(f[pos])) {
      manual = true;
      while (pos < f.size() && IsDigit(f[pos])) {
        index = index * 10 + static_cast<std::size_t>(f[pos++] - '0');
        if (index > 1000) return {"an argument number past the arguments", pos};
      }
    } else {
      automatic = true;
      index = next++;
    }
    if (automatic && manual) return {"numbered and unnumbered fields mixed", pos};
    if (index >= argCount) return {"more fields than arguments", pos};
    FieldShape shape;
    if (pos < f.size() && f[pos] == ':') {
      ++pos;
      if (const Problem p = ParseFieldShape(f, pos, shape); p.what) return p;
    } else if (pos >= f.size() || f[pos] != '}') {
      return {"a field without its closing brace", pos};
    }
    if (const Problem p = field(index, shape, pos); p.what) return p;
    start = pos + 1;
  }
  if (start < f.size()) text(f.substr(start));
  return {};
}

// Checks a format text against the kinds of its arguments.
constexpr Problem Check(std::string_view f, std::span<const ArgKind> kinds) {
  return Walk(
      f, kinds.size(), [](std::string_view) {},
      [&](std::size_t index, const FieldShape& shape, std::size_t at) -> Problem {
        if (!TypeFits(kinds[index], shape.type)) return {"a type letter that does not fit its argument", at};
        return {};
      });
}

// Not constexpr: reaching it while a format text is checked at compile time
// stops the compile, with the reason in the note.
inline void FormatTextDoesNotFitItsArguments(const char*) {}

// The arguments' formatted texts, each shown as it stands, between the format
// text's own pieces, sent through EmitText. The format text is checked again.
void EmitChecked(std::string_view format, std::span<const Arg> args);

}  // namespace FormatDetail

// A format text checked, when the program is compiled, against the kinds of
// the arguments that come with it.
template <typename... Args>
class FormatString {
 public:
  template <typename T>
  requires std::convertible_to<const T&, std::string_view>
  consteval FormatString(const T& text) : text_(text) {  // NOLINT: a literal converts
    constexpr FormatDetail::ArgKind kinds[] = {FormatDetail::KindOf<Args>()..., FormatDetail::ArgKind::kNone};
    const FormatDetail::Problem p =
        FormatDetail::Check(text_, std::span<const FormatDetail::ArgKind>(kinds, sizeof...(Args)));
    if (p.what) FormatDetail::FormatTextDoesNotFitItsArguments(p.what);
  }
  std::string_view get() const { return text_; }

 private:
  std::string_view text_;
};

// Sends the format text with its fields filled in (see the top of this
// header). A result of any length is sent, a piece at a time.
template <FormatDetail::Formattable... Args>
void EmitFormat(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
  const FormatDetail::Arg list[] = {FormatDetail::MakeArg(args)..., FormatDetail::Arg()};
  FormatDetail::EmitChecked(format.get(), std::span<const FormatDetail::Arg>(list, sizeof...(Args)));
}

}  // namespace dudazir
