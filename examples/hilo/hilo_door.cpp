// High-Low, a small game with a high-score table: the door thinks of a
// number from 1 to 100, the caller guesses, the door says higher or lower.
// Fewer guesses score more; the ten best of every node stand in one table.
//
//   hilo_door [/H=<score file>] /D=<drop file or its directory>
//
// The menu is the screen HILO (HILO.ANS for ANSI callers, HILO.ASC for the
// others) beside the program or in the current directory; without one the
// door draws its own. The instructions are HILOHELP.ASC, shown a screenful
// at a time. The score file (default HISCORE.TXT in the host's
// system directory RA, else here) holds "score name" lines, best first.
#include <dudazir/dudazir.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace dudazir;

namespace {

constexpr std::size_t kTableSize = 10;
constexpr std::int32_t kLockWait = 1000;  // hundredths

struct Score {
  int points = 0;
  std::string name;
};

std::string ScoreFile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 3 && (arg.compare(0, 3, "/H=") == 0 || arg.compare(0, 3, "/h=") == 0)) return arg.substr(3);
  }
  const char* ra = std::getenv("RA");
  return ra && *ra ? std::string(ra) + "/HISCORE.TXT" : std::string("HISCORE.TXT");
}

std::vector<Score> ReadScores(const std::string& file) {
  std::string text;
  ReadWholeFile(file, text);  // no table yet: an empty one
  std::vector<Score> scores;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    Score s;
    if (fields >> s.points && std::getline(fields >> std::ws, s.name) && !s.name.empty()) scores.push_back(s);
  }
  return scores;
}

// Puts a score into the table under its lock; its place (1-10), or 0 when
// it did not make the table (or the table was busy).
int EnterScore(const std::string& file, const Score& score) {
  FileLock lock;
  if (lock.Acquire(file + ".LCK", kLockWait) != 0) return 0;
  std::vector<Score> scores = ReadScores(file);  // read again: another node may have added one
  const auto at = std::find_if(scores.begin(), scores.end(), [&](const Score& s) { return s.points < score.points; });
  const int place = static_cast<int>(at - scores.begin()) + 1;
  if (place > static_cast<int>(kTableSize)) return 0;
  scores.insert(at, score);
  if (scores.size() > kTableSize) scores.resize(kTableSize);
  std::string text;
  for (const Score& s : scores) text += std::to_string(s.points) + " " + s.name + "\r\n";
  return ReplaceFile(file, text) == 0 ? place : 0;
}

// The table in a window over whatever is on the screen, until a key; a
// caller whose terminal shows no ANSI gets it as plain lines.
void ShowTable(const std::string& file) {
  const std::vector<Score> scores = ReadScores(file);
  if (!CallerHasAnsi()) {
    EmitText("\r\nHigh scores\r\n\r\n");
    for (std::size_t i = 0; i < scores.size(); ++i)
      EmitFormat("{:>2}. {:<26.26} {:>5}\r\n", i + 1, scores[i].name, scores[i].points);
    EmitText("\r\nPress any key");
    GetKey();
    return;
  }
  Window table(5, 20, static_cast<int>(kTableSize) + 4, 42, "High scores", BoxStyle(PcColour::kWhite, PcColour::kBlue));
  for (std::size_t i = 0; i < kTableSize; ++i) {
    table.Goto(static_cast<int>(i) + 1, 2);
    if (i < scores.size())
      EmitFormat("{:>2}. {:<26.26} {:>5}", i + 1, scores[i].name, scores[i].points);
    else
      EmitFormat("{:>2}. {:.<26} {:>5}", i + 1, "", "-");
  }
  table.Goto(static_cast<int>(kTableSize) + 2, 2);
  EmitText("@X1EPress any key");
  GetKey();
}  // the window closes: the menu is back as it was

// One game: the caller's guesses until he has it (or gives up with Esc).
void Play(const std::string& file, std::mt19937& random) {
  const int secret = std::uniform_int_distribution<int>(1, 100)(random);
  ClearScreen();
  EmitText("@X0FI am thinking of a number from 1 to 100.@X07\r\n\r\n");
  for (int guesses = 1;; ++guesses) {
    EmitFormat("Guess {}: ", guesses);
    InputField field(3);
    field.allowed = "0123456789";
    field.foreground = PcColour::kYellow;
    field.background = PcColour::kBlue;
    const InputResult typed = InputLine(field);
    EmitText("\r\n");
    if (typed.cancelled) return;
    const int guess = std::atoi(typed.text.str().c_str());
    if (guess != secret) {
      EmitText(guess < secret ? "  @X0BHigher!@X07\r\n" : "  @X0DLower!@X07\r\n");
      continue;
    }
    const int points = std::max(10, 110 - 10 * guesses);
    EmitFormat("\r\n@X0AYou got it in {} guesses: {} points!@X07\r\n", guesses, points);
    // The name for the table: the caller's handle, which he may change.
    ShortString name = CallerRecord().Str(ExitInfo::handle);
    if (name.empty()) name = CallerRecord().Str(ExitInfo::user_name);
    EmitText("Your name for the table: ");
    const InputResult entered = EditField(name.view(), InputField(26));
    EmitText("\r\n");
    if (!entered.cancelled && !entered.text.empty()) name = entered.text;
    const int place = EnterScore(file, {points, name.str()});
    DoorLog("hilo: " + name.str() + " scored " + std::to_string(points) + " in " + std::to_string(guesses) +
            " guesses" + (place ? ", place " + std::to_string(place) : ""));
    if (place) ShowTable(file);
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  StartDoor(argc, argv);
  SetDoorVersion("1.0");
  ParseCommandLine();
  ReadHostFiles();
  WriteNodeActivity("Playing High-Low");
  const std::string file = ScoreFile(argc, argv);
  std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));

  for (;;) {
    ClearScreen();
    char key = ShowMenu("HILO", "PIHQ");
    if (key == 0) {  // no menu screen: a menu of the door's own
      EmitText("@X1F  High-Low  @X07\r\n\r\n  @X0EP@X07)lay  @X0EI@X07)nstructions  @X0EH@X07)igh scores  ");
      EmitText("@X0EQ@X07)uit\r\n\r\nYour choice: ");
      key = AskChoice("PIHQ");
    }
    if (key == 'P') {
      Play(file, random);
    } else if (key == 'I') {  // a screenful at a time; the same file for every caller
      ClearScreen();
      if (ShowScreen("HILOHELP", Paging::kMore) != ScreenResult::kNotFound) {
        EmitText("\r\nPress any key");
        GetKey();
      }
    } else if (key == 'H') {
      ShowTable(file);
    } else {
      break;
    }
  }
  ClearScreen();
  EmitText("Thanks for playing High-Low on @BOARDNAME@!\r\n");
  CloseSession();
  EndProgram(0);
}
