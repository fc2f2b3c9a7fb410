// Sends a text or ANSI screen file to the caller and the local screen.
#pragma once

#include <functional>
#include <string_view>

#include <dudazir/short_string.h>
#include "platform/platform.h"

// ShowTextFile is declared in the public header.
#include <dudazir/text_files.h>

namespace dudazir {

// Opens a text file for reading, retrying while it is held by someone else.
bool OpenTextRetry(std::string_view path, FileHandle& file);

// The file ShowTextFile shows for `name`: of the places it is looked for, the
// best that has it (`directory` joined with the name, when one is given; the
// name as given; the door's own directory; the host's text directory while
// the host files are loaded). False when none has it.
bool FindTextFile(std::string_view name, const std::string_view* directory, ShortString& path);

// What SendTextFile has just sent: a piece of a line, or a line end that
// moved the cursor down a row (CR LF, or a lone LF, sent as CR LF), or a
// lone CR, which leaves the cursor on its row.
enum class SentPiece { kChunk, kNewRow, kCarriageReturn };
// How a sending ended.
enum class SendEnd { kWhole, kStopped };

// Sends an open text file: each line in chunks through EmitText (its codes
// expanded on the chunk alone), its line end after it. `afterPiece` runs
// between pieces (after each one that another follows) and stops the
// sending when it returns false.
SendEnd SendTextFile(FileHandle file, const std::function<bool(SentPiece)>& afterPiece = {});

// Tells the sysop that a screen file cannot be shown: on standard error of a
// node with no sysop terminal, and in the host's log. Once while the same
// name goes on missing; a screen shown clears it (ClearScreenMissing).
void TellScreenMissing(std::string_view name, std::string_view why);
void ClearScreenMissing();
// What puts that word in the host's log (the session's LogForSysop);
// installed once at start. Without it the word goes to standard error only.
void SetScreenMissingLog(void (*log)(std::string_view text));

}  // namespace dudazir
