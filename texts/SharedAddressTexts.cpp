#include "texts/SharedAddressTexts.h"

#include <array>

#include "texts/TextPattern.h"

namespace korvane::texts {

namespace {

using pattern::Column;
using pattern::Fill;
using pattern::LanguageColumn;

constexpr LanguageColumn kHeader = {"共用地址", "共用位址", "Shared address", "Geteilte Adresse"};

constexpr LanguageColumn kToolTip = {
    "%1 台摄像机使用同一地址 %2。按此地址所做的更改只会到达其中一台。请用“一键匹配”逐台（每一行是一台摄像机）"
    "或用右键菜单中的“全部匹配”为它们分配各自的地址。",
    "%1 台攝影機使用同一位址 "
    "%2。依此位址所做的變更只會到達其中一台。請用「一鍵匹配」逐台（每一列是一台攝影機）"
    "或用右鍵選單中的「全部匹配」為它們分配各自的位址。",
    "%1 cameras answer at %2. A change by this address reaches only one of them. Give them addresses of "
    "their own: IP Match one at a time (each row is one camera), or Match all in the context menu.",
    "%1 Kameras antworten unter %2. Eine Änderung über diese Adresse erreicht nur eine von ihnen. Geben Sie "
    "ihnen eigene Adressen: einzeln mit „Ein Schlüsselspiel“ (jede Zeile ist eine Kamera) oder mit „Alle "
    "abgleichen“ im Kontextmenü.",
};

constexpr LanguageColumn kEntry = {"全部匹配", "全部匹配", "Match all", "Alle abgleichen"};

constexpr LanguageColumn kQuestion = {
    "为 %1 "
    "台摄像机在本机子网内分配各自的地址？将移动本机子网以外的每台摄像机，以及每个共用地址上除一台以外的所有摄"
    "像机。",
    "為 %1 "
    "台攝影機在本機子網路內分配各自的位址？將移動本機子網路以外的每台攝影機，以及每個共用位址上除一台以外的所"
    "有攝影機。",
    "Give %1 cameras addresses of their own in your subnet? Every camera outside your subnets is moved, "
    "and all but one at each shared address.",
    "%1 Kameras eigene Adressen in Ihrem Subnetz geben? Verschoben werden alle Kameras außerhalb Ihrer "
    "Subnetze und an jeder geteilten Adresse alle bis auf eine.",
};

// Indexed by MatchAllText.
constexpr std::array<LanguageColumn, 4> kStatus = {{
    {"全部匹配：正在移动 %1 台摄像机……", "全部匹配：正在移動 %1 台攝影機……", "Match all: moving %1 cameras…",
     "Alle abgleichen: %1 Kameras werden verschoben …"},
    {"全部匹配：无需移动，每台摄像机都已在本机子网内并有各自的地址。",
     "全部匹配：無需移動，每台攝影機都已在本機子網路內並有各自的位址。",
     "Match all: nothing to move; every camera is in your subnet at an address of its own.",
     "Alle abgleichen: Nichts zu verschieben; jede Kamera ist in Ihrem Subnetz und hat eine eigene Adresse."},
    {"全部匹配：已移动 %1 台，失败 %2 台。", "全部匹配：已移動 %1 台，失敗 %2 台。",
     "Match all: moved %1, failed %2.", "Alle abgleichen: %1 verschoben, %2 fehlgeschlagen."},
    {"全部匹配：已移动 %1 台，失败 %2 台。第一个失败：%3",
     "全部匹配：已移動 %1 台，失敗 %2 台。第一個失敗：%3",
     "Match all: moved %1, failed %2. First failure: %3",
     "Alle abgleichen: %1 verschoben, %2 fehlgeschlagen. Erster Fehler: %3"},
}};

}  // namespace

std::string SharedAddressHeader(LanguageIndex language) {
    return std::string(kHeader[Column(language)]);
}

std::string SharedAddressToolTip(LanguageIndex language, std::size_t count, std::string_view address) {
    return Fill(kToolTip[Column(language)], {std::to_string(count), address});
}

std::string MatchAllEntry(LanguageIndex language) {
    return std::string(kEntry[Column(language)]);
}

std::string MatchAllQuestion(LanguageIndex language, std::size_t count) {
    return Fill(kQuestion[Column(language)], {std::to_string(count)});
}

std::string MatchAllStatus(LanguageIndex language, MatchAllText which, std::string_view first,
                           std::string_view second, std::string_view third) {
    return Fill(kStatus[static_cast<std::size_t>(which)][Column(language)], {first, second, third});
}

}  // namespace korvane::texts
