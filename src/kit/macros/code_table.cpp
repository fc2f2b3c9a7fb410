/*
 * Turns @-codes into text drawn from the session's current state. Each table pairs a code with a
 * function instead of a stored string, so a value such as the minutes left is worked out when the
 * function is called. The tables are gathered into groups under a letter or 0, and the rest of the
 * program reaches them through one exported span. The lookups of a speed's limit and the ratio
 * formatter at the end serve the tables and can be called from elsewhere too.
 */
#include "kit/macros/code_table.h"

#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/input/time_keeping.h"
#include "kit/state/kit_state.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

// Products and differences wrap as the 32-bit arithmetic of the record's
// fields does, without the undefined behaviour of a signed overflow.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

ShortString Text(const FieldDef& f) { return Host.Record.Str(f); }
// U16 and S32 take the same FieldDef type, so the compiler cannot tell a wrong pairing: the helper
// has to match the width of the field in the record.
ShortString U16(const FieldDef& f) { return NumToStr(Host.Record.U16(f)); }
ShortString S32(const FieldDef& f) { return NumToStr(Host.Record.S32(f)); }
// The product is formed in 64 bits and then wrapped: 2097151 KB still gives 2147482624, while
// 2097152 KB gives -2147483648.
ShortString Kb(const FieldDef& f) { return NumToStr(Wrap(std::int64_t{Host.Record.S32(f)} * 1024)); }
// Goes below zero once the day's traffic passes the limit: a limit of 500 with 620 KB used gives
// -120, and @BYTESLEFT then shows -122880.
std::int32_t KbLeft() { return Wrap(std::int64_t{SpeedBandLimit()} - Host.Record.S32(ExitInfo::today_kb)); }
// Derived from the time left, not from a counter of its own. With 60 daily minutes, 45 in the
// record and 130 seconds elapsed, MinutesLeft gives 43 and this gives 17.
ShortString TimeUsed() { return NumToStr(Wrap(std::int64_t{DailyMinutes()} - MinutesLeft())); }

using namespace ExitInfo;

const SessionCode kGroupB[] = {
    {"@BOARDNAME", [] { return Host.Config.Str(ConfigRa::system_name); }},
    {"@BYTELIMIT", [] { return NumToStr(Wrap(std::int64_t{SpeedBandLimit()} * 1024)); }},
    {"@BYTERATIO", [] { return RatioText(Host.Record.S32(download_kb), Host.Record.S32(upload_kb)); }},
    {"@BYTESLEFT", [] { return NumToStr(Wrap(std::int64_t{KbLeft()} * 1024)); }},
    {"@BPS", [] { return U16(baud); }},
    {"@BEEP", [] { return ShortString("\x07"); }},
};
// @CARRIER takes the speed from the session, whereas @BPS reads the record's baud field. In @CLS
// the attributes are reset before the clear, because many terminals erase in the current
// background colour.
const SessionCode kGroupC[] = {
    {"@CARRIER", [] { return NumToStr(Session.SessionSpeed); }},
    {"@CREDIT", [] { return S32(credit); }},
    {"@CITY", [] { return Text(location); }},
    {"@CONFNAME", [] { return Host.FileGroupName; }},
    {"@CONFNUM", [] { return U16(file_group); }},
    {"@CLREOL", [] { return ShortString("\x1b[K"); }},
    {"@CLS", [] { return ShortString("\x1b[0m\x1b[2J"); }},
};
const SessionCode kGroupD[] = {
    {"@DAYBYTES", [] { return Kb(today_kb); }},   {"@DAYKBYTES", [] { return S32(today_kb); }},
    {"@DLBYTES", [] { return Kb(download_kb); }}, {"@DLKBYTES", [] { return S32(download_kb); }},
    {"@DLFILES", [] { return S32(downloads); }},  {"@DATAPHONE", [] { return Text(data_phone); }},
};
const SessionCode kGroupE[] = {
    {"@EVENT", [] { return Text(event_time); }},
    {"@EXPDATE", [] { return Text(subscription_date); }},
};
const SessionCode kGroupF[] = {
    {"@FILEAREA", [] { return Host.FileAreaName; }},
    {"@FILEGROUP", [] { return Host.FileGroupName; }},
    {"@FILERATIO", [] { return RatioText(Host.Record.S32(downloads), Host.Record.S32(uploads)); }},
    {"@FREESPACE", [] { return NumToStr(FreeSpaceOfDrives()); }},
};
const SessionCode kGroupH[] = {
    {"@HOMEPHONE", [] { return Text(voice_phone); }},
    {"@HANDLE", [] { return Text(handle); }},
};
const SessionCode kAlwaysInConf[] = {
    {"@INCONF", [] { return NumToStr(Host.Record.U16(file_group)) + " " + Host.FileGroupName; }},
};
// The free space is divided in whole numbers, here and for @MFREESPACE: 1572864 shows as 1536 and
// as 1.
const SessionCode kGroupK[] = {
    {"@KBLEFT", [] { return NumToStr(KbLeft()); }},
    {"@KBLIMIT", [] { return NumToStr(SpeedBandLimit()); }},
    {"@KFREESPACE", [] { return NumToStr(FreeSpaceOfDrives() / 1024); }},
};
const SessionCode kGroupL[] = {
    {"@LASTCALLER", [] { return Text(last_caller); }},
    {"@LASTDATEON", [] { return Text(last_date_on); }},
    {"@LASTTIMEON", [] { return Text(last_time_on); }},
};
const SessionCode kGroupM[] = {
    {"@MAXFILERATIO", [] { return NumToStr(Host.LimitsEntry.U16(Limits::file_ratio)) + ":1"; }},
    {"@MAXBYTERATIO", [] { return NumToStr(Host.LimitsEntry.U16(Limits::kb_ratio)) + ":1"; }},
    {"@MSGLEFT", [] { return U16(msgs_posted); }},
    {"@MSGREAD", [] { return S32(last_read); }},
    {"@MSGAREA", [] { return Host.MsgAreaName; }},
    {"@MSGGROUP", [] { return Host.MsgGroupName; }},
    {"@MINLEFT", [] { return NumToStr(MinutesLeft()); }},
    {"@MFREESPACE", [] { return NumToStr(FreeSpaceOfDrives() / 1048576); }},
};
const SessionCode kGroupN[] = {
    {"@NUMTIMESON", [] { return S32(times_on); }},     {"@NAME", [] { return Text(user_name); }},
    {"@NUMFILEGROUP", [] { return U16(file_group); }}, {"@NUMFILEAREA", [] { return U16(file_area); }},
    {"@NUMCALLS", [] { return S32(total_calls); }},    {"@NUMMSGAREA", [] { return U16(msg_area); }},
    {"@NUMMSGGROUP", [] { return U16(msg_group); }},   {"@NODE", [] { return NumToStr(Session.NodeNumber); }},
};
const SessionCode kGroupS[] = {
    {"@SYSOPNAME", [] { return Host.Config.Str(ConfigRa::sysop_name); }},
    {"@SECURITY", [] { return U16(security); }},
};
const SessionCode kGroupT[] = {
    {"@TIMELEFT", [] { return NumToStr(MinutesLeft()); }},
    {"@TIMELIMIT", [] { return NumToStr(DailyMinutes()); }},
    {"@TIMEUSED", TimeUsed},
    {"@TOTALTIME", TimeUsed},
};
const SessionCode kGroupU[] = {
    {"@UPBYTES", [] { return Kb(upload_kb); }},          {"@UPKBYTES", [] { return S32(upload_kb); }},
    {"@UPFILES", [] { return S32(uploads); }},           {"@USERNAME", [] { return Text(user_name); }},
    {"@USERFIRST", [] { return Host.FirstName; }},       {"@USERLAST", [] { return Host.LastName; }},
    {"@USERBIRTHDATE", [] { return Text(birth_date); }},
};
const SessionCode kAlwaysVoice[] = {
    {"@VOICE", [] { return Text(voice_phone); }},
};

