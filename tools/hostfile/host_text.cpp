/*
 * Converts fixed-size binary host records to editable text and back. A static table of formats,
 * looked up by file name, says which fields a record has and where they lie. DescribeFile cuts the
 * bytes into records and writes each as a [name] header followed by "field = value" lines;
 * ParseDescription reads such lines into zero-filled records, one record for each header. Both
 * directions go through one pair of per-field routines, and string values also through one pair of
 * escaping routines, so a change to one side of a pair needs the matching change in the other.
 */
#include "host_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace dudazir {

namespace {

std::vector<FieldDef> LimitsFields() {
  // The fields come from two sources, so they are sorted by offset afterwards: DescribeFile prints
  // fields in table order, and this makes that the order of the bytes in the record.
  std::vector<FieldDef> f = {Limits::security, Limits::daily_minutes, Limits::file_ratio, Limits::kb_ratio};
  for (int offset : Limits::kDownloadLimitOffsets) f.push_back(Limits::DownloadLimit(offset));
  std::sort(f.begin(), f.end(), [](const FieldDef& a, const FieldDef& b) { return a.offset < b.offset; });
  return f;
}

std::vector<FieldDef> MoxRunFields() {
  std::vector<FieldDef> f;
  // Entries are numbered from 1, with kEntries itself included.
  for (int k = 1; k <= MoxRun::kEntries; ++k) f.push_back(MoxRun::Entry(k));
  return f;
}

// The table is a function-local static, built on the first call and unchanged after that. FormatOf
// hands out pointers into it, and ParseDescription stores them and compares them by address, so
// the vector must not be rebuilt or grown.
const std::vector<FileFormat>& Formats() {
  // The .RDX formats share this one field: a number at offset 0 that fills the whole two-byte
  // record.
  static const FieldDef indexRecord{"record", 0, 2, FieldType::kU16};
  static const std::vector<FileFormat> formats = {
      {"EXITINFO.BBS", SessionRecord::kSize, {std::begin(ExitInfo::kFields), std::end(ExitInfo::kFields)}, true},
      {"CONFIG.RA", ConfigRecord::kSize, {std::begin(ConfigRa::kFields), std::end(ConfigRa::kFields)}, true},
      {"LIMITS.RA", LimitsRecord::kSize, LimitsFields(), false},
      {"FILES.RDX", 2, {indexRecord}, false},
      {"FGROUP.RDX", 2, {indexRecord}, false},
      {"MESSAGES.RDX", 2, {indexRecord}, false},
      {"MGROUPS.RDX", 2, {indexRecord}, false},
      {"FILES.RA", Areas::kFileAreaSize, {Areas::file_area_name, Areas::file_area_path}, false},
      {"FGROUPS.RA", Areas::kGroupSize, {Areas::group_name}, false},
      {"MGROUPS.RA", Areas::kGroupSize, {Areas::group_name}, false},
      {"MESSAGES.RA", Areas::kMsgAreaSize, {Areas::msg_area_name}, false},
      {"USERON.BBS", UserOnRecord::kSize, {std::begin(UserOn::kFields), std::end(UserOn::kFields)}, false},
      {"MOXRUN.CFG", MoxRunRecord::kSize, MoxRunFields(), true},
  };
  return formats;
}

// Changes ASCII letters only, whatever the locale, so file names compare the same way on every
// machine.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Printable ASCII only, independent of the locale; EscapeText writes every other byte, including
// those from 0x7F up, as a hex escape.
bool Printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the field low byte first by starting at its last byte and shifting down to the first: the
// bytes 34 12 give 0x1234, or 4660. The caller must make sure that offset plus width lies within
// rec.
std::int64_t Unsigned(std::span<const std::uint8_t> rec, const FieldDef& f) {
  std::uint64_t v = 0;
  for (int i = f.width - 1; i >= 0; --i) v = (v << 8) | rec[static_cast<std::size_t>(f.offset + i)];
  return static_cast<std::int64_t>(v);
}

std::int64_t NumberOf(std::span<const std::uint8_t> rec, const FieldDef& f) {
  const std::int64_t u = Unsigned(rec, f);
  // Signed types are narrowed to their own width so that the top bit becomes the sign: the bytes
  // FF FF read as 65535 and come out as -1 for kS16.
  switch (f.type) {
    case FieldType::kS16:
      return static_cast<std::int16_t>(u);
    case FieldType::kS32:
      return static_cast<std::int32_t>(u);
    default:
      return u;
  }
}

// Doubles as the test for a numeric type: false means flags or a string, and then lo and hi are
// left unset and must not be read.
bool NumberRange(FieldType t, std::int64_t& lo, std::int64_t& hi) {
  switch (t) {
    case FieldType::kU8:
      lo = 0;
      hi = 255;
      return true;
    case FieldType::kU16:
      lo = 0;
      hi = 65535;
      return true;
    case FieldType::kS16:
      lo = -32768;
      hi = 32767;
      return true;
    case FieldType::kS32:
      lo = std::numeric_limits<std::int32_t>::min();
      hi = std::numeric_limits<std::int32_t>::max();
      return true;
    default:
      return false;
  }
}

// Stores a field's value from its text; an empty string when it was stored.
std::string SetField(std::vector<std::uint8_t>& rec, const FieldDef& f, std::string_view value) {
  std::int64_t lo, hi;
  if (NumberRange(f.type, lo, hi)) {
    const std::string_view text = Trim(value);
    std::int64_t v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must fill the whole trimmed text, so "12a" and "+5" are refused. A value too
    // large even for 64 bits also ends here, not in the range message below.
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size())
      return "bad number \"" + std::string(text) + "\" for " + f.name;
    if (v < lo || v > hi)
      return std::string(f.name) + " = " + std::string(text) + " is outside " + std::to_string(lo) + ".." +
             std::to_string(hi);
    // Going through unsigned keeps the two's complement bits, stored low byte first: -2 in a
    // two-byte field becomes FE FF, which NumberOf reads back as -2.
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < f.width; ++i)
      rec[static_cast<std::size_t>(f.offset + i)] = static_cast<std::uint8_t>(u >> (8 * i));
    return {};
  }
  if (f.type == FieldType::kFlags) {
    // Blanks are dropped first, so the groups of eight that FieldText separates with spaces read
    // back, as does any other spacing.
    std::string bits;
    for (char c : value)
      if (c != ' ' && c != '\t') bits += c;
    if (bits.size() != static_cast<std::size_t>(8 * f.width))
      return std::string(f.name) + " needs " + std::to_string(8 * f.width) + " flags (X or -)";
    for (int b = 0; b < f.width; ++b) {
      std::uint8_t byte = 0;
      // The leftmost character is bit 0, as in FieldText: "X-X-----" gives 1 + 4 = 5.
      for (int bit = 0; bit < 8; ++bit) {
        const char c = bits[static_cast<std::size_t>(b * 8 + bit)];
        if (c == 'X' || c == 'x')
          byte = static_cast<std::uint8_t>(byte | (1 << bit));
        else if (c != '-')
          return std::string("bad flag '") + c + "' in " + f.name + " (X or -)";
      }
      // Bytes are stored as they are completed, so a bad flag in a later byte leaves the earlier
      // ones written. ParseDescription drops the whole result on an error, so such a record is not
      // returned.
      rec[static_cast<std::size_t>(f.offset + b)] = byte;
    }
    return {};
  }
  // Strings are stored as a length byte followed by the characters, so a field of width 36 holds
  // 35. The length is checked after unescaping, where "\x41" counts as one character. Bytes past
  // the text are not touched; they are zero because ParseDescription starts from a zeroed record.
  const std::string bytes = UnescapeText(value);
  if (bytes.size() > static_cast<std::size_t>(f.width - 1))
    return std::string(f.name) + " holds at most " + std::to_string(f.width - 1) + " characters, not " +
           std::to_string(bytes.size());
  rec[static_cast<std::size_t>(f.offset)] = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), rec.begin() + f.offset + 1);
  return {};
}

