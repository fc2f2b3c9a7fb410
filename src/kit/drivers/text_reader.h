// Reads a text file a byte, a line or an item at a time, never whole, for
// every line-based file the kit and its doors read (screens, the news
// bulletin, prompt files, drop files, node activity lines).
//
// A byte 26 (Ctrl-Z) ends the text as its physical end does. A read that
// fails stops the program with a run-time error, as every unchecked file
// operation does, and so does a file that goes on past the reader's limit (a
// damaged file, or one that never ends): the error of a failed read. A reader
// of a file that is only looked at (another node's line) takes either for the
// end of the text instead. While a
// long stretch is read the watch keeps running, so a hang-up, a stop signal,
// inactivity and the time limit still end the session meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <dudazir/short_string.h>
#include "platform/platform.h"

namespace dudazir {

class TextReader {
 public:
  static constexpr int kEndOfFile = 26;
  // Far past any screen, bulletin or prompt file a host keeps.
  static constexpr long kDefaultLimit = 4L << 20;

  // What a failed read, or a file past the limit, does.
  enum class OnError { kRuntimeError, kEndOfText };

  explicit TextReader(FileHandle file, OnError onError = OnError::kRuntimeError, long limit = kDefaultLimit)
      : file_(std::move(file)), onError_(onError), limit_(limit) {}

  // The next byte without taking it; -1 at the end of the text.
  int Peek();
  void Skip() { ++pos_; }
  // True at the physical end or when the next byte is Ctrl-Z.
  bool AtEnd() { return Peek() < 0; }
  // True at the end or before a CR.
  bool AtLineEnd() {
    const int c = Peek();
    return c < 0 || c == '\r';
  }

  // The rest of the current line (cut to 255), its line end consumed: CR LF,
  // a lone CR and a lone LF each end a line.
  ShortString ReadLine();
  // Appends up to n bytes of the current line to out (as far as out holds),
  // stopping before the CR that ends it (or before an LF too, when
  // lfEndsLine); the line end stays.
  void TakeLine(ShortString& out, std::size_t n, bool lfEndsLine = false);
  // Up to n bytes of the current line from here, as far as the buffer holds
  // them, without taking them (Skip(count) does), stopping before the CR or
  // Ctrl-Z that ends it (or before an LF too, when lfEndsLine). `whole`:
  // the line or the text ends right after them, so that no more of the line
  // is there to take. The view lasts until the reader next reads.
  std::string_view LineAhead(std::size_t n, bool& whole, bool lfEndsLine = false);
  void Skip(std::size_t count) { pos_ += count; }
  // The next byte, line-end bytes included; Ctrl-Z (26) at the end, which stays.
  int ReadChar();
  // Skips what is left of the current line, leaving its line end.
  void SkipToLineEnd();
  // Skips bytes up to and including the next blank, stopping before a line end.
  void SkipPastBlank();
  // A number item: control characters, blanks and line ends before it are
  // skipped, then the run of bytes above the blank is read. At the end of the
  // file, or when the run is not a number, the value is 0.
  std::int32_t ReadNumber();
  // Closes the file: 0, or the DOS error of a close that failed.
  int Close();

 private:
  // The next byte, Ctrl-Z included; -1 at the physical end.
  int PeekByte();
  bool Fill();

  // The failure ends the text, or the program.
  bool Fail(int error);

  FileHandle file_;
  OnError onError_;
  long limit_;
  long consumed_ = 0;  // bytes read from the file so far
  long nextWatch_ = 0;
  // What one read takes: a page at first, and once a read fills that, enough
  // for a screen file of megabytes to take a few hundred reads. From the
  // heap: a stack frame of its size would keep the pages of every call under
  // it resident.
  static constexpr std::size_t kFirstBuffer = 4 << 10, kLongBuffer = 32 << 10;
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t size_ = 0;  // of buf_
  std::size_t pos_ = 0, len_ = 0;
  bool physicalEnd_ = false;
};

}  // namespace dudazir
