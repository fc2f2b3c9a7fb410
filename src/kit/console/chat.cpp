#include "kit/console/chat.h"

#include <dudazir/key_codes.h>
#include "kit/console/screen_stack.h"
#include "kit/input/keys.h"
#include "kit/output/colour_codes.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"

namespace dudazir {

namespace {

void Echo(std::int32_t k) {
  switch (k) {
    case 8:
      EmitText("\b \b");
      return;
    case 13:
      EmitText("\r\n");
      return;
    case KeyCode::kUp:
      EmitText("\x1b[A");
      return;
    case KeyCode::kDown:
      EmitText("\n");
      return;
    case KeyCode::kLeft:
      EmitText("\x1b[D");
      return;
    case KeyCode::kRight:
      EmitText("\x1b[C");
      return;
    default:
      if (k >= 3 && k <= 255) {
        const char c = static_cast<char>(k);
        WriteColour(0, Input.LastKeyLocal ? 10 : 11, 0, std::string_view(&c, 1));
      }
  }
}

}  // namespace

void Chat() {
  if (Sysop.ChatActive) return;
  OwnSysop().ChatActive = true;
  PushScreen();
  ClearScreen();
  DrawTitleBar(2, 0, "RIRI-Z-ARUVA CHATTER!", static_cast<char>(196));
  for (;;) {
    const std::int32_t k = GetKey();
    // With the carrier gone (and the door told to carry on) every key is a
    // made-up Enter: there is nobody left to chat with.
    if (Input.CarrierLost) break;
    Echo(k);
    if (k == KeyCode::kEscape) break;
  }
  PopScreen();
  OwnSysop().ChatActive = false;
}

}  // namespace dudazir
