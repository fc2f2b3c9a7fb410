#include "kit/session/system_log.h"

#include <string>

#include "kit/drivers/host_paths.h"
#include "kit/session/command_codes.h"
#include "kit/session/session_end.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

void WriteLog(std::string_view text) {
  if (!Host.HostFilesLoaded) return;
  AppendLogLine(Host.Config.Str(ConfigRa::log_file).view(), text);
}

std::string LogLineText(std::string_view text) {
  // One reading of the clock, so the date and the time belong together.
  const DateTime now = Plat().clock->Now();
  std::string line = "> ";
  line += ZeroPadNumber(static_cast<std::uint16_t>(now.day)).view();
  line += '-';
  line += MonthNames[now.month >= 1 && now.month <= 12 ? now.month : 0];
  line += ' ';
  line += ZeroPadNumber(static_cast<std::uint16_t>(now.hour)).view();
  line += ':';
  line += ZeroPadNumber(static_cast<std::uint16_t>(now.minute)).view();
  line += ':';
  line += ZeroPadNumber(static_cast<std::uint16_t>(now.second)).view();
  line += " RA";
  line += ZeroPadNumber(static_cast<std::uint16_t>(Session.NodeNumber)).view();
  line += ' ';
  line += text;
  return line;
}

bool AppendLogLine(std::string_view configured, std::string_view text) {
  if (configured.empty()) return false;
  const ShortString name = TranslateCommand(configured, TranslateFor::kFileName);
  // The translated name may change the file, never the directory: values
  // that come from the caller must not point the log anywhere else.
  if (name.empty() || !SameParentDirectory(configured, name.view())) return false;
  // Nor may they make it one of the host's own files (CONFIG.RA, the record,
  // a node file), which a log line appended to would damage.
  const bool fromValues = FindNoCase(configured, "*F") != ShortString::npos ||
                          FindNoCase(configured, "*L") != ShortString::npos ||
                          FindNoCase(configured, "*0") != ShortString::npos;
  if (fromValues && NamesAHostFile(name.view())) return false;

  int error = 0;
  // Append only: the host creates its log, the kit never does.
  FileHandle file = Plat().files->Open(name.view(), OpenMode::kAppend, error);
  if (!file.IsOpen()) return false;

  const std::string line = LogLineText(text) + "\r\n";
  // A log that cannot take the line (a full disk) loses the line, not the
  // session: ending here would leave the caller's record unwritten and the
  // node marked busy.
  const long before = file.Size();
  const bool written = file.Write(line.data(), line.size(), error);
  if (!written && before >= 0) file.Truncate(before, error);  // no cut-off line left behind
  file.Close(error);
  return written;
}

}  // namespace dudazir
