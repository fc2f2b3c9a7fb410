// The door-facing calls that give the kit's state to a door: the start-up in
// one call, the hook table, the session parameters and the host records.
#include <dudazir/hooks.h>
#include <dudazir/session.h>
#include <dudazir/startup.h>

#include "kit/state/kit_state.h"

namespace dudazir {

void SetDoorVersion(std::string_view version) { OwnSession().DoorVersion = version; }

HookTable& DoorHooks() { return OwnSession().Hooks; }

std::int32_t SessionSpeed() { return Session.SessionSpeed; }
std::int16_t ComPort() { return Session.ComPort; }
std::int16_t NodeNumber() { return Session.NodeNumber; }
bool LocalMode() { return Session.LocalMode; }

bool HostFilesLoaded() { return Host.HostFilesLoaded; }
SessionRecord& CallerRecord() { return OwnHost().Record; }
const ConfigRecord& HostConfig() { return Host.Config; }

}  // namespace dudazir
