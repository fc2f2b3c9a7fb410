/*
 * Turns the sysop's local keys into actions such as running programs, editing the caller's
 * security level, changing the time left or ending the session. SysopKey is the way in: it reads a
 * key, joins the two bytes of an extended one into a single code and hands that to HotKey, which
 * picks the action. Actions that start a child go through RunProgram, which wipes the screen, so
 * they save it with PushScreen first and must reach the matching PopScreen on every path that
 * returns. The actions share the global Host, Session and LocalScreen.
 */
#include "kit/console/hot_keys.h"

#include <cstdlib>

#include <dudazir/key_codes.h>
#include "kit/console/program_runner.h"
#include "kit/console/screen_stack.h"
#include "kit/console/status_line.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/host_paths.h"
#include "kit/input/carrier.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/output/text_file.h"
#include "kit/screen/cell_model.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/random.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

constexpr char kShade = static_cast<char>(0xB1);
constexpr char kLightShade = static_cast<char>(0xB0);

ShortString Repeat(char c, std::size_t n) { return ShortString(n, c); }
ShortString Ch(int c) { return ShortString(1, static_cast<char>(c)); }

// One local key, waiting for it as the key routines do.
std::uint8_t WaitLocalKey() {
  // The delay comes before the test, so it runs once even when a key is already waiting.
  do DelayAnyKey(100);
  while (!LocalKeyReady());
  return ReadLocalKey();
}

// An empty entry leaves the key without effect. An entry starting with '#' names a text file
// instead of a command: every '#' is dropped and ".ANS" added, so "#NEWS" shows NEWS.ANS. Only the
// command branch saves the screen and writes to the log.
void AltFKey(int k) {
  const ShortString entry = Host.Config.Str(ConfigRa::AltFKey(k));
  if (entry.empty()) return;
  if (entry[0] == '#') {
    ShortString name = ReplaceAll(entry.view(), "#", "");
    name += ".ANS";
    ShowTextFile(name.view(), "");
    return;
  }
  PushScreen();
  WriteLog((ShortString("MOX-DOOR :  alt-f key pressed :") + entry).view());
  RunProgram(entry.view());
  PopScreen();
}

void ExternalChat() {
  PushScreen();
  WriteLog("MOX-DOOR :  is pressec alt-chat");
  RunProgram(Host.Config.Str(ConfigRa::alt_c_command).view());
  PopScreen();
}

// The shell is asked for with an empty command. RunProgram clears the local screen before the
// child starts, so the banner does not stay there.
void DosShell() {
  PushScreen();
  WriteLog("MOX-DOOR :  sysop is shelling to dos");
  ClearScreen();
  LocalScreen.LocalAttr = 0x0F;
  WriteLineColour(0, 12, 0, "SYSOP HAS SHELLED TO DOS !!!");
  WriteLineColour(0, 15, 0, "");
  RunProgram("");
  PopScreen();
}

void LineNoise() {
  // A generator of its own, so that the noise does not move the door's shared sequence.
  const DateTime now = Plat().clock->Now();
  // The seed is the time of day in hundredths of a second, so 01:00:00.00 gives 360000, mixed with
  // the day of the month so that the same time on another day gives other noise.
  KitRandom noise(static_cast<std::uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths) ^
                  static_cast<std::uint32_t>(now.day * 0x9E3779B9u));
  const std::uint32_t n = 1 + noise.Next(60);
  ShortString text;
  for (std::uint32_t i = 0; i < n; ++i) text += static_cast<char>(noise.Next(255));
  // Bell characters are taken out after the text is built, so fewer than n characters may be sent.
  text = ReplaceAll(text.view(), "\x07", "");
  EmitText(text.view());
}

// Everything that must be kept, the level of 0, the session record and the log lines, is done
// before HangUp, because nothing after that call runs. The screen is not saved, as there is no
// return to it.
[[noreturn]] void LockOut() {
  WriteLog("MOX-DOOR :  SYSOP LOCKED USER OUT");
  ClearScreen();
  WriteLineColour(0, 12, 0, "USER LOCK OUT !!!");
  WriteLineColour(0, 12, 1, "DON'T EVER COME BACK!!!!");
  WriteLineColour(0, 15, 0, "");
  SetCallerSecurity(0);
  WriteSessionRecord();
  WriteLog("MOX-DOOR :  FORCING HANGUP");
  HangUp(0, 0);
}

void ReceiveFile() {
  PushScreen();
  ClearScreen();
  LocalScreen.LocalAttr = 0x0F;
  // The batch file gets its arguments by position, port first and then speed, so the order here is
  // part of its interface.
  ShortString command = SystemFile("ZDOWN.BAT");
  command += ' ';
  command += NumToStr(Session.ComPort);
  command += ' ';
  command += NumToStr(Session.SessionSpeed);
  RunProgram(command.view());
  ClearScreen();
  DelayFixed(35);
  DelayAnyKey(100);
  PopScreen();
}

