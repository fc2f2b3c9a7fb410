#include "kit/drivers/text_reader.h"
#include "kit/input/time_keeping.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/output/text_file.h"
#include "kit/screen/cell_model.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/string_helpers.h"
#include "viewer/viewer.h"

namespace moxnews {

namespace {

constexpr std::string_view kNewsFileName = "moxnews.txt";
constexpr std::string_view kHeaderScreenName = "moxnews.ans";

// A file of the news directory, joined with the directory's own separator
// ("C:\\NEWS\\moxnews.txt", "/srv/news/moxnews.txt": either opens, and the
// name is what the sysop and the caller are shown). No directory is the root.
ShortString NewsFile(std::string_view name) {
  const std::string_view dir = Viewer.NewsDir.view();
  ShortString path = dir.empty() ? ShortString(1, '/') : EndWithSeparator(dir);
  path += name;
  return path;
}

// The directory after the last "/T=" parameter (in any case), as typed.
ShortString NewsDirFromParams() {
  ShortString dir;
  for (const ShortString& param : Program.Params)
    if (UpperCase(param.view()).StartsWith("/T=")) dir = ReplaceAll(param.view(), "/T=", "");
  return dir;
}

void ShowHeaderScreen() { ShowTextFile(NewsFile(kHeaderScreenName).view(), ""); }

}  // namespace

void ShowNews() {
  Viewer.NewsDir = NewsDirFromParams();
  // Only the sysop sees where the bulletin is looked for.
  LocalScreen.WriteText(Viewer.NewsDir.view());
  LocalScreen.WriteText("\r\n");

  const ShortString newsFile = NewsFile(kNewsFileName);
  int error = 0;
  FileHandle handle = Plat().files->Open(newsFile.view(), OpenMode::kRead, error);
  if (!handle.IsOpen()) {
    ClearScreen();
    WriteColour(0, 15, 0, (newsFile + " not found!").view());
    DelayAnyKey(500);
    KitExit(1);
  }
  TextReader news(std::move(handle));
  Viewer.TopRow = news.ReadLine();
  Viewer.CentreColumn = news.ReadLine();
  Viewer.StepDelay = news.ReadLine();
  ShowHeaderScreen();

  Viewer.LineCounter = 0;
  while (!news.AtEnd()) {
    Viewer.CurrentLine = news.ReadLine();
    ApplyLineStyles();
    ShowNewsLine(Viewer.CurrentLine, StrToNum(Viewer.StepDelay.view()));
    ++Viewer.LineCounter;
    if (Viewer.CurrentLine.front() != '~' && !news.AtEnd()) continue;
    Viewer.LineCounter = 0;
    GotoRowCol(24, 1);
    PagePrompt();
    if (news.AtEnd()) break;
    ShowHeaderScreen();
  }
  if (const int error = news.Close()) RuntimeError(error);

  ClearScreen();
  WriteLineColour(0, 14, 0, kClosingTitle);
  WriteLineColour(0, 3, 0, kClosingCredit);
  DelayAnyKey(100);
}

void ViewerMain() {
  KitInit();
  SetDoorVersion(kViewerVersion);
  ParseCommandLine();
  ReadHostFiles();
  WriteNodeActivity(kNodeActivityText);
  ShowNews();
  CloseSession();
  // The normal end leaves the node activity line and the status line as they are.
  EndProgram(0);
}

}  // namespace moxnews
