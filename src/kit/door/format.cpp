#include "kit/door/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "kit/output/emit_text.h"

namespace dudazir {

namespace {

using FormatDetail::Arg;
using FormatDetail::ArgKind;
using FormatDetail::FieldShape;

// Stops a code being recognised where it stands; EmitText removes it.
constexpr char kShield = '\x01';
// A code name is at most this long: a cut this close after an "@" could split one.
constexpr std::size_t kLongestCode = 16;

std::string Digits(unsigned long long v, int base, bool upper) {
  char buf[72];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string s(buf, r.ptr);
  if (upper)
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

std::string SignOf(bool negative, const FieldShape& shape) {
  if (negative) return "-";
  if (shape.sign == '+') return "+";
  if (shape.sign == ' ') return " ";
  return {};
}

// A whole number: sign, prefix and digits, the zeros of "0" between them.
std::string WholeNumber(bool negative, unsigned long long magnitude, const FieldShape& shape) {
  int base = 10;
  std::string_view prefix;
  switch (shape.type) {
    case 'x':
    case 'X':
      base = 16;
      if (shape.alternate) prefix = shape.type == 'x' ? "0x" : "0X";
      break;
    case 'o':
      base = 8;
      if (shape.alternate && magnitude != 0) prefix = "0";
      break;
    case 'b':
      base = 2;
      if (shape.alternate) prefix = "0b";
      break;
    default:
      break;
  }
  std::string out = SignOf(negative, shape);
  out.append(prefix);
  const std::string digits = Digits(magnitude, base, shape.type == 'X');
  if (shape.zeroPad && shape.align == 0) {
    const std::size_t width = static_cast<std::size_t>(shape.width);
    if (out.size() + digits.size() < width) out.append(width - out.size() - digits.size(), '0');
  }
  out.append(digits);
  return out;
}

std::string Fraction(double v, const FieldShape& shape) {
  const std::string sign = SignOf(std::signbit(v), shape);
  const bool upper = shape.type == 'F' || shape.type == 'E' || shape.type == 'G';
  std::string body;
  const double a = std::fabs(v);
  if (std::isnan(a)) {
    body = "nan";
  } else if (std::isinf(a)) {
    body = "inf";
  } else {
    char buf[400];
    std::to_chars_result r;
    const char t = static_cast<char>(shape.type >= 'A' && shape.type <= 'Z' ? shape.type - 'A' + 'a' : shape.type);
    if (t == 'f')
      r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, shape.precision < 0 ? 6 : shape.precision);
    else if (t == 'e')
      r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                        shape.precision < 0 ? 6 : shape.precision);
    else if (t == 'g')
      r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, shape.precision < 0 ? 6 : shape.precision);
    else if (shape.precision >= 0)
      r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, shape.precision);
    else
      r = std::to_chars(buf, buf + sizeof buf, a);
    body.assign(buf, r.ec == std::errc() ? r.ptr : buf);
    if (shape.alternate && body.find('.') == std::string::npos && body.find('e') == std::string::npos) body += '.';
  }
  if (upper)
    for (char& c : body) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (shape.zeroPad && shape.align == 0 && std::isfinite(v)) {
    const std::size_t width = static_cast<std::size_t>(shape.width);
    if (sign.size() + body.size() < width) body.insert(0, width - sign.size() - body.size(), '0');
  }
  return sign + body;
}

bool IsNumber(const Arg& arg, const FieldShape& shape) {
  switch (arg.kind) {
    case ArgKind::kSigned:
    case ArgKind::kUnsigned:
    case ArgKind::kFloat:
      return shape.type != 'c';
    case ArgKind::kChar:
    case ArgKind::kBool:
      return shape.type != 0 && shape.type != 's' && shape.type != 'c';
    default:
      return false;
  }
}

