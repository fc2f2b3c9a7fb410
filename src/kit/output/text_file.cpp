#include "kit/output/text_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/program_end.h"
#include "kit/drivers/text_reader.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "platform/dos_path.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

constexpr std::size_t kChunk = 170;
// A colour code is "@X" and two digits: a chunk ending in its first
// characters takes up to three more.
constexpr std::size_t kCodeRest = 3;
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

// Where a missing screen is put in the host's log (the session's log writer,
// which lies above this folder); installed at start.
void (*ScreenMissingLog)(std::string_view text) = nullptr;

bool AtLineEnd(TextReader& reader) {
  const int c = reader.Peek();
  return c < 0 || c == '\r' || c == '\n';
}

// How much of `line` (the rest of a line, or enough of it) one chunk takes:
// kChunk characters, and the rest of a colour code that starts among its
// last three, as far as the line goes.
std::size_t ChunkSize(std::string_view line) {
  std::size_t size = std::min(kChunk, line.size());
  for (std::size_t back = 1; back <= kCodeRest && back <= size; ++back) {
    if (line[size - back] == '@') {
      size = std::min(size + kCodeRest + 1 - back, line.size());
      break;
    }
  }
  return size;
}

}  // namespace

bool OpenTextRetry(std::string_view path, FileHandle& file) {
  int error = 0;
  file = OpenRetrying(path, OpenMode::kRead, kTextAttempts, RetryPause::kPause, error);
  return file.IsOpen();
}

bool FindTextFile(std::string_view name, const std::string_view* directory, ShortString& path) {
  // Each candidate that exists replaces the one before it: the last one wins.
  ShortString candidate;
  bool found = false;
  auto consider = [&](std::string_view dir, bool addBackslash) {
    if (Join(dir, name, addBackslash, candidate) && Plat().files->Exists(candidate.view())) {
      path = candidate;
      found = true;
    }
  };
  if (Host.HostFilesLoaded) consider(Host.Config.Str(ConfigRa::text_path).view(), true);
  // ProgramDir ends in a backslash when it is known; empty, it names no place.
  if (!Program.Dir.empty()) consider(Program.Dir.view(), true);
  consider("", false);
  if (directory) consider(*directory, true);
  return found;
}

SendEnd SendTextFile(FileHandle file, const std::function<bool(SentPiece)>& afterPiece) {
  TextReader reader(std::move(file), TextReader::OnError::kRuntimeError, kScreenFileLimit);
  // Between pieces only: nothing is asked once the last piece is out.
  auto goOn = [&](SentPiece piece) { return !afterPiece || reader.AtEnd() || afterPiece(piece); };
  SendEnd end = SendEnd::kWhole;
  while (!reader.AtEnd() && end == SendEnd::kWhole) {
    while (!AtLineEnd(reader)) {
      // A chunk the reader's buffer holds whole, with the bytes that may
      // complete a colour code at its end, is sent from there.
      bool whole = false;
      const std::string_view ahead = reader.LineAhead(kChunk + kCodeRest, whole, /*lfEndsLine=*/true);
      if (whole || ahead.size() == kChunk + kCodeRest) {
        const std::size_t size = ChunkSize(ahead);
        EmitText(ahead.substr(0, size));
        reader.Skip(size);
      } else {
        ShortString chunk;
        reader.TakeLine(chunk, kChunk, /*lfEndsLine=*/true);
        // The chunk may end inside a colour code: complete it from the line.
        for (std::size_t back = 1; back <= kCodeRest && back <= chunk.size(); ++back) {
          if (chunk[chunk.size() - back] == '@') {
            reader.TakeLine(chunk, kCodeRest + 1 - back, /*lfEndsLine=*/true);
            break;
          }
        }
        EmitText(chunk.view());
      }
      if (!goOn(SentPiece::kChunk)) {
        end = SendEnd::kStopped;
        break;
      }
    }
    if (end == SendEnd::kStopped || reader.AtEnd()) break;
    // A lone CR (an animation drawing over its line) stays a lone CR; a lone
    // LF (a file from a system that ends lines so) goes as CR LF, so that the
    // next line starts at the left instead of stepping down the screen.
    const bool carriageReturn = reader.Peek() == '\r';
    reader.Skip();
    if (carriageReturn && reader.Peek() != '\n') {
      EmitText("\r");
      if (!goOn(SentPiece::kCarriageReturn)) end = SendEnd::kStopped;
      continue;
    }
    if (carriageReturn) reader.Skip();
    EmitText("\r\n");
    if (!goOn(SentPiece::kNewRow)) end = SendEnd::kStopped;
  }
  reader.Close();  // a failed close changes nothing that was shown
  return end;
}

void ClearScreenMissing() { OwnOutput().LastMissingScreen.Clear(); }

void SetScreenMissingLog(void (*log)(std::string_view text)) { ScreenMissingLog = log; }

void TellScreenMissing(std::string_view name, std::string_view why) {
  ShortString told(name);
  told += why;
  if (Output.LastMissingScreen == told) return;
  OwnOutput().LastMissingScreen = told;
  TellSysop(told.view());
  if (ScreenMissingLog) ScreenMissingLog(told.view());
}

bool ShowTextFile(std::string_view name, std::string_view directory) {
  // The candidates often name one file several times: it is looked up once.
  std::optional<DosPathLookups> lookups(std::in_place);
  ShortString chosen;
  if (!FindTextFile(name, &directory, chosen)) {
    lookups.reset();
    TellScreenMissing(name, ": no such screen file");
    return false;
  }
  FileHandle file;
  const bool opened = OpenTextRetry(chosen.view(), file);
  lookups.reset();
  if (!opened) {
    TellScreenMissing(chosen.view(), ": the screen file cannot be opened");
    return false;
  }
  ClearScreenMissing();
  SendTextFile(std::move(file));
  return true;
}

}  // namespace dudazir
