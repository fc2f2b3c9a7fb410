// Reads the door's own text files (the news bulletin, the prompt files) a
// line or an item at a time, never whole: lines end in CR LF (a lone CR or LF
// ends one too), a byte 26 (Ctrl-Z) ends the file like its physical end, and
// a line is cut to its first 255 characters. A read that fails stops the
// program with a run-time error, as every unchecked file operation does.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "util/short_string.h"

class TextReader {
 public:
  static constexpr int kEndOfFile = 26;

  explicit TextReader(FileHandle file) : file_(std::move(file)) {}

  // True at the physical end or when the next byte is Ctrl-Z.
  bool AtEnd();
  // The rest of the current line (cut to 255); its line end is consumed.
  ShortString ReadLine();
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
  // Closes the file; a failed close stops the program like a failed read.
  void Close();

 private:
  // The next byte without taking it; -1 at the physical end.
  int Peek();
  void Take() { ++pos_; }

  FileHandle file_;
  unsigned char buf_[4096];
  std::size_t pos_ = 0, len_ = 0;
  bool physicalEnd_ = false;
};
