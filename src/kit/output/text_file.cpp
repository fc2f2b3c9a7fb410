#include "kit/output/text_file.h"

#include <optional>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/text_reader.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "platform/dos_path.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

constexpr std::size_t kChunk = 170;
constexpr int kTextAttempts = 5000;
// Screen files are shown whole, and a collection of ANSI screens runs to
// megabytes; past this a file is taken for one that never ends.
constexpr long kScreenFileLimit = 64L << 20;

// A path joined from a directory and a name; false when it would not fit in
// a text, since a cut path could name some other file.
bool Join(std::string_view directory, std::string_view name, bool addBackslash, ShortString& path) {
  path = addBackslash ? AddBackslash(directory) : ShortString(directory);
  if (path.size() + name.size() > ShortString::kMax) return false;
  path += name;
  return true;
}

}  // namespace

bool OpenTextRetry(std::string_view path, FileHandle& file) {
  int error = 0;
  file = OpenRetrying(path, OpenMode::kRead, kTextAttempts, RetryPause::kPause, error);
  return file.IsOpen();
}

void ShowTextFile(std::string_view name, std::string_view directory) {
  // Each candidate that exists replaces the one before it: the last one wins.
  // The candidates often name one file several times: it is looked up once.
  std::optional<DosPathLookups> lookups(std::in_place);
  ShortString chosen, candidate;
  bool found = false;
  auto consider = [&](std::string_view dir, bool addBackslash) {
    if (Join(dir, name, addBackslash, candidate) && Plat().files->Exists(candidate.view())) {
      chosen = candidate;
      found = true;
    }
  };
  if (Host.HostFilesLoaded) consider(Host.Config.Str(ConfigRa::text_path).view(), true);
  // ProgramDir ends in a backslash when it is known; empty, it names no place.
  if (!Program.Dir.empty()) consider(Program.Dir.view(), true);
  consider("", false);
  consider(directory, true);
  if (!found) return;

  FileHandle file;
  const bool opened = OpenTextRetry(chosen.view(), file);
  lookups.reset();
  if (!opened) return;
  TextReader reader(std::move(file), TextReader::OnError::kRuntimeError, kScreenFileLimit);
  while (!reader.AtEnd()) {
    while (!reader.AtLineEnd()) {
      ShortString chunk;
      reader.TakeLine(chunk, kChunk);
      // The chunk may end inside a colour code: complete it from the line.
      for (std::size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
        if (chunk[chunk.size() - back] == '@') {
          reader.TakeLine(chunk, 4 - back);
          break;
        }
      }
      EmitText(chunk.view());
    }
    if (reader.AtEnd()) break;
    // The line end goes as it stands: a lone CR (an animation drawing over
    // its line) stays a lone CR.
    reader.Skip();
    if (reader.Peek() == '\n') {
      reader.Skip();
      EmitText("\r\n");
    } else {
      EmitText("\r");
    }
  }
  reader.Close();  // a failed close changes nothing that was shown
}

}  // namespace dudazir
