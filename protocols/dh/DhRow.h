#pragma once

#include "protocols/ChannelSource.h"
#include "protocols/ProtocolRow.h"

namespace korvane::dh {

// The registry row of the protocol and its factory.
protocols::ProtocolRow DhRow();
// The protocol as a ChannelSource carries it.
protocols::ChannelFormat DhFormat();

}  // namespace korvane::dh
