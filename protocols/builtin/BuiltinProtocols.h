#pragma once

#include "protocols/Registry.h"

namespace korvane::builtin {

// The program's registry: DH, MO_I and ONVIF in that order (the order they are opened and
// searched). A test adds its own rows before it makes a list.
protocols::Registry& Protocols();

}  // namespace korvane::builtin