// A double-line border with a title set in it: corner, rule, the title
// between its tee marks, rule, corner.
ShortString TitledBorder(int left, std::size_t before, std::string_view title, std::size_t after, int right) {
  ShortString s = Ch(left);
  s += Repeat(static_cast<char>(0xCD), before);
  s += Ch(0xB5);
  s += title;
  s += Ch(0xC6);
  s += Repeat(static_cast<char>(0xCD), after);
  s += Ch(right);
  return s;
}

void DrawUploaderBox() {
  // The counts make both borders as wide as the rows between them: 1+41+1+24+1+1+1 is 70 here and
  // 1+2+1+17+1+47+1 is 70 below, which is the 68 columns of text plus two sides, columns 4 to 73.
  // A title of another length needs its counts changed too.
  const ShortString top = TitledBorder(0xC9, 41, " MOX-MENU Uploader v1.0 ", 1, 0xBB);
  const ShortString bottom = TitledBorder(0xC8, 2, " ENTER WHEN DONE ", 47, 0xBC);
  const ShortString blank(68, ' ');
  struct Row {
    int row;
    std::uint8_t attr;
    ShortString text;
  };
  const Row rows[] = {
      {5, 0x19, blank},
      {6, 0x1C, "  this will run the \"ZUP.BAT\" in the ra dir with the following      "},
      {7, 0x1C, "  Params 1,comport 2,baud 3,file 4,file enz enz                     "},
      {8, 0x1C, "  \"c:\\ra\\pro\\cexyz.exe /B%2 /P%1 /L57600 /SZ %3 %4 %6 %6 %7 %8 %9\"  "},
      {9, 0x19, blank},
      {10, 0x19, "                           Give The file(s)                         "},
      {11, 0x1F, Repeat(kShade, 68)},
      {12, 0x19, blank},
      {13, 0x1D, blank},
      {14, 0x19, blank},
  };
  LocalScreen.PutColourText(4, 4, 0x9, 0x1, top.view());
  for (const Row& r : rows) {
    // The attribute byte holds the background in its high half and the foreground in its low half:
    // 0x1C is colour 12 on colour 1.
    LocalScreen.PutColourText(5, r.row, r.attr & 15, r.attr >> 4, r.text.view());
    LocalScreen.PutColourText(4, r.row, 0x9, 0x1, Ch(0xBA).view());
    LocalScreen.PutColourText(73, r.row, 0x9, 0x1, Ch(0xBA).view());
  }
  LocalScreen.PutColourText(4, 15, 0x9, 0x1, bottom.view());
}

void SendFiles() {
  PushScreen();
  GotoRowCol(24, 1);
  WriteLineColour(0, 12, 0, "");
  WriteColour(0, 12, 0, "SYSOP IS TRYING TO SEND YOU A FILE");
  // The old screen shows dimmed behind the box.
  for (int row = 1; row <= 22; ++row)
    for (int col = 1; col <= 80; ++col) LocalScreen.CellAt(row, col).attr = 0x07;
  // The box must come after the dimming, which covers rows 1 to 22 and would otherwise grey the
  // box as well.
  DrawUploaderBox();
  LocalScreen.TextColor(15);
  LocalScreen.TextBackground(1);
  // Column 5, row 11 and length 68 match the shaded row of the box; moving that row means changing
  // this call too.
  const ShortString files = LineEdit(5, 11, 68, "", kShade);
  ClearScreen();
  LocalScreen.LocalAttr = 0x0F;
  ClearScreen();
  // An answer of one character counts as none, and the batch file is then not run.
  if (files.size() > 1) {
    ShortString command = SystemFile("ZUP.BAT");
    command += ' ';
    command += NumToStr(Session.ComPort);
    command += ' ';
    command += NumToStr(Session.SessionSpeed);
    command += ' ';
    command += files;
    RunProgram(command.view());
  }
  ClearScreen();
  DelayFixed(35);
  DelayAnyKey(100);
  PurgeLineInput();
  PurgeLineOutput();
  PopScreen();
}

