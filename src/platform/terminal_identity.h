// Which device a descriptor or a path stands for, so that every name of one
// terminal compares equal: another descriptor of it, /dev/tty for the
// controlling terminal, a pseudo-terminal's master for its slave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dudazir {

struct DeviceId {
  std::uint64_t device = 0;  // a character device's number; else the file system's
  std::uint64_t inode = 0;   // 0 for character devices
  bool operator==(const DeviceId&) const = default;
};

// None when the descriptor is not open.
std::optional<DeviceId> DeviceOfFd(int fd);
// None when nothing of that name can be told (it does not exist).
std::optional<DeviceId> DeviceOfPath(const std::string& path);
// True when both descriptors are open and stand for the same device.
bool SameDevice(int fdA, int fdB);

// The devices a line setting names ("fd:N", "telnet:N", "stdio", or a device
// path); `known` is false when the setting names something whose device
// cannot be told, which counts as possibly anything.
struct LineDevices {
  std::vector<DeviceId> devices;
  bool known = true;
};
LineDevices DevicesOfLineSetting(std::string_view value);

// True when fd is a terminal that was made for this program: the program
// leads the session whose controlling terminal it is (a host started the
// door on a pseudo-terminal of its own, as a relay to its caller does). A
// terminal a sysop runs the door in belongs to the sysop's shell's session.
bool LeadsTheSessionOf(int fd);

}  // namespace dudazir
