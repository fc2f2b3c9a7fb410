// Start-up: the kit's defaults, the command line and the help screen.
#pragma once

// Restores every default KitInit sets (state, hooks); test fixtures call it.
void ResetKitState();
// Sets every default, fills the hook table and detects the environment.
void KitInit();
// Keeps the program's parameters for the command-line readers.
void SetProgramParams(int argc, char** argv);
void ParseCommandLine();
[[noreturn]] void ShowHelp();
