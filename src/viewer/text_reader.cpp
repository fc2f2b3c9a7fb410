/*
 * Hands out a file's bytes through a fixed buffer: Peek refills it once it is used up, and Take
 * steps past the byte just peeked. Each reader peeks and tests for the end before taking, so a
 * byte 26 is never consumed and later calls meet the same end.
 */
#include "viewer/text_reader.h"

#include "kit/session/session_end.h"
#include "util/string_helpers.h"

int TextReader::Peek() {
  if (pos_ < len_) return buf_[pos_];
  if (physicalEnd_) return -1;
  int error = 0;
  const long n = file_.Read(buf_, sizeof buf_, error);
  if (n < 0) RuntimeError(error);
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  if (n == 0) {
    // Remembered so that no further read is tried after the end.
    physicalEnd_ = true;
    return -1;
  }
  return buf_[0];
}

bool TextReader::AtEnd() {
  const int c = Peek();
  return c < 0 || c == kEndOfFile;
}

ShortString TextReader::ReadLine() {
  ShortString line;
  for (;;) {
    const int c = Peek();
    if (c < 0 || c == kEndOfFile) return line;
    Take();
    if (c == '\n') return line;
    if (c == '\r') {
      // This Peek may refill the buffer, so a CR LF split across two reads still ends only one
      // line.
      if (Peek() == '\n') Take();
      return line;
    }
    line.Append(static_cast<char>(c));  // what passes 255 is dropped
  }
}

int TextReader::ReadChar() {
  const int c = Peek();
  if (c < 0 || c == kEndOfFile) return kEndOfFile;
  Take();
  return c;
}

void TextReader::SkipToLineEnd() {
  for (int c = Peek(); c >= 0 && c != kEndOfFile && c != '\r' && c != '\n'; c = Peek()) Take();
}

void TextReader::SkipPastBlank() {
  for (int c = Peek(); c >= 0 && c != kEndOfFile && c != '\r' && c != '\n'; c = Peek()) {
    Take();
    if (c == ' ') return;
  }
}

std::int32_t TextReader::ReadNumber() {
  int c = Peek();
  while (c >= 0 && c != kEndOfFile && c <= ' ') {
    Take();
    c = Peek();
  }
  ShortString run;
  // Ctrl-Z and the -1 of the physical end are both below the blank, so this test stops at them
  // too.
  while (c > ' ') {
    run.Append(static_cast<char>(c));
    Take();
    c = Peek();
  }
  return StrToNum(run.view());
}

void TextReader::Close() {
  int error = 0;
  if (file_.IsOpen() && !file_.Close(error)) RuntimeError(error);
}
