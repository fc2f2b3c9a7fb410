// The session parameters, the hook table and what the session keeps beside
// the host records.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "util/short_string.h"

// Replaceable procedures; a door program may store its own in any slot after
// KitInit. They are read at each call.
struct HookTable {
  std::function<void()> OnUserEdit;     // Alt-E
  std::function<void()> OnChat;         // Alt-Z; the built-in chat by default
  std::function<void()> BeforeRun;      // before a child program
  std::function<void()> BeforeExit;     // first step of KitExit
  std::function<void()> OnHelp;         // help switch, or speed or port missing; ShowHelp by default
  std::function<void()> OnCarrierLost;  // after the carrier-loss node activity line
  std::function<void()> OnIdle;         // every watch-body run
  std::function<void(std::int16_t)> OnWho;  // Ctrl-O, and "@WHO@" in a text
};

struct SessionState {
  std::int32_t SessionSpeed = -1;  // bit/s; 0 local; -1 not given
  std::int16_t ComPort = -1;       // 1-based; 0 local; -1 not given
  std::int16_t NodeNumber = 0;
  bool LocalMode = false;
  HookTable Hooks;

  ShortString DoorVersion;        // "@VERSION@"; the door program sets it
  ShortString SavedCreationTime;  // creation_time of the kit's last write of the record
  bool ProgramWasRun = false;
  ShortString NodeActivityText;   // the last text given to WriteNodeActivity
  ShortString NodeActivitySince;  // when it was given, "YYYY-MM-DD HH:MM:SS"; empty before the first
  bool NodeFilesDirKnown = false; // a configuration has been read
  ShortString NodeFilesDir;       // its userdoes_path

  // The program's parameters (argv[1..]), each cut to 255 characters.
  std::vector<ShortString> Params;
};

inline SessionState Session;
