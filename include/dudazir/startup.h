// Starting a door: the platform, the kit's defaults, the command line and
// the host's files, in this order:
//
//   StartDoor(argc, argv);       // the real platform, KitInit
//   DoorHooks().OnIdle = ...;    // the door's own hooks, if any
//   SetDoorVersion("1.0");
//   ParseCommandLine();          // /B /P /N /L /D= /?: the line is opened
//   ReadHostFiles();             // the session record and the host's files
//
// Every one of them may end the program (the help screen, no line, no
// session); the door's own code runs only once they have returned.
#pragma once

#include <string_view>

namespace dudazir {

// Installs the real Linux services (the caller's line, the sysop's terminal,
// the clock, files, child programs, signals), finds the program's directory,
// keeps the parameters and runs KitInit. The one call a door makes first.
void StartDoor(int argc, char** argv);

// Sets every kit default and fills the hook table; StartDoor calls it.
void KitInit();
// Keeps the program's parameters (argv[1..]) for the command-line readers.
void SetProgramParams(int argc, char** argv);
// Reads the kit's switches, calls OnHelp where the grammar says so, opens
// the caller's line and checks the carrier.
void ParseCommandLine();
// The default OnHelp: the help screen on the sysop's screen (on standard
// error when there is no sysop terminal), then KitExit(0).
[[noreturn]] void ShowHelp();
// Reads the session record, CONFIG.RA and the host's other files, draws the
// status line. Ends the program when the session cannot start.
void ReadHostFiles();

// The text "@VERSION@" shows.
void SetDoorVersion(std::string_view version);

}  // namespace dudazir
