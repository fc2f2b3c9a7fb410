#include "kit/console/program_runner.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kit/console/console_server.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/fossil.h"
#include "kit/drivers/spawn.h"
#include "kit/input/input_state.h"
#include "kit/input/time_keeping.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/presenter.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/session_state.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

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

void RunProgram(std::string_view command) {
  const ShortString line(command);  // the caller's text may live in state the steps below change
  SetColour(0, 7, 0);
  if (Session.Hooks.BeforeRun) Session.Hooks.BeforeRun();
  WriteSessionRecord();
  const std::string directory = Plat().files->CurrentDir();

  // The child may use the whole screen; the status line comes back at the next refresh.
  SetLocalWindow(1, 1, 80, 25);
  LocalScreen.ClrScr();
  Session.ProgramWasRun = true;

  PresentNow();
  const ShortString translated = TranslateCommand(line.view(), TranslateFor::kCommand);
  if (ChildRelay* console = BeginConsoleProgram()) {
    // The hot key came from a console attached over the node's socket: the
    // child runs on a pseudo-terminal relayed to it, and the sysop's
    // terminal, if the node has one, keeps showing the door.
    SpawnSwapped(translated.view(), console);
    EndConsoleProgram();
  } else {
    Plat().terminal->Release();
    SpawnSwapped(translated.view());
    Plat().terminal->Reclaim();
  }
  InvalidatePresentation();

  const ShortString activity = Session.NodeActivityText;
  WriteNodeActivity(activity.view());
  Input.LastActivity = SecondsOfDay();
  if (const int error = Plat().files->ChangeDir(directory); error != 0) RuntimeError(error);
  ReadSessionRecord();
  Input.LastActivity = SecondsOfDay();
  OpenFossil();
  ClearScreen();
  Input.LastActivity = SecondsOfDay();
  SetLocalWindow(1, 1, 80, 24);
  Input.LastActivity = SecondsOfDay();
}

}  // namespace dudazir
