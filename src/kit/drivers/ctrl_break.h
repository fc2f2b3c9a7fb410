// The sysop's Ctrl-Break (the terminal's interrupt).
#pragma once

// Acts on a pending Ctrl-Break: "^C" and a new line on the local screen, exit code 255.
void ServiceBreak();
