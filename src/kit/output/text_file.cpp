#include "kit/output/text_file.h"

#include "kit/output/emit_text.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "platform/dos_path.h"
#include "kit/drivers/multitasker.h"
#include "kit/drivers/driver_state.h"
#include "util/string_helpers.h"

namespace {

constexpr std::size_t kChunk = 170;
constexpr int kTextAttempts = 5000;
constexpr char kCtrlZ = '\x1a';

// Reads the file in blocks and hands it out a byte at a time. A Ctrl-Z ends
// the text as the physical end does; nothing after it is read.
class TextReader {
 public:
  explicit TextReader(FileHandle& file) : file_(file) {}

  // The next byte, or -1 at the end of the text.
  int Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    const char c = buf_[pos_];
    return c == kCtrlZ ? -1 : static_cast<unsigned char>(c);
  }
  void Skip() { ++pos_; }
  bool AtEnd() { return Peek() < 0; }
  bool AtLineEnd() {
    const int c = Peek();
    return c < 0 || c == '\r';
  }
  // Appends the bytes of the current line up to n of them, stopping at its end.
  void TakeLine(ShortString& out, std::size_t n) {
    while (n > 0 && !AtLineEnd()) {
      out.Append(buf_[pos_++]);
      --n;
    }
  }

 private:
  bool Fill() {
    if (ended_) return false;
    int error = 0;
    const long n = file_.Read(buf_, sizeof buf_, error);
    // A read error has no test of its own: the run-time check ends the program.
    if (n < 0) RuntimeError(error);
    if (n == 0) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }

  FileHandle& file_;
  char buf_[8192];
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

// A path joined from a directory and a name; false when it would not fit in
// a text, since a cut path could name some other file.
bool Join(std::string_view directory, std::string_view name, bool addBackslash, ShortString& path) {
  path = addBackslash ? AddBackslash(directory) : ShortString(directory);
  if (path.size() + name.size() > ShortString::kMax) return false;
  path += name;
  return true;
}

}  // namespace

bool OpenForReadRetry(std::string_view path, int attempts, FileHandle& file) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    int error = 0;
    file = Plat().files->Open(path, OpenMode::kRead, error);
    if (file.IsOpen()) return true;
    if (!IsTransientDosError(error)) return false;
    if (attempt < attempts) ReleaseTimeSlice();
  }
  return false;
}

bool OpenTextRetry(std::string_view path, FileHandle& file) { return OpenForReadRetry(path, kTextAttempts, file); }

void ShowTextFile(std::string_view name, std::string_view directory) {
  // Each candidate that exists replaces the one before it: the last one wins.
  ShortString chosen, candidate;
  bool found = false;
  auto consider = [&](std::string_view dir, bool addBackslash) {
    if (Join(dir, name, addBackslash, candidate) && Plat().files->Exists(candidate.view())) {
      chosen = candidate;
      found = true;
    }
  };
  if (Host.HostFilesLoaded) consider(Host.Config.Str(ConfigRa::text_path).view(), true);
  // ProgramDir ends in a backslash when it is known; empty, it names no place.
  if (!Sys.ProgramDir.empty()) consider(Sys.ProgramDir.view(), true);
  consider("", false);
  consider(directory, true);
  if (!found) return;

  FileHandle file;
  if (!OpenTextRetry(chosen.view(), file)) return;
  TextReader reader(file);
  while (!reader.AtEnd()) {
    while (!reader.AtLineEnd()) {
      ShortString chunk;
      reader.TakeLine(chunk, kChunk);
      // The chunk may end inside a colour code: complete it from the line.
      for (std::size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
        if (chunk[chunk.size() - back] == '@') {
          reader.TakeLine(chunk, 4 - back);
          break;
        }
      }
      EmitText(chunk.view());
    }
    if (reader.AtEnd()) break;
    reader.Skip();  // the CR
    if (reader.Peek() == '\n') reader.Skip();
    EmitText("\r\n");
  }
  int error = 0;
  file.Close(error);  // a failed close changes nothing that was shown
}
