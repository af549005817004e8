#include "window/ClockDialog.h"

#include <string>

#include "protocols/NtpServer.h"

namespace korvane::window {

bool ClockDialog::ServerFits(std::string_view server) {
    return protocols::KindOfNtpServer(server) != protocols::NtpServerKind::Invalid;
}

bool ClockDialog::Ok(bool useNtp, std::string_view server) {
    if (m_sent) return true;
    if (useNtp && !ServerFits(server)) return false;
    m_sent = true;
    m_target.SetClocks(useNtp ? std::optional<std::string>(server) : std::nullopt);
    return true;
}

}  // namespace korvane::window
