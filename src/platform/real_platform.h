// The real services: Linux clock, files, lines, terminal, children, exit.
#pragma once

namespace dudazir {

// Installs the real platform; chooses the sysop's terminal (DUDAZIR_CONSOLE,
// else the door's own terminal when it is not the line, else headless).
void InstallRealPlatform();

}  // namespace dudazir
