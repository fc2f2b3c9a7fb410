/*
 * Finds the screen file that suits the caller's terminal, sends it, and reacts between the pieces
 * sent. ShowScreen and ShowMenu both open the file through OpenScreen first, and a file that is
 * missing or cannot be opened ends them there. The callback given to SendTextFile then steers the
 * sending: false stops it, which is how a "no" at the prompt or a menu key cuts a screen short.
 * Input.CarrierLost is looked at after each GetKey, before the key is used, so a lost caller ends
 * the loops.
 */
#include "kit/door/screens.h"

#include <optional>
#include <string>

#include <dudazir/key_codes.h>
#include "kit/door/prompts.h"
#include "kit/drivers/line_stack.h"
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/output/text_file.h"
#include "kit/state/kit_state.h"
#include "platform/dos_path.h"

namespace dudazir {

namespace {

constexpr std::string_view kMorePrompt = "More (Y/n/=)? ";
constexpr int kDefaultRows = 24;

// Only the part after the last separator counts: "C:\ART.V2\MENU" has no extension, though its
// directory has a dot.
bool HasExtension(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  const std::string_view leaf = last == std::string_view::npos ? name : name.substr(last + 1);
  return leaf.find('.') != std::string_view::npos;
}

// Asks "More" where the cursor stands and takes the prompt away again.
// True to go on; nonstop is set by "=".
bool AskMore(bool& nonstop) {
  // Read before the prompt is drawn, since WriteColour may change them; a negative value means no
  // known colour, and then none is put back.
  const std::int16_t fg = Output.CurrentFg, bg = Output.CurrentBg;
  const bool ansi = CallerHasAnsi();  // no colours for a caller without ANSI
  if (ansi)
    WriteColour(0, 15, 0, kMorePrompt);
  else
    EmitText(kMorePrompt);
  bool goOn = true;
  for (;;) {
    const std::int32_t key = GetKey();
    if (Input.CarrierLost) {
      goOn = false;
      break;
    }
    if (key == KeyCode::kEnter || key == ' ' || key == 'y' || key == 'Y') break;
    if (key == '=') {
      nonstop = true;
      break;
    }
    if (key == 'n' || key == 'N' || key == KeyCode::kEscape) {
      goOn = false;
      break;
    }
  }
  // Back to the row's start, 14 blanks over the 14 characters of the prompt, and back again, so
  // the next line of the screen starts in column 1.
  ShortString away("\r");
  away.Append(kMorePrompt.size(), ' ');
  away.Append('\r');
  EmitText(away.view());
  if (ansi && fg >= 0 && bg >= 0) SetColour(bg & 7, fg, 0);
  return goOn;
}

// Opens the screen for `name`; nullopt (the sysop told) when there is none.
std::optional<FileHandle> OpenScreen(std::string_view name, std::string_view directory) {
  std::optional<DosPathLookups> lookups(std::in_place);
  ShortString path;
  if (!FindScreen(name, directory, path)) {
    lookups.reset();
    TellScreenMissing(name, ": no such screen (.ANS or .ASC)");
    return std::nullopt;
  }
  FileHandle file;
  const bool opened = OpenTextRetry(path.view(), file);
  lookups.reset();
  if (!opened) {
    TellScreenMissing(path.view(), ": the screen file cannot be opened");
    return std::nullopt;
  }
  ClearScreenMissing();
  return file;
}

}  // namespace

bool CallerHasAnsi() {
  // Until the host files are loaded the attribute byte cannot be relied on, so ANSI is assumed.
  if (Session.DropKind == DropFileKind::kExitInfo)
    return !Host.HostFilesLoaded || (Host.Record.U8(ExitInfo::attribute) & ExitInfo::kAnsiAttribute) != 0;
  switch (Session.DropFileTerminal) {
    case CallerTerminal::kAscii:
    case CallerTerminal::kSevenBit:
      return false;
    default:
      return true;
  }
}

bool FindScreen(std::string_view name, std::string_view directory, ShortString& path) {
  const std::string_view* dir = directory.empty() ? nullptr : &directory;
  // A name with an extension is taken as it is, whatever the terminal; otherwise an ANSI caller
  // gets .ANS first and falls back to .ASC.
  if (HasExtension(name)) return FindTextFile(name, dir, path);
  const std::string base(name);
  if (CallerHasAnsi() && FindTextFile(base + ".ANS", dir, path)) return true;
  return FindTextFile(base + ".ASC", dir, path);
}

int PageLines() {
  const int rows = CallerRows() > 1 ? CallerRows() : kDefaultRows;
  return rows - 1;
}

ScreenResult ShowScreen(std::string_view name, Paging paging, std::string_view directory) {
  std::optional<FileHandle> file = OpenScreen(name, directory);
  if (!file) return ScreenResult::kNotFound;
  if (paging == Paging::kNone) {
    SendTextFile(std::move(*file));
    return ScreenResult::kShown;
  }
  int lines = 0;
  bool nonstop = false;
  const SendEnd end = SendTextFile(std::move(*file), [&](SentPiece piece) {
    // With 24 rows PageLines is 23, so the 23rd new row brings the prompt, on the row left for it.
    if (piece != SentPiece::kNewRow || nonstop || ++lines < PageLines()) return true;
    lines = 0;
    return AskMore(nonstop);
  });
  return end == SendEnd::kWhole ? ScreenResult::kShown : ScreenResult::kStopped;
}

char ShowMenu(std::string_view name, std::string_view keys, std::string_view directory) {
  std::optional<FileHandle> file = OpenScreen(name, directory);
  if (!file) return 0;
  char chosen = 0;
  bool gone = false;
  // Keys typed while the screen is sent are looked at between its pieces:
  // one of the menu's ends the sending, any other is passed over.
  SendTextFile(std::move(*file), [&](SentPiece) {
    while (RemoteKeyReady() || LocalKeyReady()) {
      const std::int32_t key = GetKey();
      // Once the carrier is lost the key is not matched, so chosen stays 0 and the wait below is
      // skipped.
      if (Input.CarrierLost) gone = true;
      if (gone || (chosen = ChoiceFor(key, keys)) != 0) return false;
    }
    return true;
  });
  while (!chosen && !gone) {
    const std::int32_t key = GetKey();
    if (Input.CarrierLost) return 0;
    chosen = ChoiceFor(key, keys);
  }
  return gone ? '\0' : chosen;
}

}  // namespace dudazir
