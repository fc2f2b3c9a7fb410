/*
 * Turns the text a host leaves for a door into one DropFileFacts, whichever of the formats it came
 * in. DropFileKindOf picks the format from the file's name, and ReadDropFile hands the text to the
 * reader for it. Each reader splits the text into Lines, takes the defaults from Fresh and then
 * fills in fields by fixed line number. A number that does not parse leaves the default standing,
 * while a blank text line is stored as empty text. Nothing is kept between calls.
 */
#include "kit/session/drop_files.h"

#include <algorithm>
#include <limits>

#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// Lines read at the most: DOOR.SYS has 52.
constexpr std::size_t kMostLines = 64;

// The result points into the text passed in and is good only as long as that text is. A text of
// nothing but blanks comes back empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number with blanks around it and nothing else; nothing when the
// text is none, or lies outside low..high.
std::optional<std::int64_t> Number(std::string_view text, std::int64_t low, std::int64_t high) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches a blank text and also a sign with nothing after it.
  if (text.empty()) return std::nullopt;
  // Built in 64 bits and checked after each digit: the value before a step is at most 2147483647,
  // so a long run of digits ends the loop before the arithmetic can overflow.
  std::int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;  // far out of every range
  }
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The number a text starts with ("38400 BAUD,N,8,1"), blanks before it allowed.
std::optional<std::int64_t> LeadingNumber(std::string_view text, std::int64_t low, std::int64_t high) {
  text = Trim(text);
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  // With no digit in front the count is 0 and Number gets an empty text, so "BAUD" gives nothing.
  // A sign is no digit either, so "-1" gives nothing too.
  return Number(text.substr(0, digits), low, high);
}

// The file's lines by their 1-based numbers; a line past the end reads empty.
class Lines {
 public:
  explicit Lines(std::string_view text) : lines_(DropFileLines(text, kMostLines)) {}
  std::string_view operator[](std::size_t number) const {
    // The view points into lines_, so it must not outlive this object.
    return number >= 1 && number <= lines_.size() ? Trim(lines_[number - 1].view()) : std::string_view();
  }
  // Overwrites a line that must not linger in memory.
  void Forget(std::size_t number) {
    if (number < 1 || number > lines_.size()) return;
    ShortString& line = lines_[number - 1];
    // The zeroing has to come before Clear, since it takes its extent from the line's size.
    std::fill(line.data(), line.data() + line.size(), '\0');
    line.Clear();
  }

 private:
  std::vector<ShortString> lines_;
};

// "COM1:", "COM1", "1": port 1; "COM0" is local.
DropLine ComPortLine(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 3 && UpperCase(text.substr(0, 3)) == "COM") text.remove_prefix(3);
  // Prefix and colon are dropped independently, so "COM2:", "com2" and "2:" all leave "2". What
  // remains must be a number from 0 to 255, otherwise the line stays kNotSaid.
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  DropLine line;
  const auto port = Number(text, 0, 255);
  if (!port) return line;
  line.kind = *port == 0 ? DropLine::Kind::kLocal : DropLine::Kind::kPort;
  line.port = static_cast<int>(*port);
  return line;
}

// The number indexes kByNumber directly, so highest must not go above 4, the last of its five
// entries. A format that knows fewer terminals passes a lower limit, and numbers past it read as
// kNotSaid.
CallerTerminal EmulationNumber(std::string_view text, int highest) {
  static constexpr CallerTerminal kByNumber[] = {CallerTerminal::kAscii, CallerTerminal::kAnsi, CallerTerminal::kAvatar,
                                                 CallerTerminal::kRip, CallerTerminal::kMaxGraphics};
  const auto n = Number(text, 0, highest);
  return n ? kByNumber[*n] : CallerTerminal::kNotSaid;
}

