// Starts child programs and waits for them.
//
// A command line names its program by its first word. A first word with
// ".EXE" or ".COM" in it is started directly with the rest as its arguments;
// anything else, a batch file included, goes to the command interpreter
// (COMSPEC, else SHELL, else /bin/sh) as its "-c" text. An empty command starts
// the interpreter itself. A first word that names an existing file through the
// DOS path resolver runs that file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <dudazir/short_string.h>
#include "platform/platform.h"

namespace dudazir {

// Runs a command line and waits for it, handing it the line's descriptor
// (-1 for none). Status: 0x00nn exit code nn; 0x01nn ended by an interrupt
// or quit signal nn, 0x02nn by any other signal nn; 0x03nn not started, nn
// the DOS error.
std::uint16_t RunCommand(std::string_view command, int lineFd);
// The same with the child on a pseudo-terminal relayed to a sysop console
// far from the door (null: as above).
std::uint16_t RunCommand(std::string_view command, int lineFd, ChildRelay* console);

// The n-th word of text (1-based), words separated by one or more blanks.
ShortString NthWord(std::string_view text, int n);

// What RunChildProgram hands to the platform for a command line.
ChildCommand ResolveCommand(std::string_view command);

// A value made safe to stand as one word in a command line: returned as it is
// when it holds only letters, digits, ".", "_" and "-" (or is empty), else in
// single quotes, an inner "'" written as '"'"'. The interpreter and the
// direct-start splitter both read it back as the value itself.
ShortString QuoteForCommand(std::string_view value);

// Splits a command tail into arguments: blanks separate; '...' and "..." hold
// their text literally (an unclosed quote runs to the end); a backslash is an
// ordinary character, as in DOS paths.
std::vector<std::string> SplitArguments(std::string_view tail);

}  // namespace dudazir
