// The host's binary files as fixed-size records of little-endian fields.
// Each format is a table of named fields; the kit reads and changes them by
// name, and the hostfile tool writes and dumps them from the same tables.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

enum class FieldType : std::uint8_t {
  kU8,      // unsigned byte
  kU16,     // unsigned 16-bit
  kS16,     // signed 16-bit
  kS32,     // signed 32-bit
  kString,  // length byte, then up to width - 1 characters
  kFlags,   // bytes shown as flag texts (X/-, bit 0 first)
};

struct FieldDef {
  const char* name;
  int offset;
  int width;
  FieldType type;
};

// A record of N bytes with typed access to its fields; every other byte is carried as it is.
template <std::size_t N>
struct Record {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  std::uint8_t U8(const FieldDef& f) const { return bytes[f.offset]; }
  std::uint16_t U16(const FieldDef& f) const { return U16At(f.offset); }
  std::int16_t S16(const FieldDef& f) const { return static_cast<std::int16_t>(U16At(f.offset)); }
  std::int32_t S32(const FieldDef& f) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[f.offset + i];
    return static_cast<std::int32_t>(v);
  }
  // The string of a field, cut to the field's room when its length byte says more.
  ShortString Str(const FieldDef& f) const {
    const std::size_t len = std::min<std::size_t>(bytes[f.offset], static_cast<std::size_t>(f.width - 1));
    return ShortString(std::string_view(reinterpret_cast<const char*>(&bytes[f.offset + 1]), len));
  }
  void SetU8(const FieldDef& f, std::uint8_t v) { bytes[f.offset] = v; }
  void SetU16(const FieldDef& f, std::uint16_t v) {
    bytes[f.offset] = static_cast<std::uint8_t>(v);
    bytes[f.offset + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void SetS32(const FieldDef& f, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes[f.offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  // Stores at most width - 1 characters; the unused tail is left as it was.
  void SetStr(const FieldDef& f, std::string_view s) {
    const std::size_t len = std::min<std::size_t>(s.size(), static_cast<std::size_t>(f.width - 1));
    bytes[f.offset] = static_cast<std::uint8_t>(len);
    if (len) std::memcpy(&bytes[f.offset + 1], s.data(), len);
  }
  std::uint16_t U16At(int offset) const { return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)); }
  void Clear() { bytes.fill(0); }
};

// --- EXITINFO.BBS: the session record, 2363 bytes ---
namespace ExitInfo {
inline constexpr FieldDef baud{"baud", 0, 2, FieldType::kU16};
inline constexpr FieldDef total_calls{"total_calls", 2, 4, FieldType::kS32};
inline constexpr FieldDef last_caller{"last_caller", 6, 36, FieldType::kString};
inline constexpr FieldDef user_name{"user_name", 241, 36, FieldType::kString};
inline constexpr FieldDef location{"location", 277, 26, FieldType::kString};
inline constexpr FieldDef handle{"handle", 507, 36, FieldType::kString};
inline constexpr FieldDef data_phone{"data_phone", 628, 16, FieldType::kString};
inline constexpr FieldDef voice_phone{"voice_phone", 644, 16, FieldType::kString};
inline constexpr FieldDef last_time_on{"last_time_on", 660, 6, FieldType::kString};
inline constexpr FieldDef last_date_on{"last_date_on", 666, 9, FieldType::kString};
// The caller's settings, bit 0 first: 1 clear screen, 2 "More" prompt, 3 ANSI.
inline constexpr FieldDef attribute{"attribute", 675, 1, FieldType::kFlags};
inline constexpr FieldDef flags{"flags", 677, 4, FieldType::kFlags};
inline constexpr FieldDef credit{"credit", 681, 4, FieldType::kS32};
inline constexpr FieldDef msgs_posted{"msgs_posted", 689, 2, FieldType::kU16};
inline constexpr FieldDef security{"security", 691, 2, FieldType::kU16};
inline constexpr FieldDef last_read{"last_read", 693, 4, FieldType::kS32};
inline constexpr FieldDef times_on{"times_on", 697, 4, FieldType::kS32};
inline constexpr FieldDef uploads{"uploads", 701, 4, FieldType::kS32};
inline constexpr FieldDef downloads{"downloads", 705, 4, FieldType::kS32};
inline constexpr FieldDef upload_kb{"upload_kb", 709, 4, FieldType::kS32};
inline constexpr FieldDef download_kb{"download_kb", 713, 4, FieldType::kS32};
inline constexpr FieldDef today_kb{"today_kb", 717, 4, FieldType::kS32};
inline constexpr FieldDef time_used_today{"time_used_today", 721, 2, FieldType::kU16};
inline constexpr FieldDef first_date{"first_date", 1128, 9, FieldType::kString};
inline constexpr FieldDef birth_date{"birth_date", 1137, 9, FieldType::kString};
inline constexpr FieldDef subscription_date{"subscription_date", 1146, 9, FieldType::kString};
inline constexpr FieldDef language{"language", 1156, 1, FieldType::kU8};
inline constexpr FieldDef msg_area{"msg_area", 1194, 2, FieldType::kU16};
inline constexpr FieldDef file_area{"file_area", 1196, 2, FieldType::kU16};
inline constexpr FieldDef file_group{"file_group", 1199, 2, FieldType::kU16};
inline constexpr FieldDef msg_group{"msg_group", 1207, 2, FieldType::kU16};
inline constexpr FieldDef door_baud{"door_baud", 1255, 2, FieldType::kU16};
inline constexpr FieldDef event_time{"event_time", 1258, 6, FieldType::kString};
inline constexpr FieldDef minutes_left{"minutes_left", 1293, 2, FieldType::kU16};
inline constexpr FieldDef user_record{"user_record", 1299, 2, FieldType::kS16};
inline constexpr FieldDef creation_time{"creation_time", 1307, 6, FieldType::kString};
inline constexpr FieldDef wants_chat{"wants_chat", 1317, 1, FieldType::kU8};
inline constexpr FieldDef page_reason{"page_reason", 2182, 81, FieldType::kString};
inline constexpr FieldDef status_line{"status_line", 2263, 1, FieldType::kU8};

inline constexpr FieldDef kFields[] = {
    baud,         total_calls,       last_caller, user_name,     location,    handle,      data_phone,      voice_phone,
    last_time_on, last_date_on,      attribute,   flags,         credit,      msgs_posted, security,        last_read,
    times_on,     uploads,           downloads,   upload_kb,     download_kb, today_kb,    time_used_today, first_date,
    birth_date,   subscription_date, language,    msg_area,      file_area,   file_group,  msg_group,       door_baud,
    event_time,   minutes_left,      user_record, creation_time, wants_chat,  page_reason, status_line};
// The bit of `attribute` that says the caller's terminal shows ANSI.
inline constexpr std::uint8_t kAnsiAttribute = 0x08;
}  // namespace ExitInfo
using SessionRecord = Record<2363>;

// --- CONFIG.RA: the host configuration, 6331 bytes, read only ---
namespace ConfigRa {
inline constexpr FieldDef text_path{"text_path", 812, 61, FieldType::kString};
inline constexpr FieldDef system_name{"system_name", 1258, 61, FieldType::kString};
inline constexpr FieldDef sysop_name{"sysop_name", 1374, 36, FieldType::kString};
inline constexpr FieldDef log_file{"log_file", 1410, 61, FieldType::kString};
inline constexpr FieldDef inactivity_timeout{"inactivity_timeout", 1479, 2, FieldType::kU16};
inline constexpr FieldDef status_fg{"status_fg", 1524, 1, FieldType::kU8};
inline constexpr FieldDef status_bg{"status_bg", 1525, 1, FieldType::kU8};
inline constexpr FieldDef useron_enabled{"useron_enabled", 1538, 1, FieldType::kU8};
// Alt-F1 to Alt-F10: entry k (1-10) at 1491 + 61 * k.
inline constexpr FieldDef AltFKey(int k) {
  constexpr const char* names[] = {"alt_f1_command", "alt_f2_command", "alt_f3_command", "alt_f4_command",
                                   "alt_f5_command", "alt_f6_command", "alt_f7_command", "alt_f8_command",
                                   "alt_f9_command", "alt_f10_command"};
  return FieldDef{names[k - 1], 1491 + 61 * k, 61, FieldType::kString};
}
inline constexpr FieldDef alt_c_command{"alt_c_command", 2822, 61, FieldType::kString};
inline constexpr FieldDef userdoes_path{"userdoes_path", 3027, 61, FieldType::kString};

inline constexpr FieldDef kFields[] = {text_path,  system_name, sysop_name,     log_file,      inactivity_timeout,
                                       status_fg,  status_bg,   useron_enabled, AltFKey(1),    AltFKey(2),
                                       AltFKey(3), AltFKey(4),  AltFKey(5),     AltFKey(6),    AltFKey(7),
                                       AltFKey(8), AltFKey(9),  AltFKey(10),    alt_c_command, userdoes_path};
}  // namespace ConfigRa
using ConfigRecord = Record<6331>;

// --- LIMITS.RA: 80-byte records, ascending by security level ---
namespace Limits {
inline constexpr FieldDef security{"security", 0, 2, FieldType::kU16};
inline constexpr FieldDef daily_minutes{"daily_minutes", 2, 2, FieldType::kU16};
inline constexpr FieldDef file_ratio{"file_ratio", 28, 2, FieldType::kU16};
inline constexpr FieldDef kb_ratio{"kb_ratio", 30, 2, FieldType::kU16};
// The daily download limits in KB, one per speed band, by their offsets.
inline constexpr int kDownloadLimitOffsets[] = {4,  6,  8,  10, 12, 14, 16, 18, 20, 22,
                                                24, 26, 38, 40, 42, 44, 46, 48, 63, 65};
inline constexpr FieldDef DownloadLimit(int offset) {
  constexpr const char* names[] = {"dl_limit_4",  "dl_limit_6",  "dl_limit_8",  "dl_limit_10", "dl_limit_12",
                                   "dl_limit_14", "dl_limit_16", "dl_limit_18", "dl_limit_20", "dl_limit_22",
                                   "dl_limit_24", "dl_limit_26", "dl_limit_38", "dl_limit_40", "dl_limit_42",
                                   "dl_limit_44", "dl_limit_46", "dl_limit_48", "dl_limit_63", "dl_limit_65"};
  for (int i = 0; i < 20; ++i)
    if (kDownloadLimitOffsets[i] == offset) return FieldDef{names[i], offset, 2, FieldType::kU16};
  return FieldDef{"dl_limit", offset, 2, FieldType::kU16};
}
}  // namespace Limits
using LimitsRecord = Record<80>;

// --- Area and group files ---
namespace Areas {
inline constexpr FieldDef file_area_name{"name", 4, 41, FieldType::kString};   // files.RA, 168 bytes
inline constexpr FieldDef file_area_path{"path", 46, 41, FieldType::kString};  // files.RA
inline constexpr FieldDef group_name{"name", 2, 41, FieldType::kString};       // FGROUPS.RA, MGROUPS.RA, 153 bytes
inline constexpr FieldDef msg_area_name{"name", 4, 41, FieldType::kString};    // MESSAGES.RA, 224 bytes
inline constexpr int kFileAreaSize = 168;
inline constexpr int kGroupSize = 153;
inline constexpr int kMsgAreaSize = 224;
}  // namespace Areas

// --- USERON.BBS: who is on which node, 214 bytes a node ---
namespace UserOn {
inline constexpr FieldDef name{"name", 0, 36, FieldType::kString};
inline constexpr FieldDef handle{"handle", 36, 36, FieldType::kString};
inline constexpr FieldDef line{"line", 72, 1, FieldType::kU8};
inline constexpr FieldDef baud{"baud", 73, 2, FieldType::kU16};
inline constexpr FieldDef city{"city", 75, 26, FieldType::kString};
inline constexpr FieldDef status{"status", 101, 1, FieldType::kU8};
inline constexpr FieldDef attribute{"attribute", 102, 1, FieldType::kFlags};
inline constexpr FieldDef calls{"calls", 212, 2, FieldType::kU16};
inline constexpr FieldDef kFields[] = {name, handle, line, baud, city, status, attribute, calls};
}  // namespace UserOn
using UserOnRecord = Record<214>;

// --- MOXRUN.CFG: the sysop's program list, 20 entries of 80 bytes ---
namespace MoxRun {
inline constexpr int kEntries = 20;
inline constexpr int kEntrySize = 80;
inline constexpr FieldDef Entry(int k) {  // k = 1..20
  constexpr const char* names[] = {"entry_1",  "entry_2",  "entry_3",  "entry_4",  "entry_5",  "entry_6",  "entry_7",
                                   "entry_8",  "entry_9",  "entry_10", "entry_11", "entry_12", "entry_13", "entry_14",
                                   "entry_15", "entry_16", "entry_17", "entry_18", "entry_19", "entry_20"};
  return FieldDef{names[k - 1], (k - 1) * kEntrySize, kEntrySize, FieldType::kString};
}
}  // namespace MoxRun
using MoxRunRecord = Record<1600>;

}  // namespace dudazir