// What every reader starts from: the record's defaults.
DropFileFacts Fresh() {
  // These values have to be in place before any line is parsed, because SetNumber and SetMinutes
  // leave a field alone when its line is unreadable.
  DropFileFacts facts;
  facts.record.SetU16(ExitInfo::minutes_left, kDropFileDefaultMinutes);
  facts.record.SetU8(ExitInfo::status_line, 1);
  facts.record.SetU8(ExitInfo::language, 1);
  return facts;
}

// The field's type sets the accepted range, and a number outside it is dropped rather than cut
// down: 70000 for a kU16 field changes nothing. Fields of other types than these three are left
// untouched.
void SetNumber(SessionRecord& r, const FieldDef& f, std::string_view text) {
  switch (f.type) {
    case FieldType::kU16:
      if (const auto n = Number(text, 0, 0xFFFF)) r.SetU16(f, static_cast<std::uint16_t>(*n));
      break;
    case FieldType::kS16:
      // A negative number is stored as its 16-bit two's complement pattern, so -1 goes in as
      // 0xFFFF.
      if (const auto n = Number(text, INT16_MIN, INT16_MAX)) r.SetU16(f, static_cast<std::uint16_t>(*n));
      break;
    case FieldType::kS32:
      if (const auto n = Number(text, INT32_MIN, INT32_MAX)) r.SetS32(f, static_cast<std::int32_t>(*n));
      break;
    default:
      break;
  }
}

// Minutes left: a count below 0 is none left, one past the field all it holds.
void SetMinutes(SessionRecord& r, std::optional<std::int64_t> minutes) {
  if (!minutes) return;
  // Clamped before the cast, which would otherwise wrap: -5 becomes 0 and 70000 becomes 65535.
  r.SetU16(ExitInfo::minutes_left, static_cast<std::uint16_t>(std::clamp<std::int64_t>(*minutes, 0, 0xFFFF)));
}
std::optional<std::int64_t> AnyMinutes(std::string_view text) {
  return Number(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// The user name, and the handle: the name again when the file has no alias.
void SetNames(DropFileFacts& facts, std::string_view name, std::string_view handle) {
  facts.record.SetStr(ExitInfo::user_name, name);
  facts.record.SetStr(ExitInfo::handle, handle.empty() ? name : handle);
}

// MM-DD-YYYY becomes MM-DD-YY, the record's eight characters; other forms are kept as written.
ShortString ShortDate(std::string_view text) {
  // Only the length and the eight digit places are checked, so any separators pass and are kept:
  // "03/15/1994" gives "03/15/" and then "94".
  if (text.size() == 10 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[3]) && IsDigit(text[4]) &&
      IsDigit(text[6]) && IsDigit(text[7]) && IsDigit(text[8]) && IsDigit(text[9])) {
    ShortString s(text.substr(0, 6));
    s += text.substr(8, 2);
    return s;
  }
  return ShortString(text);
}

}  // namespace

