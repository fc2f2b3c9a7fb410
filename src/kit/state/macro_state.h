// What the macro expander keeps between calls: the extra field width and the
// who-is-online node table.
#pragma once

#include <array>
#include <cstdint>

#include <dudazir/host_records.h>

namespace dudazir {

struct MacroState {
  std::int32_t ExtraWidth = 0;             // added to every field width (non-zero only for SNAME)
  std::array<UserOnRecord, 10> NodeTable;  // slots 1-10 at 0-9
  int NodeCount = 0;                       // records read at the last refresh
  bool NodeTableRead = false;              // false until the first refresh
  std::int32_t NodeTableTime = 0;          // seconds since midnight of the last refresh
};

}  // namespace dudazir
