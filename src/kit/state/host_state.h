// The host records in memory and the values derived from the host files.
#pragma once

#include <array>

#include <dudazir/host_records.h>
#include <dudazir/short_string.h>

namespace dudazir {

struct HostState {
  // The session and configuration records exist together while HostFilesLoaded is set.
  bool HostFilesLoaded = false;
  SessionRecord Record;
  ConfigRecord Config;

  // A session from a drop file other than EXITINFO.BBS: the record as last
  // written, standing in for the file the host would read back, and the
  // configuration used when there is no CONFIG.RA.
  SessionRecord DropRecord;
  ConfigRecord DefaultConfig;

  // Derived values; they keep their last value when the records are freed.
  // Seconds since midnight at which the record's minutes_left was brought up to date.
  std::int32_t TimeBase = 0;
  LimitsRecord LimitsEntry;  // all zero before the first lookup
  ShortString FileAreaName, FileAreaPath, FileGroupName, MsgAreaName, MsgGroupName;
  ShortString FirstName, LastName;
  std::array<ShortString, 20> RunTable;  // the sysop's program list (MOXRUN.CFG)
};

// The caller's daily minutes: word 2 of LimitsEntry.

}  // namespace dudazir
