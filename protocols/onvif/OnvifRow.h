#pragma once

#include "protocols/ProtocolRow.h"

namespace korvane::onvif {

// The registry row of ONVIF and its factory.
protocols::ProtocolRow OnvifRow();

}  // namespace korvane::onvif
