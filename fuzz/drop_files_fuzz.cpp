// Damaged, short, huge and binary drop files fed to the readers and to a
// whole start of the session.
//
// The first byte chooses the file (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF) and
// whether the host has a CONFIG.RA; the rest is the file. The reader's facts
// must stay in their ranges; then the door starts from the file as a host
// would start it (`/D=<dir>`), reads the host files, and ends the kit's way:
// a session, a title and exit 0, never a crash.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <dudazir/host_records.h>
#include "fuzz_target.h"
#include "fuzz_world.h"
#include "kit/door/kit_init.h"
#include "kit/session/drop_files.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

const char* const kNames[] = {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"};
const DropFileKind kKinds[] = {DropFileKind::kDoor32, DropFileKind::kDoorSys, DropFileKind::kDorInfo};

FuzzWorld& TheWorld() {
  static FuzzWorld world("drop-files-fuzz");
  return world;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool IsDecimal(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void CheckFacts(const DropFileFacts& f) {
  switch (f.line.kind) {
    case DropLine::Kind::kNamed: {
      const std::string_view name = f.line.name.view();
      Check((name.starts_with("fd:") && IsDecimal(name.substr(3))) ||
            (name.starts_with("socket:") && IsDecimal(name.substr(7))));
      break;
    }
    case DropLine::Kind::kNoHandle:
      Check(f.line.port == 1 || f.line.port == 2);
      break;
    case DropLine::Kind::kPort:
      Check(f.line.port >= 1 && f.line.port <= 255);
      break;
    default:
      break;
  }
  Check(f.speed >= -1);
  Check(f.node >= -1 && f.node <= INT16_MAX);
  Check(f.record.U8(ExitInfo::status_line) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld& w = TheWorld();
  const std::uint8_t choice = size ? data[0] : 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  const int which = (choice & 0x7F) % 3;
  const bool withConfig = (choice & 0x80) != 0;

  CheckFacts(ReadDropFile(kKinds[which], text));

  for (const char* var : {"DUDAZIR_DROPFILE", "DUDAZIR_LINE", "DUDAZIR_LINE1", "COMSPEC"}) ::unsetenv(var);
  std::error_code ec;
  std::filesystem::remove_all(w.dir / "node", ec);
  std::filesystem::remove_all(w.dir / "ra", ec);
  std::filesystem::create_directories(w.dir / "node");
  std::filesystem::create_directories(w.dir / "ra");
  {
    std::ofstream out(w.dir / "node" / kNames[which], std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (withConfig) {
    ConfigRecord cfg;
    cfg.SetU16(ConfigRa::inactivity_timeout, 300);
    cfg.SetStr(ConfigRa::userdoes_path, (w.dir / "ra").string());
    std::ofstream out(w.dir / "ra" / "CONFIG.RA", std::ios::binary);
    out.write(reinterpret_cast<const char*>(cfg.bytes.data()), static_cast<std::streamsize>(cfg.bytes.size()));
    ::setenv("RA", (w.dir / "ra").c_str(), 1);
  } else {
    ::unsetenv("RA");
  }

  ResetKitState();
  TestState().drivers.CurrentLine.reset();
  w.platform.terminal.drawn.clear();  // a record of every draw, kept only for the one input
  TestProgram().Params = {ShortString("/D=node"), ShortString("/T=news")};
  try {
    ParseCommandLine();
    Check(Session.ComPort >= 0 && Session.ComPort <= 255 && Session.SessionSpeed >= 0);
    ReadHostFiles();
    // A loaded session must also survive a reread (the sysop's security key) and the end.
    ReadHostFiles();
    KitExit(0);
  } catch (const ProgramEnded&) {
  }
  return 0;
}
