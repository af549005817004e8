#include "protocols/builtin/BuiltinProtocols.h"

#include "protocols/dh/DhRow.h"
#include "protocols/moi/MoiRow.h"
#include "protocols/onvif/OnvifRow.h"

namespace korvane::builtin {

protocols::Registry& Protocols() {
    static protocols::Registry registry = [] {
        protocols::Registry rows;
        rows.Add(dh::DhRow());
        rows.Add(moi::MoiRow());
        rows.Add(onvif::OnvifRow());
        return rows;
    }();
    return registry;
}

}  // namespace korvane::builtin
