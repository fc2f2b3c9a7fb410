// EXITINFO.BBS, the session record.
#pragma once

void ReadSessionRecord();
void WriteSessionRecord();