// The text of a field's value, and whether it is the field's zero value.
std::string FieldText(std::span<const std::uint8_t> rec, const FieldDef& f, bool& isZero) {
  std::int64_t lo, hi;
  if (NumberRange(f.type, lo, hi)) {
    const std::int64_t v = NumberOf(rec, f);
    isZero = v == 0;
    return std::to_string(v);
  }
  if (f.type == FieldType::kFlags) {
    std::string s;
    isZero = true;
    for (int b = 0; b < f.width; ++b) {
      const std::uint8_t byte = rec[static_cast<std::size_t>(f.offset + b)];
      isZero &= byte == 0;
      if (b) s += ' ';
      for (int bit = 0; bit < 8; ++bit) s += (byte >> bit) & 1 ? 'X' : '-';
    }
    return s;
  }
  // The length byte comes from the file and may exceed the field, so it is capped at width - 1 to
  // keep the read out of the next field.
  const std::size_t len =
      std::min<std::size_t>(rec[static_cast<std::size_t>(f.offset)], static_cast<std::size_t>(f.width - 1));
  // Only the length counts: leftover bytes behind a zero length are not shown.
  isZero = len == 0;
  return EscapeText(std::string_view(reinterpret_cast<const char*>(rec.data() + f.offset + 1), len));
}

}  // namespace

// Matches on the last path component, ignoring case, with either slash as separator; null when the
// name is not in the table.
const FileFormat* FormatOf(std::string_view fileName) {
  const std::size_t cut = fileName.find_last_of("\\/");
  if (cut != std::string_view::npos) fileName.remove_prefix(cut + 1);
  const std::string upper = Upper(fileName);
  for (const FileFormat& f : Formats())
    if (upper == f.name) return &f;
  return nullptr;
}

