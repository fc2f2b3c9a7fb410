// EXITINFO.BBS, the session record.
#pragma once

namespace dudazir {

void ReadSessionRecord();
void WriteSessionRecord();

}  // namespace dudazir
