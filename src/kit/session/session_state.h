// The session parameters, the hook table and what the session keeps beside
// the host records.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "util/short_string.h"

#include <dudazir/hooks.h>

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
  bool NodeFilesDirKnown = false; // a configuration has been read
  ShortString NodeFilesDir;       // its userdoes_path

  // The program's parameters (argv[1..]), each cut to 255 characters.
  std::vector<ShortString> Params;
};

inline SessionState Session;
