// The kit's one state, declared in one place: a part for each folder that
// keeps something between calls. Every folder reads every part through the
// names below (read only); a part is written only by its owner's functions,
// which reach it through Own<Part>() (scripts/check_layers.sh holds each
// Own<Part>() to its folder). Tests set state up through TestState().
//
//   part      name         owner
//   drivers   Sys          src/kit/drivers/   the line, the line stack, the local screen
//   input     Input        src/kit/input/     keys, the watch, the carrier
//   output    Output       src/kit/output/    the caller's colours as the pipeline believes them
//   macros    Macro        src/kit/macros/    field widths, the who-is-online table
//   session   Session      src/kit/session/   the session's parameters, hooks, drop file
//   host      Host         src/kit/session/   the host's records and what is derived from them
//   console   Sysop        src/kit/console/   chat, the banner, the screen stack
//
// The local screen (Sys.Screen) is the sysop's screen: every folder draws on
// it through LocalScreen and the cell model's own functions.
#pragma once

#include <vector>

#include <dudazir/short_string.h>
#include "kit/state/console_state.h"
#include "kit/state/driver_state.h"
#include "kit/state/host_state.h"
#include "kit/state/input_state.h"
#include "kit/state/macro_state.h"
#include "kit/state/output_state.h"
#include "kit/state/session_state.h"

namespace dudazir {

struct KitState {
  DriverState drivers;
  InputState input;
  OutputState output;
  MacroState macros;
  SessionState session;
  HostState host;
  ConsoleState console;
};

// What the program was started with; kept across every reset of the state.
// Set by SetProgramParams (src/kit/session/startup.cpp).
struct ProgramFacts {
  std::vector<ShortString> Params;  // argv[1..], each cut to 255 characters
  ShortString Dir;                  // the program's directory in DOS form, ending in "\"; empty when unknown
};

namespace detail {
inline KitState kit;
inline ProgramFacts program;
}  // namespace detail

inline const DriverState& Sys = detail::kit.drivers;
inline const InputState& Input = detail::kit.input;
inline const OutputState& Output = detail::kit.output;
inline const MacroState& Macro = detail::kit.macros;
inline const SessionState& Session = detail::kit.session;
inline const HostState& Host = detail::kit.host;
inline const ConsoleState& Sysop = detail::kit.console;
inline const ProgramFacts& Program = detail::program;
inline CellModel& LocalScreen = detail::kit.drivers.Screen;

inline DriverState& OwnSys() { return detail::kit.drivers; }
inline InputState& OwnInput() { return detail::kit.input; }
inline OutputState& OwnOutput() { return detail::kit.output; }
inline MacroState& OwnMacro() { return detail::kit.macros; }
inline SessionState& OwnSession() { return detail::kit.session; }
inline HostState& OwnHost() { return detail::kit.host; }
inline ConsoleState& OwnSysop() { return detail::kit.console; }
inline ProgramFacts& OwnProgram() { return detail::program; }

// The caller's daily minutes: word 2 of the limits entry.
inline std::uint16_t DailyMinutes() { return Host.LimitsEntry.U16(Limits::daily_minutes); }

}  // namespace dudazir
