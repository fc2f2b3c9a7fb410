// The caller's UTF-8 decoder: whatever arrives (overlong forms, surrogates,
// cut sequences, 0xFE/0xFF), it never gives more bytes than it took, never
// a control byte for a character, and never stalls: a plain letter after
// any input comes through as itself. Text the door encodes comes back whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_target.h"
#include "platform/utf8.h"

using namespace dudazir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Utf8ToCp437 d;
  std::size_t out = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const int b = d.Take(data[i]);
    if (b < 0) continue;
    ++out;
    if (b >= 0x80 && data[i] < 0x80) __builtin_trap();
    if (b < 0x80 && b != data[i]) __builtin_trap();
  }
  if (out > size) __builtin_trap();
  if (d.Take('a') != 'a') __builtin_trap();

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string encoded;
  AppendCp437AsUtf8(encoded, text);
  Utf8ToCp437 back;
  std::string decoded;
  for (char c : encoded) {
    const int b = back.Take(static_cast<std::uint8_t>(c));
    if (b >= 0) decoded += static_cast<char>(b);
  }
  std::string want;
  for (char c : text)
    if (static_cast<std::uint8_t>(c) != 0x7F) want += c;  // the house, a picture of DEL
  if (decoded != want) __builtin_trap();
  return 0;
}
