// The dudazir door kit: everything a door needs, in one include.
#pragma once

#include <dudazir/colours.h>
#include <dudazir/files.h>
#include <dudazir/format.h>
#include <dudazir/hooks.h>
#include <dudazir/keys.h>
#include <dudazir/log.h>
#include <dudazir/macros.h>
#include <dudazir/output.h>
#include <dudazir/prompts.h>
#include <dudazir/screens.h>
#include <dudazir/session.h>
#include <dudazir/startup.h>
#include <dudazir/text_files.h>
#include <dudazir/time.h>
#include <dudazir/windows.h>

namespace dudazir {}  // namespace dudazir
