#include "kit/session/session_record.h"

void ReadSessionRecord() {}
void WriteSessionRecord() {}
