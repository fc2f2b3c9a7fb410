// The C face: each call of <dudazir/dudazir_c.h> is the C++ call of the same
// name with its C types turned into the kit's and back.
#include <dudazir/dudazir_c.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include <dudazir/dudazir.h>
#include "kit/door/format.h"
#include "kit/state/kit_state.h"

namespace dudazir {

namespace {

// A C caller may pass null for an absent text, which must not reach the string_view constructor:
// that would measure it with strlen. Null becomes an empty view. The view borrows the caller's
// bytes and copies nothing.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Names are compared exactly, case included, and the first match wins. A null name counts as
// unknown, since strcmp may not be given null. The result points into the field table, not to a
// copy.
const FieldDef* FindField(std::span<const FieldDef> fields, const char* name) {
  if (!name) return nullptr;
  for (const FieldDef& f : fields)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// Widens a numeric field to long by its declared type. A string field gives 0; TextOf reads
// strings itself and comes here only for the other types.
template <std::size_t N>
long NumberOf(const Record<N>& record, const FieldDef& f) {
  switch (f.type) {
    case FieldType::kU8:
      return record.U8(f);
    case FieldType::kU16:
      return record.U16(f);
    case FieldType::kS16:
      return record.S16(f);
    case FieldType::kS32:
      return record.S32(f);
    case FieldType::kFlags: {
      long v = 0;
      // The lowest byte is stored first, so the loop runs from the highest byte down. Bytes 01 02
      // 00 00 build up as 0, 0, 2, then 0x0201, which is 513.
      for (int i = f.width - 1; i >= 0; --i) v = (v << 8) | record.bytes[static_cast<std::size_t>(f.offset + i)];
      return v;
    }
    case FieldType::kString:
      break;
  }
  return 0;
}

// The field's text into out; the whole length, -1 for no such field.
template <std::size_t N>
int TextOf(const Record<N>& record, std::span<const FieldDef> fields, const char* name, char* out, std::size_t size) {
  const FieldDef* f = FindField(fields, name);
  if (!f) return -1;
  // Numeric fields are turned into decimal text, so one call can read a field of either sort.
  const std::string text = f->type == FieldType::kString ? record.Str(*f).str() : std::to_string(NumberOf(record, *f));
  // With a null buffer or size 0 the call only measures. Otherwise the text is cut to leave room
  // for the NUL: ten characters into a buffer of 5 store four, yet 10 is returned, so a result of
  // size or more tells the caller the text was cut.
  if (out && size > 0) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(text.size());
}

// An unknown name gives 0, which looks the same as a stored 0. A caller who must tell them apart
// can use the text call, which returns -1 for an unknown name.
template <std::size_t N>
long NumberByName(const Record<N>& record, std::span<const FieldDef> fields, const char* name) {
  const FieldDef* f = FindField(fields, name);
  return f ? NumberOf(record, *f) : 0;
}

// The form of one printf conversion, its argument taken from the list; the
// text it gives (empty for %n, which writes nothing).
std::string Conversion(const char*& p, va_list& args) {
  // The directive is rebuilt piece by piece from what is recognised, not copied, so that widths
  // and precisions can be capped. Both p and args are references: the caller's loop goes on behind
  // this conversion, and the next conversion takes the next argument.
  std::string directive = "%";
  while (*p && std::strchr("-+ #0", *p)) directive += *p++;
  // Reads a width or precision and moves p past it; -1 means that none was written.
  auto number = [&](bool allowStar) {
    int n = -1;
    if (allowStar && *p == '*') {
      ++p;
      n = va_arg(args, int);
      if (n < 0) {  // a negative width from the list means "-" and its size
        directive += '-';
        n = -n;
      }
    } else if (*p >= '0' && *p <= '9') {
      n = 0;
      while (*p >= '0' && *p <= '9') {
        // Further digits are skipped once n reaches 100000, so n stays below 1000000 and cannot
        // overflow however long the digit run is.
        if (n < 100000) n = n * 10 + (*p - '0');
        ++p;
      }
    }
    return n;
  };
  const int width = number(true);
  // The cap keeps padding within buf: "%1000d" is carried out as "%255d". A width of -5 from the
  // list has already added "-" and arrives here as 5, giving "%-5".
  if (width >= 0) directive += std::to_string(std::min(width, 255));
  if (*p == '.') {
    ++p;
    int precision = number(true);
    // A dot with no digits after it means precision 0, as in printf: "%.f" becomes "%.0f".
    if (precision < 0) precision = 0;
    directive += '.';
    directive += std::to_string(std::min(precision, 255));
  }
  std::string length;
  while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
  const char conv = *p ? *p++ : '\0';
  // The largest double has 309 digits before the point; with a sign, the point and 255 decimals
  // that makes 566 characters, which fits. Longer results, such as a long string, are cut by
  // snprintf at 639.
  char buf[640];
  // The lambda sees length by reference, so a case that clears it first drops the modifier from
  // the form handed to snprintf.
  auto put = [&](auto value) {
    const std::string form = directive + length + conv;
    std::snprintf(buf, sizeof buf, form.c_str(), value);
    return std::string(buf);
  };
  const bool isLong = length == "l", isLongLong = length == "ll" || length == "q" || length == "j",
             isSize = length == "z" || length == "t";
  // Each va_arg must name the type the argument has after C's default promotions. A wrong type
  // would misread this argument and may shift those after it.
  switch (conv) {
    case 'd':
    case 'i':
      if (isLongLong) return put(va_arg(args, long long));
      if (isLong) return put(va_arg(args, long));
      if (isSize) return put(va_arg(args, std::ptrdiff_t));
      // The modifier stays in the form, so snprintf narrows the value again: 300 under "%hhd"
      // prints 44.
      return put(va_arg(args, int));  // hh and h arrive as int
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (isLongLong) return put(va_arg(args, unsigned long long));
      if (isLong) return put(va_arg(args, unsigned long));
      if (isSize) return put(va_arg(args, std::size_t));
      return put(va_arg(args, unsigned int));
    case 'c':
      length.clear();  // a wide character is not a code page 437 one
      return put(va_arg(args, int));
    case 's': {
      length.clear();
      const char* s = va_arg(args, const char*);
      return put(s ? s : "(null)");
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (length == "L") return put(va_arg(args, long double));
      length.clear();
      return put(va_arg(args, double));
    case 'p':
      length.clear();
      return put(va_arg(args, void*));
    // The pointer is still taken from the list, so that the conversions after it read their own
    // arguments.
    case 'n':
      (void)va_arg(args, void*);  // never written through
      return {};
    // Reached only when something stands between the two signs, as in "%5%"; dz_emit_format
    // handles a plain "%%" itself.
    case '%':
      return "%";
    case '\0':
      return directive + length;  // the format ended inside a conversion: shown as it stands
    // An unknown letter takes no argument of its own and is shown as written: "%5y" gives "%5y".
    default:
      return directive + length + conv;
  }
}

// Without a dz_field the result is a field of width 30 with InputField's own defaults. A fill of
// 0, as in a zeroed struct, becomes a blank.
InputField FieldFrom(const dz_field* f) {
  InputField field(f ? f->width : 30);
  if (!f) return field;
  field.foreground = f->foreground;
  field.background = f->background;
  field.allowed = Text(f->allowed);
  field.fill = f->fill ? f->fill : ' ';
  field.mask = f->mask;
  return field;
}

// The result's text into out, NUL-terminated.
void CopyOut(const ShortString& text, char* out, std::size_t size) {
  if (!out || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The C face's handles are the C++ objects themselves: dz_window and dz_lock
// are declared for C and never defined, so nothing of theirs is a name
// outside namespace dudazir.
Window* WindowOf(dz_window* w) { return reinterpret_cast<Window*>(w); }
const Window* WindowOf(const dz_window* w) { return reinterpret_cast<const Window*>(w); }
FileLock* LockOf(dz_lock* l) { return reinterpret_cast<FileLock*>(l); }

// A null style gives the same defaults that dz_default_box_style reports.
BoxStyle StyleFrom(const dz_box_style* s) {
  if (!s) return BoxStyle();
  return BoxStyle(s->foreground, s->background, s->title_foreground, s->double_line != 0);
}

}  // namespace

}  // namespace dudazir

using namespace dudazir;

extern "C" {

void dz_start_door(int argc, char** argv) { StartDoor(argc, argv); }
void dz_set_door_version(const char* version) { SetDoorVersion(Text(version)); }
void dz_parse_command_line(void) { ParseCommandLine(); }
void dz_read_host_files(void) { ReadHostFiles(); }
void dz_close_session(void) { CloseSession(); }
// The code is cut to one byte here, so 256 becomes 0; dz_end_program passes its int on whole.
void dz_kit_exit(int code) { KitExit(static_cast<std::uint8_t>(code)); }
void dz_end_program(int code) { EndProgram(code); }

int dz_set_hook(int hook, void (*procedure)(void)) {
  // In the order of the DZ_HOOK_ names.
  static constexpr std::function<void()> HookTable::*kHooks[] = {
      &HookTable::OnUserEdit, &HookTable::OnChat,        &HookTable::BeforeRun, &HookTable::BeforeExit,
      &HookTable::OnHelp,     &HookTable::OnCarrierLost, &HookTable::OnIdle};
  // This ties the number of entries to the last DZ_HOOK_ name but cannot notice two swapped
  // entries, so a change of order must be made in both places.
  static_assert(std::size(kHooks) == DZ_HOOK_ON_IDLE + 1);
  if (hook < 0 || hook >= static_cast<int>(std::size(kHooks))) return -1;
  std::function<void()>& call = DoorHooks().*kHooks[hook];
  // A null procedure installs an empty function instead of clearing the slot, because calling an
  // empty std::function throws.
  if (procedure)
    call = procedure;
  else
    call = [] {};
  return 0;
}

int32_t dz_session_speed(void) { return SessionSpeed(); }
int dz_com_port(void) { return ComPort(); }
int dz_node_number(void) { return NodeNumber(); }
int dz_local_mode(void) { return LocalMode() ? 1 : 0; }
int dz_caller_has_ansi(void) { return CallerHasAnsi() ? 1 : 0; }
int32_t dz_minutes_left(void) { return MinutesLeft(); }
void dz_give_time(int32_t minutes) { GiveTime(minutes); }
void dz_take_time(int32_t minutes) { TakeTime(minutes); }

int dz_caller_text(const char* field, char* out, size_t size) {
  return TextOf(CallerRecord(), ExitInfo::kFields, field, out, size);
}
long dz_caller_number(const char* field) { return NumberByName(CallerRecord(), ExitInfo::kFields, field); }

// Only string fields are accepted; numeric ones give -1, as an unknown name does. A null text
// stores an empty string.
int dz_set_caller_text(const char* field, const char* text) {
  const FieldDef* f = FindField(ExitInfo::kFields, field);
  if (!f || f->type != FieldType::kString) return -1;
  CallerRecord().SetStr(*f, Text(text));
  return 0;
}

// The value is cast to the field's width, not range-checked: 300 in a kU8 field is stored as 44.
// String and flag fields are refused with -1, although dz_caller_number can read flags.
int dz_set_caller_number(const char* field, long value) {
  const FieldDef* f = FindField(ExitInfo::kFields, field);
  if (!f) return -1;
  SessionRecord& record = CallerRecord();
  switch (f->type) {
    case FieldType::kU8:
      record.SetU8(*f, static_cast<std::uint8_t>(value));
      return 0;
    case FieldType::kU16:
    // Both 16-bit types share one setter, as the bits are the same: -1 is stored as 0xFFFF and a
    // signed read gives -1 again.
    case FieldType::kS16:
      record.SetU16(*f, static_cast<std::uint16_t>(value));
      return 0;
    case FieldType::kS32:
      record.SetS32(*f, static_cast<std::int32_t>(value));
      return 0;
    default:
      return -1;
  }
}

int dz_config_text(const char* field, char* out, size_t size) {
  return TextOf(HostConfig(), ConfigRa::kFields, field, out, size);
}
long dz_config_number(const char* field) { return NumberByName(HostConfig(), ConfigRa::kFields, field); }

void dz_write_node_activity(const char* text) { WriteNodeActivity(Text(text)); }
void dz_write_log(const char* text) { WriteLog(Text(text)); }
void dz_door_log(const char* text) { DoorLog(Text(text)); }

void dz_emit_text(const char* text) { EmitText(Text(text)); }

// The whole text takes the Inert path, the one dz_emit_format uses for converted arguments, and no
// percent sign is interpreted.
void dz_emit_literal(const char* text) {
  FormatSink sink;
  sink.Inert(Text(text));
  sink.Flush();
}

void dz_emit_format(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  FormatSink sink;
  const char* p = format;
  // Marks the start of the format text not yet sent. "Hi %s!" goes out as Text("Hi "), Inert of
  // the argument, then Text("!") after the loop.
  const char* plain = p;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p > plain) sink.Text(std::string_view(plain, static_cast<std::size_t>(p - plain)));
    ++p;
    if (*p == '%') {
      sink.Text("%");
      ++p;
    } else {
      // Conversion moves p behind the directive. Its result goes through Inert, apart from the
      // format's own words, which go through Text.
      sink.Inert(Conversion(p, args));
    }
    plain = p;
  }
  if (p > plain) sink.Text(std::string_view(plain, static_cast<std::size_t>(p - plain)));
  va_end(args);
  sink.Flush();
}

void dz_write_colour(int background, int foreground, const char* text) {
  WriteColour(background, foreground, 0, Text(text));
}
void dz_set_colour(int background, int foreground) { SetColour(background, foreground, 0); }
void dz_clear_screen(void) { ClearScreen(); }
void dz_goto(int row, int column) { GotoRowCol(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column)); }

int32_t dz_get_key(void) { return GetKey(); }
void dz_delay_any_key(int32_t hundredths) { DelayAnyKey(hundredths); }
void dz_delay_fixed(int32_t hundredths) { DelayFixed(hundredths); }

// C has no default member values, so a door starts from this struct and changes what it needs.
// FieldFrom hands the -1 colours on unchanged.
dz_field dz_field_of_width(int width) {
  dz_field f;
  f.width = width;
  f.foreground = -1;
  f.background = -1;
  f.allowed = nullptr;
  f.fill = ' ';
  f.mask = 0;
  return f;
}

int dz_input_line(const dz_field* field, char* out, size_t size) {
  const InputResult got = InputLine(FieldFrom(field));
  // A cancelled input stores an empty text. The return value is what tells it from an empty line
  // that was entered.
  CopyOut(got.cancelled ? ShortString() : got.text, out, size);
  return got.cancelled ? 0 : 1;
}

int dz_edit_field(const dz_field* field, char* text, size_t size) {
  // The buffer holds the initial value and later receives the result. strnlen stops at size, so a
  // buffer without a NUL is not read past its end.
  const ShortString value(text ? std::string_view(text, strnlen(text, size)) : std::string_view());
  const InputResult got = EditField(value.view(), FieldFrom(field));
  // Unlike dz_input_line, this copies the returned text even when the edit was cancelled.
  CopyOut(got.text, text, size);
  return got.cancelled ? 0 : 1;
}

int dz_ask_choice(const char* keys, int on_enter) {
  // Going through unsigned char keeps keys above 127 positive: byte 0x82 is returned as 130, not
  // -126, where char is signed.
  return static_cast<unsigned char>(AskChoice(Text(keys), static_cast<char>(on_enter)));
}

int dz_show_menu(const char* name, const char* keys) {
  return static_cast<unsigned char>(ShowMenu(Text(name), Text(keys)));
}

int dz_show_screen(const char* name, int paged) {
  // The results are mapped by name, so the C constants need not have the same values as the C++
  // enum.
  switch (ShowScreen(Text(name), paged ? Paging::kMore : Paging::kNone)) {
    case ScreenResult::kShown:
      return DZ_SCREEN_SHOWN;
    case ScreenResult::kNotFound:
      return DZ_SCREEN_NOT_FOUND;
    case ScreenResult::kStopped:
      return DZ_SCREEN_STOPPED;
  }
  return DZ_SCREEN_NOT_FOUND;
}

int dz_show_text_file(const char* name, const char* directory) {
  return ShowTextFile(Text(name), Text(directory)) ? 1 : 0;
}

dz_box_style dz_default_box_style(void) {
  const BoxStyle s;
  return dz_box_style{s.foreground, s.background, s.titleForeground, s.doubleLine ? 1 : 0};
}

void dz_draw_box(int row, int column, int height, int width, const char* title, const dz_box_style* style) {
  DrawBox(row, column, height, width, Text(title), StyleFrom(style));
}

dz_window* dz_open_window(int row, int column, int height, int width, const char* title, const dz_box_style* style) {
  // The nothrow form turns a failed allocation into a null handle, as a C caller could not catch
  // bad_alloc. The caller owns the window until dz_close_window, which deletes it.
  return reinterpret_cast<dz_window*>(new (std::nothrow)
                                          Window(row, column, height, width, Text(title), StyleFrom(style)));
}

void dz_close_window(dz_window* window) {
  if (!window) return;
  WindowOf(window)->Close();
  delete WindowOf(window);
}

void dz_window_goto(const dz_window* window, int row, int column) {
  if (window) WindowOf(window)->Goto(row, column);
}

void dz_window_clear(const dz_window* window) {
  if (window) WindowOf(window)->Clear();
}

dz_lock* dz_lock_acquire(const char* lock_file, int32_t hundredths, int* error) {
  // The unique_ptr owns the lock until Acquire returns 0, so a failed attempt frees it on return.
  // Only then does release hand it to the caller, who gives it back through dz_lock_release.
  std::unique_ptr<FileLock> lock(new (std::nothrow) FileLock);
  int e = 8;  // not enough memory
  if (lock) e = lock->Acquire(Text(lock_file), hundredths);
  // Written on success too, where it is 0.
  if (error) *error = e;
  return e == 0 ? reinterpret_cast<dz_lock*>(lock.release()) : nullptr;
}

// Deleting null does nothing, so the handle of a failed acquire may be passed here.
void dz_lock_release(dz_lock* lock) { delete LockOf(lock); }

// The content is size raw bytes, so zero bytes inside it do not end it.
int dz_replace_file(const char* path, const void* bytes, size_t size) {
  return ReplaceFile(Text(path), std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), size));
}

}  // extern "C"
