#include "discovery/SearchChannel.h"
#include "texts/Settings.h"
#include "ui/CKorvaneApp.h"

int main(int argc, char** argv) {
    // Fixed search ports, for a firewall rule that names them; a base that does not fit draws them.
    const auto base =
        korvane::texts::LoadSearchPortBase(korvane::texts::SettingsPath(korvane::texts::ExecutableDir()));
    if (base && korvane::discovery::SearchPortBaseFits(static_cast<long>(*base))) {
        korvane::discovery::SetSearchPortBase(static_cast<std::uint16_t>(*base));
    }
    korvane::ui::CKorvaneApp theApp(argc, argv);
    theApp.InitInstance();
    return 0;
}
