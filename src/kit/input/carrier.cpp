#include "kit/input/carrier.h"

#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "platform/fossil.h"

bool CheckCarrier() { return FossilCarrier() || Session.LocalMode; }

void HangUp(std::uint16_t, std::uint16_t) { KitExit(0); }

void StuffKey(std::uint8_t, std::uint8_t) {}
