// The hook table: the kit's replaceable procedures. A door stores its own in
// any slot after KitInit (StartDoor); the kit reads a slot each time it
// calls it, so a door may change it at any time. An empty slot does nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace dudazir {

struct HookTable {
  std::function<void()> OnUserEdit;         // Alt-E, after its log line; does nothing by default
  std::function<void()> OnChat;             // Alt-Z; the built-in chat by default
  std::function<void()> BeforeRun;          // before a child program; does nothing by default
  std::function<void()> BeforeExit;         // first step of KitExit; does nothing by default
  std::function<void()> OnHelp;             // help switch, or speed or port missing; ShowHelp by default
  std::function<void()> OnCarrierLost;      // after the carrier-loss node activity line; does nothing by default
  std::function<void()> OnIdle;             // every watch-body run (about every 50th poll); does nothing by default
  std::function<void(std::int16_t)> OnWho;  // Ctrl-O, and "@WHO@" in a text (argument 1); does nothing by default
};

// The kit's hook table.
HookTable& DoorHooks();

}  // namespace dudazir
