// The door-facing calls that give the kit's state to a door: the start-up in
// one call, the hook table, the session parameters and the host records.
#include <dudazir/hooks.h>
#include <dudazir/session.h>
#include <dudazir/startup.h>

#include "kit/drivers/video.h"
#include "kit/session/host_state.h"
#include "kit/session/session_state.h"
#include "platform/real_platform.h"

namespace dudazir {

void StartDoor(int argc, char** argv) {
  InstallRealPlatform();
  VideoInit(argc > 0 ? argv[0] : nullptr);
  SetProgramParams(argc, argv);
  KitInit();
}

void SetDoorVersion(std::string_view version) { Session.DoorVersion = version; }

HookTable& DoorHooks() { return Session.Hooks; }

std::int32_t SessionSpeed() { return Session.SessionSpeed; }
std::int16_t ComPort() { return Session.ComPort; }
std::int16_t NodeNumber() { return Session.NodeNumber; }
bool LocalMode() { return Session.LocalMode; }

bool HostFilesLoaded() { return Host.HostFilesLoaded; }
SessionRecord& CallerRecord() { return Host.Record; }
const ConfigRecord& HostConfig() { return Host.Config; }

}  // namespace dudazir
