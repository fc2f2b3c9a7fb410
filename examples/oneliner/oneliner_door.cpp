// A one-liner wall: the caller sees the last lines callers left, may add one,
// and goes back to the BBS. Every node shares one wall file; a node takes the
// wall's lock before it changes the file, so two callers adding a line at
// the same moment both keep theirs.
//
//   oneliner_door [/W=<wall file>] [/K=<lines kept>] /D=<drop file or dir>
//
// The wall file defaults to ONELINER.TXT in the host's system directory
// (RA), else in the current directory; its lock is the same name with
// ".LCK" added. Lines are plain text, "name: what they wrote", CR LF.
#include <dudazir/dudazir.h>

#include <cstdlib>
#include <string>
#include <vector>

// Every call and type of the kit is in namespace dudazir.
using namespace dudazir;

namespace {

constexpr int kLongestLine = 60;          // what a caller may type
constexpr std::int32_t kLockWait = 1000;  // hundredths: ten seconds for another node to finish

struct Settings {
  std::string wall;
  std::size_t kept = 10;
};

// The door's own switches; the kit ignores them, as it ignores every switch it does not know.
Settings ReadSettings(int argc, char** argv) {
  Settings s;
  const char* ra = std::getenv("RA");
  s.wall = ra && *ra ? std::string(ra) + "/ONELINER.TXT" : std::string("ONELINER.TXT");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string head = arg.substr(0, 3);
    if (head == "/W=" || head == "/w=") s.wall = arg.substr(3);
    if ((head == "/K=" || head == "/k=") && arg.size() > 3) {
      const long k = std::strtol(arg.c_str() + 3, nullptr, 10);
      if (k > 0 && k <= 100) s.kept = static_cast<std::size_t>(k);
    }
  }
  return s;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> ReadWall(const Settings& s) {
  std::string text;
  ReadWholeFile(s.wall, text);  // no wall yet: no lines
  return SplitLines(text);
}

void ShowWall(const Settings& s) {
  ClearScreen();
  WriteLineColour(PcColour::kBlue, PcColour::kYellow, 0, "  The One-Liner Wall of @BOARDNAME@  ");
  EmitText("\r\n");
  const std::vector<std::string> lines = ReadWall(s);
  if (lines.empty()) WriteLineColour(PcColour::kBlack, PcColour::kDarkGrey, 0, "Nobody has written here yet.");
  // What callers wrote is shown as it stands: no @-code or colour code in it acts.
  for (const std::string& line : lines) EmitFormat("@X0B{}\r\n", line);
  EmitText("\r\n");
}

// Adds a line to the wall under its lock: the file is read again once the
// lock is held, so a line another node added meanwhile is kept.
bool AddLine(const Settings& s, const std::string& line) {
  FileLock lock;
  if (lock.Acquire(s.wall + ".LCK", kLockWait) != 0) return false;
  std::vector<std::string> lines = ReadWall(s);
  lines.push_back(line);
  const std::size_t from = lines.size() > s.kept ? lines.size() - s.kept : 0;
  std::string text;
  for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\r\n";
  return ReplaceFile(s.wall, text) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  StartDoor(argc, argv);
  SetDoorVersion("1.0");
  ParseCommandLine();
  ReadHostFiles();
  const Settings settings = ReadSettings(argc, argv);
  WriteNodeActivity("At the one-liner wall");

  ShowWall(settings);
  WriteColour(PcColour::kBlack, PcColour::kWhite, 0, "Add a line to the wall (Y/N)? ");
  if (AskChoice("YN") == 'Y') {
    WriteColour(PcColour::kBlack, PcColour::kLightGreen, 0, "> ");
    InputField field(kLongestLine);  // Esc gives up
    field.foreground = PcColour::kWhite;
    field.background = PcColour::kBlue;
    const InputResult typed = InputLine(field);
    EmitText("\r\n");
    if (!typed.cancelled && !typed.text.empty()) {
      ShortString who = CallerRecord().Str(ExitInfo::handle);
      if (who.empty()) who = CallerRecord().Str(ExitInfo::user_name);
      if (AddLine(settings, std::string(who.view()) + ": " + typed.text.str())) {
        WriteLog("oneliner: " + std::string(who.view()) + " wrote on the wall");
        ShowWall(settings);
      } else {
        WriteLineColour(PcColour::kBlack, PcColour::kLightRed, 0, "The wall is busy; please try again later.");
      }
    }
  }
  WriteColour(PcColour::kBlack, PcColour::kLightGrey, 0, "Press any key to return to the board...");
  GetKey();
  EmitText("\r\n");
  CloseSession();
  EndProgram(0);
}