std::string Unpadded(const Arg& arg, const FieldShape& shape) {
  switch (arg.kind) {
    case ArgKind::kText: {
      std::string_view t = arg.text;
      if (shape.precision >= 0 && t.size() > static_cast<std::size_t>(shape.precision))
        t = t.substr(0, static_cast<std::size_t>(shape.precision));
      return std::string(t);
    }
    case ArgKind::kBool:
      if (shape.type == 0 || shape.type == 's') return arg.b ? "true" : "false";
      return WholeNumber(false, arg.b ? 1 : 0, shape);
    case ArgKind::kChar:
      if (shape.type == 0 || shape.type == 'c' || shape.type == 's') return std::string(1, arg.c);
      return WholeNumber(arg.c < 0, static_cast<unsigned long long>(arg.c < 0 ? -static_cast<long long>(arg.c) : arg.c),
                         shape);
    case ArgKind::kSigned:
      if (shape.type == 'c') return std::string(1, static_cast<char>(arg.i));
      // The magnitude of the most negative value is one past the largest positive one.
      return WholeNumber(
          arg.i < 0, arg.i < 0 ? 0ull - static_cast<unsigned long long>(arg.i) : static_cast<unsigned long long>(arg.i),
          shape);
    case ArgKind::kUnsigned:
      if (shape.type == 'c') return std::string(1, static_cast<char>(arg.u));
      return WholeNumber(false, arg.u, shape);
    case ArgKind::kFloat:
      return Fraction(arg.f, shape);
    case ArgKind::kNone:
      break;
  }
  return {};
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether a piece that starts with text could pass 255 characters once its
// codes are expanded: a session or system code can give 255 by itself; a
// colour code gives at most 11 bytes for its 4, so a piece (at most kPiece
// before expansion) holds up to 12 of them and still fits.
bool MayOutgrow(const ShortString& text) {
  constexpr std::size_t kColourGrowth = 7, kMostColourCodes = (255 - FormatSink::kPiece) / kColourGrowth;
  std::size_t colours = 0;
  for (std::size_t at = text.Find('@'); at != ShortString::npos; at = text.Find('@', at + 1)) {
    if (text.At(at + 1) == static_cast<std::uint8_t>(kShield)) continue;
    const bool colour = text.At(at + 1) == 'X' && IsHex(static_cast<char>(text.At(at + 2))) &&
                        IsHex(static_cast<char>(text.At(at + 3)));
    if (!colour || ++colours > kMostColourCodes) return true;
  }
  return false;
}

}  // namespace

std::string FormatField(const Arg& arg, const FieldShape& shape) {
  std::string shown = Unpadded(arg, shape);
  const std::size_t width = static_cast<std::size_t>(shape.width);
  if (shown.size() >= width) return shown;
  const bool zeroPadded = shape.zeroPad && shape.align == 0 && IsNumber(arg, shape);
  if (zeroPadded) return shown;  // the zeros are in already
  const char align = shape.align ? shape.align : IsNumber(arg, shape) ? '>' : '<';
  const std::size_t pad = width - shown.size();
  const std::size_t before = align == '>' ? pad : align == '^' ? pad / 2 : 0;
  return std::string(before, shape.fill) + shown + std::string(pad - before, shape.fill);
}

void FormatSink::Unit(std::string_view unit) {
  if (buf_.size() + unit.size() > kPiece) Flush();
  buf_.Append(unit);
}

void FormatSink::Text(std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = kPiece - buf_.size();
    if (text.size() <= room) {
      buf_.Append(text);
      return;
    }
    // Cut before an "@" close to the cut, so that a code goes whole into the next piece.
    std::size_t cut = room;
    const std::size_t from = cut > kLongestCode ? cut - kLongestCode : 0;
    const std::size_t at = text.substr(from, cut - from).rfind('@');
    if (at != std::string_view::npos && from + at > 0) cut = from + at;
    if (cut == 0 && !buf_.empty()) {
      Flush();
      continue;
    }
    if (cut == 0) cut = room;  // a piece that is one long code: cut where it must be
    buf_.Append(text.substr(0, cut));
    text.remove_prefix(cut);
    Flush();
  }
}

void FormatSink::Inert(std::string_view shown) {
  // A code the door's text left open before this text ("@NAME{}@") would
  // take its modifiers from it: such a code stays a text. A whole colour
  // code ("@X1E{}") takes nothing from what follows it.
  if (const std::size_t at = buf_.view().rfind('@'); at != std::string_view::npos) {
    const std::string_view tail = buf_.view().substr(at + 1);
    const bool shielded = !tail.empty() && tail[0] == kShield;
    const bool colour = tail.size() >= 3 && tail[0] == 'X' && IsHex(tail[1]) && IsHex(tail[2]);
    if (!shielded && !colour && !tail.empty()) buf_.Insert(at + 1, std::string_view(&kShield, 1));
    // The door's codes before the text may expand to the most a text holds
    // ("@NAME255@"): they go first, so that nothing of the text is cut.
    if (!shielded && MayOutgrow(buf_)) Flush();
  }
  Unit(std::string_view(&kShield, 1));  // nothing before the text can make a code with its start
  for (const char c : shown) {
    if (c == '@') {
      Unit("@\x01");
    } else if (c == '\x1b') {
      Unit("^[");  // shown, never the start of a terminal sequence
    } else {
      Unit(std::string_view(&c, 1));
    }
  }
}

void FormatSink::Flush() {
  if (buf_.empty()) return;
  const ShortString piece = buf_;
  buf_.Clear();
  EmitText(piece.view());
}

void FormatDetail::EmitChecked(std::string_view format, std::span<const Arg> args) {
  FormatSink sink;
  const Problem p = Walk(
      format, args.size(), [&](std::string_view text) { sink.Text(text); },
      [&](std::size_t index, const FieldShape& shape, std::size_t at) -> Problem {
        if (!TypeFits(args[index].kind, shape.type)) return {"a type letter that does not fit its argument", at};
        sink.Field(args[index], shape);
        return {};
      });
  // A format text checked when the door was compiled cannot fail here; one
  // that does shows what was formatted up to its fault.
  (void)p;
  sink.Flush();
}

}  // namespace dudazir
