// A door that shows the sysop console and nothing else: an ANSI screen
// (screen.ans in the current directory) through the local renderer, the
// status line for a caller named on the command line, and the function keys
// F1-F10 choosing the page. After each presentation it writes the local
// screen model to model.bin (2000 cells of character and attribute, then the
// cursor row and column) so that a test can compare the terminal with it.
// "q" ends it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/console/status_line.h"
#include "kit/drivers/local_screen.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "platform/real_platform.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

int dumps = 0;

void Show() {
  PresentNow();
  std::string bytes;
  for (const Cell& c : LocalScreen.Cells()) {
    bytes += static_cast<char>(c.ch);
    bytes += static_cast<char>(c.attr);
  }
  bytes += static_cast<char>(LocalScreen.CursorRow());
  bytes += static_cast<char>(LocalScreen.CursorCol());
  {
    std::ofstream out("model.tmp", std::ios::binary);
    out << bytes;
  }
  std::rename("model.tmp", "model.bin");
  std::ofstream("dumps.txt") << ++dumps;
}

}  // namespace

int main(int argc, char** argv) {
  InstallRealPlatform();
  KitInit();
  TestState().session.LocalMode = true;
  TestState().host.HostFilesLoaded = true;
  TestState().host.Record.SetStr(ExitInfo::user_name, argc > 1 ? argv[1] : "Sysop");
  TestState().host.Record.SetStr(ExitInfo::location, argc > 2 ? argv[2] : "Here");
  TestState().host.Record.SetU16(ExitInfo::baud, 38400);
  TestState().host.Record.SetU16(ExitInfo::security, 100);
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
  TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 300);
  TestState().host.Config.SetU8(ConfigRa::status_fg, 15);
  TestState().host.Config.SetU8(ConfigRa::status_bg, 1);
  SetLocalWindow(1, 1, 80, 24);
  std::ifstream in("screen.ans", std::ios::binary);
  const std::string screen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at < screen.size(); at += 200) RenderLocal(std::string_view(screen).substr(at, 200));
  DrawStatusLine(1);
  Show();
  Terminal& term = *Plat().terminal;
  for (;;) {
    const int key = term.ReadKey();
    if (key < 0) {
      Plat().clock->Wait(20, WaitSet{-1, term.InputFd()});
      continue;
    }
    if (key == 'q') break;
    if (key >= 315 && key <= 324) {
      DrawStatusLine(key - 314);
      Show();
    }
  }
  Plat().ender->End(0);
}