std::vector<ShortString> DropFileLines(std::string_view text, std::size_t most) {
  std::vector<ShortString> lines;
  if (const std::size_t eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
  while (!text.empty() && lines.size() < most) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // The last line may lack its LF. Without this exit, end + 1 would wrap to 0, nothing would be
    // removed and the same line would be added again until the limit.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

DropFileFacts ReadDoor32(std::string_view text) {
  const Lines in(text);
  DropFileFacts facts = Fresh();
  // An unreadable type compares unequal to 0 and fails both later tests, so the line then stays
  // kNotSaid.
  const auto type = Number(in[1], 0, 2);
  // A handle of -1 lies outside this range and so reads as no handle, which leads to the kNoHandle
  // branch below.
  const auto handle = Number(in[2], 0, std::numeric_limits<std::int32_t>::max());
  if (type == 0) {
    facts.line.kind = DropLine::Kind::kLocal;
  } else if (type && handle) {
    facts.line.kind = DropLine::Kind::kNamed;
    // Comm type 2 is a socket: the caller's own telnet connection, or one end
    // of a socket pair the host relays after speaking telnet itself. The line
    // opener tells them apart.
    facts.line.name = (*type == 1 ? "fd:" : "socket:") + NumToStr(static_cast<std::int32_t>(*handle));
  } else if (type) {
    // A host that keeps the caller's connection (and runs the door on its
    // standard input and output, or listens for it) names none: -1.
    facts.line.kind = DropLine::Kind::kNoHandle;
    facts.line.port = static_cast<int>(*type);
    facts.line.name = in[2];
  }
  facts.boardName = in[4];
  if (const auto speed = Number(in[3], 0, std::numeric_limits<std::int32_t>::max()))
    facts.speed = static_cast<std::int32_t>(*speed);
  SetNumber(facts.record, ExitInfo::user_record, in[5]);
  SetNames(facts, in[6], in[7]);
  SetNumber(facts.record, ExitInfo::security, in[8]);
  SetMinutes(facts.record, AnyMinutes(in[9]));
  facts.terminal = EmulationNumber(in[10], 4);
  if (const auto node = Number(in[11], 0, INT16_MAX)) facts.node = static_cast<std::int32_t>(*node);
  return facts;
}

DropFileFacts ReadDoorSys(std::string_view text) {
  Lines in(text);
  in.Forget(14);  // the caller's password: never read, and not kept
  DropFileFacts facts = Fresh();
  facts.line = ComPortLine(in[1]);
  // Some hosts leave the caller's speed 0 and give only the locked one.
  const std::int64_t most = std::numeric_limits<std::int32_t>::max();
  if (const auto dce = Number(in[2], 0, most); dce && *dce > 0)
    facts.speed = static_cast<std::int32_t>(*dce);
  else if (const auto dte = Number(in[5], 1, most))
    facts.speed = static_cast<std::int32_t>(*dte);
  else if (dce)
    facts.speed = 0;
  if (const auto node = Number(in[4], 0, INT16_MAX)) facts.node = static_cast<std::int32_t>(*node);
  SetNames(facts, in[10], in[36]);
  facts.record.SetStr(ExitInfo::location, in[11]);
  facts.record.SetStr(ExitInfo::voice_phone, in[12]);
  facts.record.SetStr(ExitInfo::data_phone, in[13]);
  SetNumber(facts.record, ExitInfo::security, in[15]);
  SetNumber(facts.record, ExitInfo::times_on, in[16]);
  facts.record.SetStr(ExitInfo::last_date_on, ShortDate(in[17]).view());
  // The minutes line takes precedence, and the seconds line counts only when the minutes are
  // unreadable. If both are, the default minutes stay.
  if (const auto minutes = AnyMinutes(in[19])) {
    SetMinutes(facts.record, minutes);
  } else if (const auto seconds = AnyMinutes(in[18])) {
    // Whole minutes only, the rest is dropped: 3599 seconds give 59 minutes.
    SetMinutes(facts.record, *seconds / 60);
  }
  // Folded to upper case so that the codes match in any case. A code not listed below leaves the
  // terminal at kNotSaid.
  const ShortString graphics = UpperCase(in[20]);
  if (graphics == "GR")
    facts.terminal = CallerTerminal::kAnsi;
  else if (graphics == "NG")
    facts.terminal = CallerTerminal::kAscii;
  else if (graphics == "7E")
    facts.terminal = CallerTerminal::kSevenBit;
  else if (graphics == "RIP")
    facts.terminal = CallerTerminal::kRip;
  facts.record.SetStr(ExitInfo::subscription_date, ShortDate(in[25]).view());
  SetNumber(facts.record, ExitInfo::user_record, in[26]);
  SetNumber(facts.record, ExitInfo::uploads, in[28]);
  SetNumber(facts.record, ExitInfo::downloads, in[29]);
  SetNumber(facts.record, ExitInfo::today_kb, in[30]);
  facts.record.SetStr(ExitInfo::birth_date, ShortDate(in[32]).view());
  facts.sysopName = in[35];
  // "NONE" in any case means no event, so the word itself must not land in the time field.
  if (UpperCase(in[37]) != "NONE") facts.record.SetStr(ExitInfo::event_time, in[37]);
  facts.record.SetStr(ExitInfo::last_time_on, in[45]);
  SetNumber(facts.record, ExitInfo::upload_kb, in[48]);
  SetNumber(facts.record, ExitInfo::download_kb, in[49]);
  SetNumber(facts.record, ExitInfo::msgs_posted, in[52]);
  return facts;
}

DropFileFacts ReadDorInfo(std::string_view text) {
  const Lines in(text);
  DropFileFacts facts = Fresh();
  facts.boardName = in[1];
  facts.sysopName = in[2];
  if (!in[3].empty()) {
    // The blank goes in only between two parts that are both there, so a single name gets no stray
    // blank at either end.
    if (!facts.sysopName.empty()) facts.sysopName += ' ';
    facts.sysopName += in[3];
  }
  facts.line = ComPortLine(in[4]);
  if (const auto speed = LeadingNumber(in[5], 0, std::numeric_limits<std::int32_t>::max()))
    facts.speed = static_cast<std::int32_t>(*speed);
  ShortString name(in[7]);
  if (!in[8].empty()) {
    if (!name.empty()) name += ' ';
    name += in[8];
  }
  // This reader passes no alias, so SetNames uses the joined name as the handle too.
  SetNames(facts, name.view(), "");
  facts.record.SetStr(ExitInfo::location, in[9]);
  // Numbers 0 to 2 only: a 3, which ReadDoor32 would take as RIP, reads as kNotSaid here.
  facts.terminal = EmulationNumber(in[10], 2);
  SetNumber(facts.record, ExitInfo::security, in[11]);
  SetMinutes(facts.record, AnyMinutes(in[12]));
  return facts;
}

DropFileFacts ReadDropFile(DropFileKind kind, std::string_view text) {
  switch (kind) {
    case DropFileKind::kDoor32:
      return ReadDoor32(text);
    case DropFileKind::kDoorSys:
      return ReadDoorSys(text);
    case DropFileKind::kDorInfo:
      return ReadDorInfo(text);
    case DropFileKind::kExitInfo:
    case DropFileKind::kLocalTest:
      break;
  }
  // Reached for the kinds without a text reader; the text is ignored and the caller gets plain
  // defaults.
  return Fresh();
}

std::optional<DropFileKind> DropFileKindOf(std::string_view fileName, std::int32_t& node) {
  if (const std::size_t cut = fileName.find_last_of("\\/:"); cut != std::string_view::npos)
    fileName = fileName.substr(cut + 1);
  const ShortString name = UpperCase(fileName);
  // Set before the names are compared, so node is -1 on every return except that of a numbered
  // DORINFO name.
  node = -1;
  if (name == "EXITINFO.BBS") return DropFileKind::kExitInfo;
  if (name == "DOOR32.SYS") return DropFileKind::kDoor32;
  if (name == "DOOR.SYS") return DropFileKind::kDoorSys;
  std::string_view rest = name.view();
  if (!rest.starts_with("DORINFO") || !rest.ends_with(".DEF")) return std::nullopt;
  // 7 is the length of "DORINFO" and 11 adds the four of ".DEF", so "DORINFO12.DEF" with its 13
  // characters leaves "12".
  rest = rest.substr(7, rest.size() - 11);
  if (rest.empty()) return DropFileKind::kDorInfo;
  // Number alone would also let a sign or blanks through, as in "DORINFO+1.DEF".
  if (!std::all_of(rest.begin(), rest.end(), IsDigit)) return std::nullopt;
  const auto n = Number(rest, 0, INT16_MAX);
  if (!n) return std::nullopt;
  node = static_cast<std::int32_t>(*n);
  return DropFileKind::kDorInfo;
}

}  // namespace dudazir
