#pragma once

#include "protocols/ChannelSource.h"
#include "protocols/ProtocolRow.h"

namespace korvane::moi {

// The registry row of the protocol and its factory.
protocols::ProtocolRow MoiRow();
// The protocol as a ChannelSource carries it.
protocols::ChannelFormat MoiFormat();

}  // namespace korvane::moi