// A backslash stays as it is, so DOS paths read as they are, except where
// what follows would make it look like an escape: before an "x" it is
// doubled, and before an escape it is an escape itself.
std::string EscapeText(std::string_view bytes) {
  // Works from the last byte to the first, because how a backslash is written depends on the text
  // already chosen for what follows it.
  std::vector<std::string> out(bytes.size());
  for (std::size_t i = bytes.size(); i-- > 0;) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    const std::string_view next = i + 1 < bytes.size() ? std::string_view(out[i + 1]) : std::string_view();
    if (!Printable(c)) {
      static const char hex[] = "0123456789ABCDEF";
      out[i] = std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else if (c == '\\' && next.starts_with("x")) {
      // The bytes \x41 become \\x41, which UnescapeText turns back into a backslash and the
      // letters x41.
      out[i] = "\\\\";
    } else if (c == '\\' && next.starts_with("\\x")) {
      // A backslash before byte 01 gives \x5C\x01. Left plain it would give \\x01, which reads
      // back as a backslash and the letters x01.
      out[i] = "\\x5C";
    } else {
      out[i] = std::string(1, static_cast<char>(c));
    }
  }
  std::string s;
  for (const std::string& piece : out) s += piece;
  return s;
}

// Undoes EscapeText. Whatever does not form a complete escape is taken literally, so C:\DOORS and
// an \x without two hex digits after it stay as they are, and no input is refused.
std::string UnescapeText(std::string_view text) {
  std::string s;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == '\\' && text[i + 2] == 'x') {
      s += '\\';
      i += 2;  // the "x" that follows is a letter
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      s += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 4;
    } else {
      s += text[i++];
    }
  }
  return s;
}

std::optional<std::vector<DescribedFile>> ParseDescription(std::string_view text, std::string& error) {
  std::vector<DescribedFile> files;
  // Points into files, whose push_back may move the elements, so it is set again right after each
  // push.
  DescribedFile* current = nullptr;
  std::vector<std::string> seenInRecord;
  int lineNo = 0;
  auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(lineNo) + ": " + message;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNo;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // Accepts CRLF line ends. A carriage return that belongs to a value is not lost, since
    // EscapeText writes it as \x0D.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;

    if (trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      if (close == std::string_view::npos) return fail("a section header needs a closing ]");
      const std::string_view rest = Trim(trimmed.substr(close + 1));
      if (!rest.empty() && rest.front() != '#') return fail("unexpected text after the section header");
      const std::string name(Trim(trimmed.substr(1, close - 1)));
      // Path separators are refused here because FormatOf would strip a directory and accept the
      // rest.
      if (name.empty() || name.find_first_of("/\\:") != std::string::npos)
        return fail("a section names a file in the output directory: \"" + name + "\"");
      const FileFormat* format = FormatOf(name);
      if (!format) return fail("unknown host file \"" + name + "\"");
      // A repeated header adds a record to the file already begun, even with other files in
      // between, so records keep the order of their headers. For a single-record format the repeat
      // is an error.
      current = nullptr;
      for (DescribedFile& f : files)
        if (f.format == format && Upper(f.name) == Upper(name)) current = &f;
      if (!current) {
        files.push_back({name, format, {}});
        current = &files.back();
      } else if (format->singleRecord) {
        return fail(std::string(format->name) + " holds one record; it is described twice");
      }
      // Fields not mentioned stay zero, which is why DescribeFile can leave zero values out.
      current->records.emplace_back(format->recordSize, 0);
      seenInRecord.clear();
      continue;
    }

    // Splits the untrimmed line at its first "=", so a value may contain "=" or "#" and keep its
    // trailing spaces.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected \"field = value\" or a [FILE] header");
    if (!current) return fail("a field before the first [FILE] header");
    const std::string key(Trim(line.substr(0, eq)));
    std::string_view value = line.substr(eq + 1);
    // Removes only the one space that DescribeFile writes after "=", so a string that itself
    // begins with spaces keeps them.
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    const FieldDef* field = nullptr;
    for (const FieldDef& f : current->format->fields)
      if (key == f.name) field = &f;
    if (!field) return fail("unknown field \"" + key + "\" in " + current->format->name);
    if (std::find(seenInRecord.begin(), seenInRecord.end(), key) != seenInRecord.end())
      return fail("field \"" + key + "\" is set twice in one record");
    seenInRecord.push_back(key);
    const std::string problem = SetField(current->records.back(), *field, value);
    if (!problem.empty()) return fail(problem);
  }
  return files;
}

std::string DescribeFile(std::string_view name, const FileFormat& format, std::span<const std::uint8_t> bytes,
                         bool all) {
  std::string out;
  // Only whole records are described: 5 bytes of a 2-byte format give two records and the last
  // byte is ignored. Empty input gives empty text.
  for (std::size_t start = 0; start + format.recordSize <= bytes.size(); start += format.recordSize) {
    const std::span<const std::uint8_t> rec = bytes.subspan(start, format.recordSize);
    out += '[';
    out += name;
    out += "]\n";
    for (const FieldDef& f : format.fields) {
      bool isZero = false;
      const std::string value = FieldText(rec, f, isZero);
      // A record whose fields are all zero still gets its header, so the record count and
      // positions survive being parsed again.
      if (isZero && !all) continue;
      out += f.name;
      out += " = ";
      out += value;
      out += '\n';
    }
  }
  return out;
}

}  // namespace dudazir
