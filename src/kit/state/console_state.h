// What the sysop console keeps: chat, the status banner, the screen stack,
// the snapshot, and the node's console server. Owned by src/kit/console/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kit/screen/cell_model.h"

namespace dudazir {

// Rows 1-24 and the cursor's window position.
struct SavedScreen {
  std::array<Cell, 24 * 80> cells;
  std::uint8_t cursorX = 1, cursorY = 1;
};

struct ScreenSnapshotData {
  std::array<Cell, 25 * 80> cells;
  int cursorCol = 1, cursorRow = 1;
};

inline constexpr int kMaxScreenDepth = 8;

// A part whose type only its owner's sources know (the console server's
// connections): held here, made and destroyed by the owner's functions.
template <typename T>
struct PartDeleter {
  void (*destroy)(T*) = nullptr;
  void operator()(T* part) const {
    if (destroy) destroy(part);
  }
};
template <typename T>
using OwnedPart = std::unique_ptr<T, PartDeleter<T>>;

// The node's console on its socket: its listener, the consoles attached, the
// keys they typed (src/kit/console/console_server.cpp).
struct ConsoleServerState;

struct ConsoleState {
  bool ChatActive = false;
  std::int32_t BannerPos = 0;
  std::int32_t BannerTick = 0;
  std::uint8_t ScreenDepth = 0;
  // Pushes refused because the stack was full; each one's pop does nothing.
  std::uint8_t RefusedPushes = 0;
  std::array<std::unique_ptr<SavedScreen>, kMaxScreenDepth> ScreenStack;
  ScreenSnapshotData ScreenSnapshot;
  OwnedPart<ConsoleServerState> Server;  // made when the node's console is first served
};

}  // namespace dudazir
