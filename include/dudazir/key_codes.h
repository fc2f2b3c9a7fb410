// The kit's key codes, one table for every side: 0-255 a code page 437
// character, 256 + the BIOS scan code an extended key. A few codes below 256
// carry a meaning of their own in the key routines.
#pragma once

#include <cstdint>

namespace dudazir {

namespace KeyCode {
inline constexpr int kExtended = 256;  // extended keys start here: 256 + scan code

// Codes the key routines give besides characters.
inline constexpr int kHotKeyDone = 2;  // a sysop hot key was carried out (or Ctrl-O)
inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;  // also what a lost carrier reads as
inline constexpr int kCtrlO = 15;
inline constexpr int kEscape = 27;
inline constexpr int kDelByte = 127;  // what a caller's Delete often sends

inline constexpr int kF1 = 315, kF10 = 324;        // F1-F10: 315-324
inline constexpr int kShiftF1 = 340;               // 340-349
inline constexpr int kCtrlF1 = 350;                // 350-359
inline constexpr int kAltF1 = 360, kAltF10 = 369;  // 360-369
inline constexpr int kF11 = 389, kF12 = 390;
inline constexpr int kHome = 327, kUp = 328, kPgUp = 329, kLeft = 331, kRight = 333;
inline constexpr int kEnd = 335, kDown = 336, kPgDn = 337, kIns = 338, kDel = 339;
inline constexpr int kShiftTab = 271;

// BIOS scan codes of the letters A-Z.
inline constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt and a letter (either case): Alt('c') is 302.
constexpr int Alt(char letter) { return kExtended + kLetterScan[(letter >= 'a' ? letter - 'a' : letter - 'A') % 26]; }
// Function key n (1-10), plain or with Alt.
constexpr int F(int n) { return kF1 + n - 1; }
constexpr int AltF(int n) { return kAltF1 + n - 1; }
// The number (1-10) of a plain or Alt function key; 0 for any other code.
constexpr int FunctionNumber(int code) {
  if (code >= kF1 && code <= kF10) return code - kF1 + 1;
  if (code >= kAltF1 && code <= kAltF10) return code - kAltF1 + 1;
  return 0;
}
}  // namespace KeyCode

}  // namespace dudazir
