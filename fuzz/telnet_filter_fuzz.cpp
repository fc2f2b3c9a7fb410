// The telnet input filter. The input is read two ways: as raw bytes from a
// caller (no crash, answers bounded by the commands that asked for them),
// and as a recipe for a well-formed stream of data bytes, commands and
// subnegotiations, fed a byte at a time so that every command is cut at
// every boundary: exactly the data bytes come out, in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_target.h"
#include "platform/telnet.h"

using namespace dudazir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    // Also a filter that asked for the terminal type: one request for the
    // name more, at most, and a name of printable ASCII only.
    TelnetFilter f, typed;
    typed.AskTerminalType();
    typed.Replies().clear();
    std::size_t negotiations = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (i > 0 && data[i - 1] == 255 && data[i] >= 251 && data[i] <= 254) ++negotiations;
      f.Take(data[i]);
      typed.Take(data[i]);
    }
    if (f.Replies().size() > 3 * negotiations) __builtin_trap();
    if (typed.Replies().size() > 3 * negotiations + 6) __builtin_trap();
    if (typed.TerminalType().size() > 40) __builtin_trap();
    for (char c : typed.TerminalType())
      if (c <= 0x20 || c >= 0x7F) __builtin_trap();
  }
  std::string stream, expected;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t op = data[i], v = data[i + 1];
    switch (op % 4) {
      case 0:  // a data byte
        expected += static_cast<char>(v);
        stream += static_cast<char>(v);
        if (v == 255) stream += static_cast<char>(v);
        break;
      case 1:  // WILL, WONT, DO, DONT and an option
        stream += static_cast<char>(255);
        stream += static_cast<char>(251 + op / 4 % 4);
        stream += static_cast<char>(v);
        break;
      case 2: {  // a subnegotiation of a few bytes, 255 doubled inside
        stream += static_cast<char>(255);
        stream += static_cast<char>(250);
        for (int k = 0; k <= op / 4 % 8; ++k) {
          const char b = static_cast<char>(v + k * 37);
          stream += b;
          if (static_cast<std::uint8_t>(b) == 255) stream += b;
        }
        stream += static_cast<char>(255);
        stream += static_cast<char>(240);
        break;
      }
      default:  // a two-byte command (NOP, GA, AYT, ...)
        stream += static_cast<char>(255);
        stream += static_cast<char>(241 + v % 9);
        break;
    }
  }
  TelnetFilter f;
  std::string got;
  for (char c : stream) {
    const int d = f.Take(static_cast<std::uint8_t>(c));
    if (d >= 0) got += static_cast<char>(d);
  }
  if (got != expected) __builtin_trap();
  return 0;
}
