#include "platform/launcher.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/dos_path.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// The longest command tail a child was ever given.
constexpr std::size_t kMaxTail = 127;

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsRegularFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A DOS path as the host names it; the text as written when it cannot be mapped.
std::string HostPath(std::string_view dos) {
  const ResolvedPath r = ResolveDosPath(dos);
  return r.error ? std::string(dos) : r.host;
}

std::string Interpreter() {
  if (const std::string comspec = EnvValue("COMSPEC"); !comspec.empty()) return HostPath(comspec);
  if (std::string shell = EnvValue("SHELL"); !shell.empty()) return shell;
  return "/bin/sh";
}

// The first word of an interpreter command, pointed at the sysop's file when it
// names one ("C:\RA\ZUP.BAT", "ZDOWN.BAT" in the current directory). Bare words
// ("sz", "echo") are left to the interpreter's own search.
std::string MapScriptWord(std::string_view word) {
  if (word.find_first_of("\\/:.") == std::string_view::npos) return std::string(word);
  const ResolvedPath r = ResolveDosPath(word);
  if (r.error || !IsRegularFile(r.host)) return std::string(word);
  // A name with no directory in it would be looked for along the PATH by the
  // interpreter: "./fdsF.py" and "ZDOWN.BAT" name the files here.
  const std::string host = r.host.find('/') == std::string::npos ? "./" + r.host : r.host;
  std::string quoted = QuoteForCommand(host).str();
  const ShortString upper = UpperCase(word);
  // A batch file copied from elsewhere is seldom marked executable.
  if (::access(r.host.c_str(), X_OK) != 0 && upper.view().ends_with(".BAT")) return "/bin/sh " + quoted;
  return quoted;
}

}  // namespace

ShortString NthWord(std::string_view text, int n) {
  ShortString s(text);
  s += ' ';
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < s.size() && s[at] == ' ') ++at;
  };
  skipBlanks();
  for (int i = 1; i < n; ++i) {
    const std::size_t blank = s.Find(' ', at);
    at = blank == ShortString::npos ? s.size() : blank + 1;
    skipBlanks();
  }
  const std::size_t end = s.Find(' ', at);
  return s.Substr(at, end == ShortString::npos ? ShortString::npos : end - at);
}

ShortString QuoteForCommand(std::string_view value) {
  bool plain = true;
  for (const char c : value) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) plain = false;
  }
  if (plain) return ShortString(value);
  ShortString out("'");
  for (const char c : value) {
    if (c == '\'')
      out += "'\"'\"'";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::vector<std::string> SplitArguments(std::string_view tail) {
  std::vector<std::string> args;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (const char c : tail) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inWord) args.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) args.push_back(std::move(word));
  return args;
}

ChildCommand ResolveCommand(std::string_view command) {
  ChildCommand child;
  if (command.empty()) {
    child.program = Interpreter();
    return child;
  }
  const ShortString first = NthWord(command, 1);
  std::size_t lead = 0;
  while (lead < command.size() && command[lead] == ' ') ++lead;
  const std::size_t restAt = std::min(command.size(), lead + first.size() + 1);
  const std::string_view rest = command.substr(restAt);

  const ShortString upper = UpperCase(first);
  if (upper.Contains(".EXE") || upper.Contains(".COM")) {
    // Started as written, relative to the current directory: never searched for.
    child.program = HostPath(first);
    child.args = SplitArguments(rest.substr(0, kMaxTail));
    return child;
  }

  // The interpreter's text is what its "/C" tail was, cut where that was cut.
  ShortString tail("/C ");
  tail += first;
  tail += ' ';
  tail += rest;
  tail.Truncate(kMaxTail);
  const std::string_view text = tail.view().substr(3);
  const std::string_view word = text.substr(0, std::min(first.size(), text.size()));
  child.program = Interpreter();
  child.args = {"-c", MapScriptWord(word) + std::string(text.substr(word.size()))};
  return child;
}

std::uint16_t RunCommand(std::string_view command, int lineFd) { return RunCommand(command, lineFd, nullptr); }

std::uint16_t RunCommand(std::string_view command, int lineFd, ChildRelay* console) {
  if (console) return Plat().children->RunRelayed(ResolveCommand(command), lineFd, *console);
  return Plat().children->Run(ResolveCommand(command), lineFd);
}

}  // namespace dudazir
