// The local ANSI renderer: the interpreter between the bytes the caller gets
// and the local screen model. It holds only parse state and the modes the
// bytes set, and never draws anything but cells.
//
// Every sequence is read whole, as ECMA-48 frames it: ESC [, parameter bytes
// 0x30-0x3F, intermediate bytes 0x20-0x2F and a final byte 0x40-0x7E; or ESC,
// intermediates and a final; or ESC and one byte. What is not carried out is
// dropped whole: none of its bytes shows.
//
// Where terminals differ, the rules are those of a mirror mode (MirrorMode):
// the kit's own, the BBS terminal's, or the xterm family's. The same bytes
// in the same mode always draw the same cells, whole or cut at any byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <dudazir/short_string.h>
#include "kit/screen/cell_model.h"

namespace dudazir {

enum AnsiStates : std::uint8_t { AnsiText = 0, AnsiEscape = 1, AnsiSequence = 2 };

// Whose rules the mirror follows where terminals differ.
//   kPart   the kit's own rules: wrap at once in column 80, a clear homes, TAB
//           writes eight spaces, FF sets a black background and homes, the
//           editing sequences are dropped.
//   kBbs    the BBS terminal's: as kPart, and TAB goes to the next stop, FF
//           clears, erases take their parameter, scrolling regions, the
//           editing sequences, wrap off (ESC[?7l) and deferred (ESC[=4h), a
//           reverse keeps the intensity, ESC 7 and ESC 8 save and restore.
//   kXterm  the xterm family's: the wrap deferred, a clear does not home, FF
//           is a line feed, controls inside a sequence are carried out,
//           reverse is a mode of its own, a restore before any save homes.
enum class MirrorMode : std::uint8_t { kPart, kBbs, kXterm };

// The setting's words for the modes ("part", "bbs", "xterm"); none for others.
std::string_view MirrorName(MirrorMode mode);
std::optional<MirrorMode> MirrorFromName(std::string_view name);
// The mode a terminal's name (as TERMINAL-TYPE gives it, in any case) picks:
// the xterm family's for xterm*, screen*, tmux*, putty*, linux and vt100 to
// vt299 (with or without a suffix such as -am); the BBS terminal's for
// ansi-bbs, syncterm, cterm, ansi and pcansi; none for any other.
std::optional<MirrorMode> MirrorForTerminalType(std::string_view name);
// Whether the parameters of a Device Attributes answer (its private marker
// included) are the BBS terminal's: "=67;84;101;114;109" ("CTerm"), then its
// version.
bool IsBbsTerminalAttributes(std::string_view params);

struct RendererState {
  std::uint8_t AnsiState = AnsiText;
  ShortString AnsiParams;  // the digits and semicolons of the sequence being read
  std::uint8_t SavedCursorX = 0, SavedCursorY = 0;
  MirrorMode Mode = MirrorMode::kPart;
  // What the sequence being read holds besides digits and semicolons: a
  // private marker, intermediates, or something that keeps it from being
  // carried out (bits in renderer.cpp).
  std::uint8_t Sequence = 0;
  // The terminal modes the bytes set (wrap off, deferred wrap, reverse), and
  // the attribute saved with the cursor where a save keeps it.
  std::uint8_t Modes = 0;
  std::uint8_t SavedAttr = 0x07;
  // The line adds a home after every ESC[2J (a UTF-8 caller's terminal, which
  // would otherwise keep its cursor), so the caller's cursor goes home even
  // where the mode's clear leaves it.
  bool HomeAfterClear = false;
  // A VT clears both screens. The output stage installs this on the local
  // screen's state so that the clear reaches the caller too (it re-enters the
  // renderer); without it the model alone is cleared, as the pipeline's
  // ESC[0m ESC[2J would clear it.
  void (*ClearBothScreens)() = nullptr;
  friend bool operator==(const RendererState&, const RendererState&) = default;
};

// Changes the rules; the modes the bytes set under the old ones are dropped.
void SetMirrorMode(RendererState& state, MirrorMode mode);

// Feeds text to the renderer over a model and its parse state (the kit's
// local screen is fed through RenderLocal; a test may rebuild the caller's
// screen). Runs of plain characters go to the model in bulk; the cells, cursor and
// state come out as RenderCharInto would leave them a byte at a time.
void RenderInto(CellModel& model, RendererState& state, std::string_view text);
// One byte through the state machine over any model and state.
void RenderCharInto(CellModel& model, RendererState& state, std::uint8_t ch);
// Removes the next parameter from params and returns its value.
std::int32_t TakeParam(ShortString& params);

}  // namespace dudazir