void SecurityLevel() {
  SnapScreen();
  LocalScreen.TextColor(9);
  LocalScreen.TextBackground(1);
  const ShortString rule = Repeat(static_cast<char>(0xCD), 22);
  const ShortString side = Ch(0xBA);
  const ShortString lines[] = {
      Ch(0xC9) + rule + Ch(0xBB),
      side + ShortString(22, ' ') + side,
      side + "     NEW SECURITY     " + side,
      side + ShortString(9, ' ') + Repeat(kLightShade, 5) + ShortString(8, ' ') + side,
      side + ShortString(22, ' ') + side,
      Ch(0xC8) + rule + Ch(0xBC),
  };
  int row = 8;
  // Six lines from row 8, column 30. The fourth holds the five shaded places: its row is 8+3 = 11
  // and they start at column 30+1+9 = 40, where the level is written below.
  for (const ShortString& l : lines) {
    LocalScreen.GotoXY(30, row++);
    LocalScreen.WriteText(l.view());
    LocalScreen.WriteText("\r\n");
  }

  const std::uint16_t old = Host.Record.U16(ExitInfo::security);
  const ShortString shown = NumToStr(old);
  LocalScreen.GotoXY(40, 11);
  LocalScreen.WriteText(shown.view());
  // Typing goes on from the shown level instead of replacing it: with 100 shown, digits starts at
  // 3 and a '5' makes 1005. A shown 0 also takes up one of the five places.
  int digits = static_cast<int>(shown.size());
  std::int32_t value = old;
  std::uint8_t k;
  do {
    k = ReadLocalKey();
    if (k == 0) {
      // An extended key: its scan code is no digit, Enter or Esc.
      ReadLocalKey();
      continue;
    }
    if (k >= '0' && k <= '9' && digits < 5) {
      // The level is a 16-bit field: a digit that would take it past 65535 is refused.
      const std::int32_t next = value * 10 + (k - '0');
      // With 6553 entered, a '6' would make 65536 and is dropped before it is shown or counted.
      // The continue goes to the loop's test, which a digit does not end.
      if (next > 65535) continue;
      value = next;
      ++digits;
      LocalScreen.WriteChar(k);
    } else if (k == KeyCode::kBackspace && digits > 0) {
      LocalScreen.WriteChar(8);
      // Puts the shade back over the erased digit, then steps left again so that the next digit
      // lands there. Dividing by 10 keeps the value in step: 1005 becomes 100, and with no digits
      // left it is 0.
      LocalScreen.WriteChar(static_cast<std::uint8_t>(kLightShade));
      LocalScreen.WriteChar(8);
      value /= 10;
      --digits;
    }
  } while (k != KeyCode::kEnter && k != KeyCode::kEscape);
  // Enter on an unchanged level is treated as Esc, so nothing is set.
  if (value == old) k = KeyCode::kEscape;
  if (k == KeyCode::kEnter) SetCallerSecurity(static_cast<std::uint16_t>(value));
  ReadHostFiles();
  UnsnapScreen();
}

// --- The program list ---

void DrawListRow(int entry, std::uint8_t attr) {
  // Entry 1 lies on row 3 and entry 20 on row 22, between the borders on rows 2 and 23.
  const int row = entry + 2;
  // The full row is shaded first, so a shorter text leaves nothing of a longer one behind.
  LocalScreen.PutColourText(2, row, attr & 15, attr >> 4, Repeat(kShade, 78).view());
  // An entry of 79 characters would run over the box's side.
  LocalScreen.PutColourText(2, row, attr & 15, attr >> 4, Host.RunTable[entry - 1].view().substr(0, 78));
}

void DrawProgramList() {
  const ShortString top = TitledBorder(0xC9, 51, " MOX-RUN Program Runner ", 1, 0xBB);
  const ShortString bottom = TitledBorder(0xC8, 2, " ENTER WHEN DONE ", 57, 0xBC);
  LocalScreen.PutColourText(1, 2, 0x9, 0x1, top.view());
  for (int entry = 1; entry <= 20; ++entry) {
    LocalScreen.PutColourText(1, entry + 2, 0x9, 0x1, Ch(0xBA).view());
    LocalScreen.PutColourText(80, entry + 2, 0x9, 0x1, Ch(0xBA).view());
    DrawListRow(entry, 0x17);
  }
  LocalScreen.PutColourText(1, 23, 0x9, 0x1, bottom.view());
}

// Edits one entry of the list in place; returns the key that ended the list
// (Enter or Esc), or 0 when only the entry changed.
std::uint8_t EditListEntry(int& current) {
  // The keys below may move current, but the text must go back into the entry it came from, and
  // that is the row to redraw in the plain colour.
  const int start = current;
  ShortString text = Host.RunTable[current - 1];
  FieldEditor field;
  field.column = 2;
  field.row = current + 2;
  field.maxLength = 78;
  field.width = 78;  // the box's side stays where it is
  field.fill = kShade;
  field.listKeys = true;
  const FieldEnd end = EditLocalField(text, field);
  // No limits are checked here: Down on entry 20 gives 21, and ProgramList brings it back to 20
  // before using it as an index.
  if (end == FieldEnd::kUp) --current;
  if (end == FieldEnd::kDown || end == FieldEnd::kTab) ++current;
  text.Truncate(79);
  SetRunEntry(start - 1, text.view());
  DrawListRow(start, 0x17);
  return end == FieldEnd::kEnter ? KeyCode::kEnter : end == FieldEnd::kEscape ? KeyCode::kEscape : 0;
}

