// The built-in sysop chat, the default OnChat hook.
#pragma once

void Chat();
