// EXITINFO.BBS, the session record.
#pragma once

#include <cstdint>
#include <string_view>

namespace dudazir {

void ReadSessionRecord();
void WriteSessionRecord();

// A child program is about to run: the record read back afterwards may be
// the child's, whose minutes_left then counts from that moment.
void NoteProgramRun();
// Changes the record's fields the sysop's keys change: the caller's security
// level, the status page shown; and an entry (0-19) of the program list.
void SetCallerSecurity(std::uint16_t level);
void KeepStatusPage(std::uint8_t page);
void SetRunEntry(int index, std::string_view text);

}  // namespace dudazir
