// The node's console served on its socket (DESIGN.md, "The sysop console of
// a headless node"). A console that attaches is one more presentation target
// of LocalScreen, fed at the presenter's moments, and its keys are the
// node's local keys: they come out of LocalKeyReady and ReadLocalKey beside
// the sysop's terminal's. The door never blocks on a console: a console that
// does not read has its packets dropped and gets the whole screen again
// once it reads. With nobody attached the server costs one listening socket
// in the waits and nothing else.
#pragma once

#include <span>

#include "platform/platform.h"

namespace dudazir {

// Starts serving the node's console (at the end of ParseCommandLine, once the
// node is known); does nothing where the platform serves none.
void StartConsoleServer();
// Sends the consoles the end, closes them and removes the socket (EndProgram).
void StopConsoleServer();
// Takes new connections, keys and list requests; sends what was held back.
// Called after every wait, and when local keys are looked for.
void ServeConsoles();
// The server's descriptors for a wait: the listening socket, consoles whose
// output waits for room and, when `keys`, every console for its input.
std::span<WaitFd> ConsoleWaitFds(bool keys);

// A key from a console waits.
bool ConsoleKeyReady();
// The next key from a console (a kit key code), -1 when none.
int ReadConsoleKey();
// The key just read was the sysop's terminal's, not a console's.
void NoteTerminalKey();
// How many consoles are attached.
int AttachedConsoles();
// Someone can answer a local key wait: the sysop's terminal, or a console.
bool SysopPresent();

// A child program starts. When the last local key came from an attached
// console: tells it so and returns the relay to it; null otherwise (the
// child then gets the sysop's terminal as before). Every other console is
// shown "the sysop is running a program" over the screen, and one that
// attaches meanwhile is answered and shown the same.
ChildRelay* BeginConsoleProgram();
// The child has ended: the consoles get their screen back, whole.
void EndConsoleProgram();

}  // namespace dudazir