const CodeGroup kGroups[] = {
    {'B', kGroupB}, {'C', kGroupC},     {'D', kGroupD}, {'E', kGroupE}, {'F', kGroupF},
    {'H', kGroupH}, {0, kAlwaysInConf}, {'K', kGroupK}, {'L', kGroupL}, {'M', kGroupM},
    {'N', kGroupN}, {'S', kGroupS},     {'T', kGroupT}, {'U', kGroupU}, {0, kAlwaysVoice},
};

}  // namespace

// A view, not a copy: kGroups has static storage, so the span stays valid for the whole run.
const std::span<const CodeGroup> kSessionGroups = kGroups;

int SpeedBandOffset(std::uint16_t speed) {
  struct Band {
    std::uint16_t upTo;
    int offset;
  };
  // Must stay in ascending order of upTo, since the first band that reaches the speed wins: 14400
  // gives 18, 14401 falls to the 16800 band and gives 20. The offsets themselves do not rise with
  // the speed, so they cannot be computed from the position.
  static constexpr Band kBands[] = {
      {0, 26},     {300, 4},    {1200, 6},   {2400, 8},   {4800, 10},  {7200, 12},  {9600, 14},
      {12000, 16}, {14400, 18}, {16800, 20}, {19200, 22}, {21600, 38}, {24000, 40}, {26400, 42},
      {28800, 44}, {31200, 63}, {33600, 65}, {38400, 24}, {57600, 46}, {65535, 48},
  };
  for (const Band& b : kBands)
    if (speed <= b.upTo) return b.offset;
  // The 65535 band already takes every 16-bit speed; this return repeats its offset.
  return 48;
}

std::uint16_t SpeedBandLimit() {
  return Host.LimitsEntry.U16At(SpeedBandOffset(static_cast<std::uint16_t>(Session.SessionSpeed)));
}

ShortString RatioText(std::int32_t dividend, std::int32_t divisor) {
  // In 64 bits, so that the lowest number divided by -1 has an answer.
  const std::int64_t a = dividend;
  // A zero divisor counts as 1, so 40 downloads with no uploads give a quotient of 40 instead of a
  // division by zero.
  const std::int64_t b = divisor == 0 ? 1 : divisor;
  // The quotient can reach 2147483648, one more than 32 signed bits hold, so it is formatted from
  // the 64-bit value. The remainder is smaller in size than the divisor and fits the cast below.
  ShortString out(std::to_string(a / b));
  out += '.';
  out += PadText(NumToStr(static_cast<std::int32_t>(a % b)), 2);
  out += ":1";
  return out;
}

}  // namespace dudazir
