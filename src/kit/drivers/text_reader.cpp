#include "kit/drivers/text_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "kit/drivers/links.h"
#include "kit/drivers/program_end.h"
#include "platform/dos_error.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// How much is read between two runs of the watch.
constexpr long kWatchEvery = 64L << 10;

}  // namespace

bool TextReader::Fail(int error) {
  if (onError_ == OnError::kRuntimeError) RuntimeError(error);
  physicalEnd_ = true;
  len_ = pos_ = 0;
  return false;
}

bool TextReader::Fill() {
  if (physicalEnd_) return false;
  if (consumed_ >= nextWatch_) {
    nextWatch_ = consumed_ + kWatchEvery;
    if (consumed_ > 0) TickWatch();
  }
  // Everything in the buffer has been taken: it may be replaced.
  if (const std::size_t want = !buf_ ? kFirstBuffer : len_ == size_ ? kLongBuffer : size_; want != size_) {
    buf_.reset(new (std::nothrow) unsigned char[want]);
    if (!buf_) RuntimeError(DosError::kHeapOverflow);  // a block that cannot be had stops the program
    size_ = want;
  }
  int error = 0;
  const long n = file_.Read(buf_.get(), size_, error);
  if (n < 0) return Fail(error);
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  if (n == 0) {
    physicalEnd_ = true;
    return false;
  }
  consumed_ += n;
  // A file that goes on past the limit is taken for a damaged one.
  if (consumed_ > limit_) return Fail(DosError::kDiskReadError);
  return true;
}

int TextReader::PeekByte() {
  if (pos_ < len_) return buf_[pos_];
  if (!Fill()) return -1;
  return buf_[0];
}

int TextReader::Peek() {
  const int c = PeekByte();
  return c == kEndOfFile ? -1 : c;
}

ShortString TextReader::ReadLine() {
  ShortString line;
  for (;;) {
    const int c = Peek();
    if (c < 0) return line;
    Skip();
    if (c == '\n') return line;
    if (c == '\r') {
      if (Peek() == '\n') Skip();
      return line;
    }
    line.Append(static_cast<char>(c));  // what passes 255 is dropped
  }
}

void TextReader::TakeLine(ShortString& out, std::size_t n, bool lfEndsLine) {
  while (n > 0) {
    const int c = Peek();
    if (c < 0 || c == '\r' || (lfEndsLine && c == '\n')) return;
    // Everything before the next byte that ends the line or the text, out of
    // the buffer in one piece (a screen file's lines are most of its bytes).
    const char* from = reinterpret_cast<const char*>(buf_.get() + pos_);
    std::size_t run = std::min(n, len_ - pos_);
    for (const char end : {'\r', static_cast<char>(kEndOfFile), '\n'}) {
      if (end == '\n' && !lfEndsLine) continue;
      if (const void* at = std::memchr(from, end, run))
        run = static_cast<std::size_t>(static_cast<const char*>(at) - from);
    }
    out.Append(std::string_view(from, run));  // what passes 255 is dropped
    pos_ += run;
    n -= run;
  }
}

std::string_view TextReader::LineAhead(std::size_t n, bool& whole, bool lfEndsLine) {
  whole = Peek() < 0;
  if (whole) return {};
  const char* from = reinterpret_cast<const char*>(buf_.get() + pos_);
  const std::size_t held = len_ - pos_;
  const std::string_view ahead(from, std::min(n, held));
  static constexpr char kEnds[] = {'\r', static_cast<char>(kEndOfFile), '\n'};
  const std::size_t end = FindFirstByteOf(ahead, {kEnds, lfEndsLine ? 3u : 2u});
  // The buffer's last byte reached with the line going on: more of it may
  // come with the next read, unless the file is at its end.
  whole = end != std::string_view::npos || (ahead.size() == held && physicalEnd_);
  return ahead.substr(0, end);
}

int TextReader::ReadChar() {
  const int c = Peek();
  if (c < 0) return kEndOfFile;
  Skip();
  return c;
}

void TextReader::SkipToLineEnd() {
  for (int c = Peek(); c >= 0 && c != '\r' && c != '\n'; c = Peek()) Skip();
}

void TextReader::SkipPastBlank() {
  for (int c = Peek(); c >= 0 && c != '\r' && c != '\n'; c = Peek()) {
    Skip();
    if (c == ' ') return;
  }
}

std::int32_t TextReader::ReadNumber() {
  int c = Peek();
  while (c >= 0 && c <= ' ') {
    Skip();
    c = Peek();
  }
  ShortString run;
  while (c > ' ') {
    run.Append(static_cast<char>(c));
    Skip();
    c = Peek();
  }
  return StrToNum(run.view());
}

int TextReader::Close() {
  int error = 0;
  if (file_.IsOpen() && !file_.Close(error)) return error ? error : DosError::kInvalidHandle;
  return 0;
}

}  // namespace dudazir
