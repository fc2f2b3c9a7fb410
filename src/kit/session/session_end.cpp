#include "kit/session/session_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/console/console_server.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/line_stack.h"
#include "kit/input/input_state.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/presenter.h"
#include "kit/session/host_io.h"
#include "kit/session/host_state.h"
#include "kit/session/session_record.h"
#include "kit/session/session_state.h"
#include "kit/session/sysop_notice.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// Attempts at the node activity file while another node or the host holds it.
constexpr int kNodeFileAttempts = 600;

ShortString NodeActivityFile() {
  return AddBackslash(Session.NodeFilesDir.view()) + "USERDOES." + NumToStr(Session.NodeNumber);
}

// The node activity text as the node list shows it, with the moment it was given.
void KeepNodeActivity(std::string_view text) {
  Session.NodeActivityText = text;
  const DateTime t = Plat().clock->Now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  Session.NodeActivitySince = ShortString(buf);
}

}  // namespace

void WriteNodeActivity(std::string_view text) {
  if (Input.CarrierLost) return;
  if (!Session.NodeFilesDirKnown) {
    KeepNodeActivity(text);
    return;
  }
  const ShortString name = NodeActivityFile();
  int error = 0;
  const DosPathLookups lookups;  // the name is looked up once for both opens
  {
    // Waits until whoever holds the file lets go of it (or it is not there).
    FileHandle held = OpenRetrying(name.view(), OpenMode::kRead, kNodeFileAttempts, RetryPause::kNone, error);
  }
  FileHandle file = OpenRetrying(name.view(), OpenMode::kCreate, kNodeFileAttempts, RetryPause::kNone, error);
  if (file.IsOpen()) {
    std::string line(text.substr(0, ShortString::kMax));
    line += "\r\n";
    file.Write(line.data(), line.size(), error);
    file.Close(error);
  }
  KeepNodeActivity(text);
}

void CloseSession() {
  if (!Host.HostFilesLoaded) return;
  WriteSessionRecord();
  Host.Record.Clear();
  Host.Config.Clear();
  Host.HostFilesLoaded = false;
}

void KitExit(std::uint8_t code) {
  if (Session.Hooks.BeforeExit) Session.Hooks.BeforeExit();
  if (Session.NodeFilesDirKnown) DeleteFile(NodeActivityFile().view());
  CloseSession();
  LocalScreen.PutColourText(1, 25, 7, 0, ShortString(80, ' ').view());
  EndProgram(code);
}

void EndProgram(int code) {
  // The last of the output goes to the caller, bounded like every write of
  // an ending call.
  StackEnding(true);
  FlushLineOutput();
  PresentNow();
  // The consoles get the last screen and the end; the node's socket goes
  // with the program, whichever way it ends.
  StopConsoleServer();
  Plat().ender->End(code);
  std::abort();  // an Ender never returns
}

void RuntimeErrorFor(int code, std::string_view doing, std::string_view file) {
  std::string text = "Runtime error " + std::string(NumToStr(code).view()) + ": cannot ";
  text += doing;
  text += ' ';
  text += file;
  text += ", ";
  text += DosError::Text(code);
  const ShortString line(text);
  LocalScreen.WriteText(line.view());
  LocalScreen.WriteText("\r\n");
  TellSysop(line.view());
  LogForSysop(line.view());
  EndProgram(code);
}

void RuntimeError(int code) {
  const ShortString line = "Runtime error " + NumToStr(code);
  LocalScreen.WriteText(line.view());
  LocalScreen.WriteText("\r\n");
  TellSysop(line.view());
  EndProgram(code);
}

}  // namespace dudazir
