// Damaged, truncated and oversized host files fed to the host-file reader.
//
// The input is split into the files of a node: the first byte chooses which
// files are present, then each present file takes a length (two bytes) and
// that many bytes. Whatever the files hold, the reader either loads them or
// ends the program the kit's way; it never reads or writes out of bounds.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_target.h"
#include "fuzz_world.h"
#include "kit/door/kit_init.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

const char* const kFiles[] = {"EXITINFO.BBS",   "ra/CONFIG.RA",   "ra/LIMITS.RA",  "ra/files.rdx",
                              "ra/files.RA",    "ra/FGROUP.RDX",  "ra/FGROUPS.RA", "ra/MESSAGES.RDX",
                              "ra/MESSAGES.RA", "ra/MGROUPS.RDX", "ra/MGROUPS.RA", "ra/MOXRUN.CFG"};

FuzzWorld& TheWorld() {
  static FuzzWorld world("host-files-fuzz");
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld& w = TheWorld();
  ::setenv("RA", (w.dir / "ra").c_str(), 1);
  std::error_code ec;
  std::filesystem::remove_all(w.dir / "ra", ec);
  std::filesystem::remove(w.dir / "EXITINFO.BBS", ec);
  std::filesystem::create_directories(w.dir / "ra");

  std::size_t pos = 0;
  const std::uint16_t present = size >= 2 ? static_cast<std::uint16_t>(data[0] | (data[1] << 8)) : 0xFFFF;
  pos = size >= 2 ? 2 : size;
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    if (!(present & (1u << i))) continue;
    std::size_t len = 0;
    if (pos + 2 <= size) {
      len = static_cast<std::size_t>(data[pos] | (data[pos + 1] << 8)) * 4;  // room for a whole CONFIG.RA
      pos += 2;
    }
    len = std::min(len, size - pos);
    std::ofstream out(w.dir / kFiles[i], std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + pos), static_cast<std::streamsize>(len));
    pos += len;
  }

  ResetKitState();
  w.platform.terminal.drawn.clear();  // a record of every draw, kept only for the one input
  TestState().session.LocalMode = true;
  TestState().session.ComPort = 0;
  TestState().session.SessionSpeed = 0;
  try {
    ReadHostFiles();
    // A loaded set must also survive a reread (the sysop's security key) and the end.
    ReadHostFiles();
    KitExit(0);
  } catch (const ProgramEnded&) {
  }
  try {
    ReadSessionRecord();
    WriteSessionRecord();
  } catch (const ProgramEnded&) {
  }
  return 0;
}
