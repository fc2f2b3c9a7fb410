#include "kit/session/command_codes.h"

#include <algorithm>
#include <string>

#include "kit/input/time_keeping.h"
#include "kit/macros/macros.h"
#include "kit/state/kit_state.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

// Values that come from the caller or the host's area files stand in the text
// as a marker (a NUL and a tag byte) until every code is expanded: what they
// hold is then never taken for a code itself, and they are made safe for what
// the text is used for as they go in. A NUL can reach neither a program nor a
// file name, so the command's own NULs are dropped first.
constexpr char kMarker = '\0';
enum Tag : char { kFirstName = 1, kLastName = 2, kAreaPath = 3 };

ShortString Marker(Tag tag) {
  ShortString m;
  m += kMarker;
  m += static_cast<char>(tag);
  return m;
}

// A value in a file name may not name a drive or a directory.
bool KeptInFileName(char c) { return c != '\\' && c != '/' && c != ':'; }

ShortString ValueOf(Tag tag) {
  switch (tag) {
    case kFirstName:
      return Host.FirstName;
    case kLastName:
      return Host.LastName;
    case kAreaPath:
      return Host.FileAreaPath;
  }
  return {};
}

ShortString Insert(std::string_view text, TranslateFor purpose) {
  ShortString out;
  bool inserted[ShortString::kMax] = {};  // which bytes of out came from a value
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kMarker) {
      out += text[i];
      continue;
    }
    // A marker cut in half by the 255-character limit inserts nothing.
    if (i + 1 >= text.size()) break;
    ShortString value = ValueOf(static_cast<Tag>(text[++i]));
    if (value.Contains(kMarker)) value = ReplaceAll(value.view(), std::string_view("\0", 1), "");
    if (purpose == TranslateFor::kCommand) {
      out += QuoteForCommand(value);
      continue;
    }
    for (const char c : value)
      if (KeptInFileName(c) && out.Append(c)) inserted[out.size() - 1] = true;
  }
  if (purpose == TranslateFor::kFileName) {
    // No ".." that a value took part in: with the separators gone it could
    // still meet a dot of its neighbour or of the name around it.
    for (std::size_t i = 0; i + 1 < out.size();) {
      if (out[i] == '.' && out[i + 1] == '.' && (inserted[i] || inserted[i + 1])) {
        const std::size_t drop = inserted[i + 1] ? i + 1 : i;
        out.Erase(drop, 1);
        std::copy(inserted + drop + 1, inserted + ShortString::kMax, inserted + drop);
        i = i > 0 ? i - 1 : 0;
        continue;
      }
      ++i;
    }
  }
  return out;
}

}  // namespace

ShortString TranslateCommand(std::string_view command, TranslateFor purpose) {
  ShortString s(command);
  if (s.Contains(kMarker)) s = ReplaceAll(s.view(), std::string_view("\0", 1), "");
  if (!s.Contains('*')) return s;

  if (Host.HostFilesLoaded) {
    s = ReplaceAll(s.view(), "*F", Marker(kFirstName).view());
    s = ReplaceAll(s.view(), "*L", Marker(kLastName).view());
    s = ReplaceAll(s.view(), "*R", NumToStr(Host.Record.S16(ExitInfo::user_record)).view());
    s = ReplaceAll(s.view(), "*T", NumToStr(MinutesLeft()).view());
    s = ReplaceAll(s.view(), "*0", Marker(kAreaPath).view());
  }
  if (s.Contains('*')) {
    const std::string comspec = Plat().env->Get("COMSPEC").value_or("");
    s = ReplaceAll(s.view(), "*B", NumToStr(Session.SessionSpeed).view());
    s = ReplaceAll(s.view(), "*C", comspec);
    s = ReplaceAll(s.view(), "*N", NumToStr(Session.NodeNumber).view());
    s = ReplaceAll(s.view(), "*P", NumToStr(Session.ComPort).view());
    for (const char* code : {"*A", "*D", "*G", "*H", "*M", "*O", "*S", "*U", "*!", "*#", "*1"})
      s = ReplaceAll(s.view(), code, "");
  }
  return Insert(s.view(), purpose);
}

}  // namespace dudazir
