// A voting booth: the questions of a poll file, one vote per caller on each,
// the results as bars. Every node shares one votes file; a node takes its
// lock before it adds a vote, and reads the file again once it has it.
//
//   vote_door [/Q=<poll file>] /D=<drop file or its directory>
//
// The poll file (default POLL.TXT in the host's system directory RA, else
// in the current directory): each question on a line of its own, its
// answers on the lines after it, each after an "=":
//
//   Which editor do you use?
//   =vi
//   =emacs
//
// The votes go to the poll file's name with ".VOT" added, a line a vote:
// the question's number, the answer's number, the caller's name.
#include <dudazir/dudazir.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace dudazir;

namespace {

constexpr std::int32_t kLockWait = 1000;  // hundredths: ten seconds for another node to finish
constexpr int kBarWidth = 30;

struct Question {
  std::string text;
  std::vector<std::string> answers;
};

struct Vote {
  int question = 0, answer = 0;
  std::string name;
};

std::string PollFile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 3 && (arg.compare(0, 3, "/Q=") == 0 || arg.compare(0, 3, "/q=") == 0)) return arg.substr(3);
  }
  const char* ra = std::getenv("RA");
  return ra && *ra ? std::string(ra) + "/POLL.TXT" : std::string("POLL.TXT");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<Question> ReadPoll(const std::string& file) {
  std::string text;
  ReadWholeFile(file, text);
  std::vector<Question> poll;
  for (const std::string& line : Lines(text)) {
    if (line[0] != '=')
      poll.push_back({line, {}});
    else if (!poll.empty() && poll.back().answers.size() < 9)
      poll.back().answers.push_back(line.substr(1));
  }
  std::erase_if(poll, [](const Question& q) { return q.answers.empty(); });
  if (poll.size() > 9) poll.resize(9);  // one key each
  return poll;
}

std::vector<Vote> ParseVotes(const std::string& text) {
  std::vector<Vote> votes;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    Vote v;
    if (in >> v.question >> v.answer && std::getline(in >> std::ws, v.name)) votes.push_back(v);
  }
  return votes;
}

std::vector<Vote> ReadVotes(const std::string& file) {
  std::string text;
  ReadWholeFile(file, text);  // no file yet: no votes
  return ParseVotes(text);
}

bool HasVoted(const std::vector<Vote>& votes, int question, const std::string& name) {
  return std::any_of(votes.begin(), votes.end(),
                     [&](const Vote& v) { return v.question == question && v.name == name; });
}

// Adds the caller's vote under the lock; false when the file could not take it.
bool CastVote(const std::string& file, int question, int answer, const std::string& name) {
  FileLock lock;
  if (lock.Acquire(file + ".LCK", kLockWait) != 0) return false;
  std::string text;
  ReadWholeFile(file, text);
  if (HasVoted(ParseVotes(text), question, name)) return true;  // another node of his was quicker
  text += std::to_string(question) + " " + std::to_string(answer) + " " + name + "\r\n";
  return ReplaceFile(file, text) == 0;
}

void ShowResults(const Question& q, int number, const std::vector<Vote>& votes) {
  std::vector<int> counts(q.answers.size(), 0);
  int total = 0;
  for (const Vote& v : votes)
    if (v.question == number && v.answer >= 1 && v.answer <= static_cast<int>(counts.size())) {
      ++counts[v.answer - 1];
      ++total;
    }
  EmitFormat("\r\n@X0F{}@X07  ({} votes)\r\n\r\n", q.text, total);
  for (std::size_t a = 0; a < q.answers.size(); ++a) {
    const int filled = total ? counts[a] * kBarWidth / total : 0;
    const int percent = total ? counts[a] * 100 / total : 0;
    const std::string bar(static_cast<std::size_t>(filled), '\xDB');  // a full block of code page 437
    EmitFormat("  {:<20.20} @X0A{:<30}@X07 {:>3} {:>3}%\r\n", q.answers[a], bar, counts[a], percent);
  }
}

// One question: the vote if the caller has none on it yet, then the results.
void AskQuestion(const std::string& votesFile, const Question& q, int number, const std::string& name) {
  ClearScreen();
  if (!HasVoted(ReadVotes(votesFile), number, name)) {
    EmitFormat("@X0F{}@X07\r\n\r\n", q.text);
    std::string keys;
    for (std::size_t a = 0; a < q.answers.size(); ++a) {
      keys += static_cast<char>('1' + a);
      EmitFormat("  @X0E{}@X07) {}\r\n", a + 1, q.answers[a]);
    }
    EmitFormat("\r\nYour vote (1-{}, Q to pass): ", q.answers.size());
    const char choice = AskChoice(keys + "Q");
    if (choice == 'Q' || choice == 0) return;
    const int answer = choice - '0';
    if (!CastVote(votesFile, number, answer, name)) {
      WriteLineColour(PcColour::kBlack, PcColour::kLightRed, 0, "The booth is busy; please try again later.");
      return;
    }
    DoorLog("vote: " + name + " voted on question " + std::to_string(number));
  }
  ShowResults(q, number, ReadVotes(votesFile));
}

}  // namespace

int main(int argc, char** argv) {
  StartDoor(argc, argv);
  SetDoorVersion("1.0");
  ParseCommandLine();
  ReadHostFiles();
  WriteNodeActivity("In the voting booth");
  const std::string pollFile = PollFile(argc, argv), votesFile = pollFile + ".VOT";
  const std::string name(CallerRecord().Str(ExitInfo::user_name).view());

  const std::vector<Question> poll = ReadPoll(pollFile);
  for (;;) {
    ClearScreen();
    if (ShowScreen("VOTE") == ScreenResult::kNotFound)  // the sysop's own title screen, if he made one
      EmitText("@X1F  The Voting Booth of @BOARDNAME@  @X07\r\n");
    EmitText("\r\n");
    if (poll.empty()) EmitText("@X08There is nothing to vote on today.@X07\r\n");
    const std::vector<Vote> votes = ReadVotes(votesFile);
    std::string keys = "Q";
    for (std::size_t i = 0; i < poll.size(); ++i) {
      const int number = static_cast<int>(i + 1);
      keys += static_cast<char>('0' + number);
      // The question is an argument, shown as it stands; the mark's colours are the door's own text.
      EmitFormat("  @X0E{}@X07) {}", number, poll[i].text);
      EmitText(HasVoted(votes, number, name) ? "  @X08(voted)@X07\r\n" : "\r\n");
    }
    EmitText("\r\nQuestion, or Q to leave: ");
    const char choice = AskChoice(keys);
    if (choice == 'Q' || choice == 0) break;
    AskQuestion(votesFile, poll[choice - '1'], choice - '0', name);
    WriteColour(PcColour::kBlack, PcColour::kLightGrey, 0, "\r\nPress any key...");
    GetKey();
  }
  EmitText("\r\n");
  CloseSession();
  EndProgram(0);
}