void SaveProgramList() {
  MoxRunRecord file;
  for (int k = 1; k <= MoxRun::kEntries; ++k) file.SetStr(MoxRun::Entry(k), Host.RunTable[k - 1].view());
  // On defaults the host may have no directory for the kit's files (RA
  // unset or missing): the list then lives in memory for this call.
  if (Session.OnDefaults && Plat().env->Get("RA").value_or("").empty()) return;
  const ShortString path = SystemFile("MOXRUN.CFG");
  int error = 0;
  FileHandle out = Plat().files->Open(path.view(), OpenMode::kCreate, error);
  // On defaults a file that cannot be created is let pass, like the missing directory above. A
  // write or close that fails after a successful open is reported in either case.
  if (!out.IsOpen() && Session.OnDefaults) return;
  if (!out.IsOpen()) RuntimeErrorFor(error, "create", path.view());
  if (!out.Write(file.bytes.data(), file.bytes.size(), error) || !out.Close(error))
    RuntimeErrorFor(error, "write", path.view());
}

// Entries are stored as each edit ends and the file is written once, after the loop, on Esc as
// well as on Enter. Only Enter then runs the current entry, with the list already saved.
void ProgramList() {
  PushScreen();
  ClearScreen();
  int current = 1;
  LocalScreen.LocalAttr = 0x0F;
  EmitText("Sysop is going to show u something!");
  DrawProgramList();
  std::uint8_t ended;
  do {
    current = std::clamp(current, 1, 20);
    DrawListRow(current, 0x1F);
    ended = EditListEntry(current);
  } while (ended == 0);
  // Clamped again because the last edit ran after the clamp inside the loop, and current is used
  // as an index below.
  current = std::clamp(current, 1, 20);
  SaveProgramList();
  ClearScreen();
  if (ended == KeyCode::kEnter) RunProgram(Host.RunTable[current - 1].view());
  PopScreen();
}

// Carries out a hot key; false when the code is none.
bool HotKey(std::int32_t k) {
  if (k >= KeyCode::kF1 && k <= KeyCode::kF10) {
    DrawStatusLine(KeyCode::FunctionNumber(k));
    return true;
  }
  if (k >= KeyCode::kAltF1 && k <= KeyCode::kAltF10) {
    AltFKey(KeyCode::FunctionNumber(k));
    return true;
  }
  switch (k) {
    case KeyCode::Alt('C'):
      ExternalChat();
      return true;
    case KeyCode::Alt('Z'):
      // Without a hook the key still counts as carried out, so the door does not receive it. The
      // same holds for Alt-E.
      if (Session.Hooks.OnChat) Session.Hooks.OnChat();
      return true;
    case KeyCode::Alt('E'):
      WriteLog("MOX-DOOR :  sysop is editing user");
      if (Session.Hooks.OnUserEdit) Session.Hooks.OnUserEdit();
      return true;
    case KeyCode::Alt('J'):
      DosShell();
      return true;
    case KeyCode::Alt('G'):
      LineNoise();
      return true;
    case KeyCode::Alt('W'):
      ProgramList();
      return true;
    case KeyCode::Alt('L'):
      // Needs no return: LockOut is [[noreturn]]. The HangUp case below likewise relies on that
      // call not coming back, or it would run on into the PgUp case.
      LockOut();
    case KeyCode::Alt('H'):
      WriteLog("MOX-DOOR :  SYSOP FORCED HANGUP");
      HangUp(0, 0);
    case KeyCode::kPgUp:
      GiveTime(2);
      DrawStatusLine(2);
      return true;
    case KeyCode::kPgDn:
      TakeTime(2);
      DrawStatusLine(2);
      return true;
    case KeyCode::Alt('R'):
      ReceiveFile();
      return true;
    case KeyCode::Alt('U'):
      SendFiles();
      return true;
    case KeyCode::Alt('S'):
      SecurityLevel();
      return true;
    default:
      return false;
  }
}

}  // namespace

// Plain keys come back as they are. An extended key comes back as kExtended plus its scan code if
// no action took it, and as kHotKeyDone if one did. Activity is noted again after the action,
// since that may have lasted long.
std::int32_t SysopKey() {
  NoteActivity();
  std::int32_t k = WaitLocalKey();
  if (k == 0) k = KeyCode::kExtended + WaitLocalKey();
  bool acted = false;
  // Until the host files are loaded no hot key acts, as the actions read Host's data; extended
  // keys are then swallowed and reported as kHotKeyDone.
  if (k > KeyCode::kExtended && Host.HostFilesLoaded) acted = HotKey(k);
  NoteActivity();
  if (k < KeyCode::kExtended) return k;
  if (Host.HostFilesLoaded && !acted) return k;
  return KeyCode::kHotKeyDone;
}

}  // namespace dudazir
