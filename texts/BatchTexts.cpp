#include "texts/BatchTexts.h"

#include <array>
#include <cstddef>

#include "texts/TextPattern.h"

namespace korvane::texts {

namespace {

using pattern::Column;
using pattern::Fill;
using pattern::LanguageColumn;

constexpr LanguageColumn kMenuEntry = {"批量分配地址……", "批次指派位址……", "Assign addresses…",
                                       "Adressen zuweisen …"};

// Indexed by BatchDialogText.
constexpr std::array<LanguageColumn, 12> kDialog = {{
    {"批量分配地址", "批次指派位址", "Assign addresses", "Adressen zuweisen"},
    {"所选摄像机：%1 台，按列表顺序分配", "所選攝影機：%1 台，依清單順序指派",
     "%1 selected cameras, in the list's order", "%1 ausgewählte Kameras, in der Reihenfolge der Liste"},
    {"起始地址", "起始位址", "Start address", "Startadresse"},
    {"子网掩码", "子網路遮罩", "Subnet mask", "Subnetzmaske"},
    {"网关", "閘道", "Gateway", "Gateway"},
    {"DNS 服务器", "DNS 伺服器", "DNS server", "DNS-Server"},
    {"用户", "使用者", "User", "Benutzer"},
    {"密码", "密碼", "Password", "Kennwort"},
    {"密码留空则使用已保存的登录信息。", "密碼留空則使用已儲存的登入資訊。",
     "Leave the password empty to use the stored login.", "Ohne Kennwort gilt die gespeicherte Anmeldung."},
    {"确定", "確定", "OK", "OK"},
    {"取消", "取消", "Cancel", "Abbrechen"},
    {"已被其他主机或摄像机占用的地址将被跳过。", "已被其他主機或攝影機占用的位址將被略過。",
     "Addresses a host or camera answers for are passed over.",
     "Adressen, für die ein Host oder eine Kamera antwortet, werden übersprungen."},
}};

constexpr LanguageColumn kNoRoom = {
    "从 %1 起，该子网只剩 %2 个地址，但选择了 %3 台摄像机。",
    "從 %1 起，該子網路只剩 %2 個位址，但選擇了 %3 台攝影機。",
    "From %1 the subnet has room for %2 cameras, but %3 are selected.",
    "Ab %1 bietet das Subnetz Platz für %2 Kameras, ausgewählt sind aber %3.",
};

constexpr LanguageColumn kColumnHeader = {"分配状态", "指派狀態", "Assignment", "Zuweisung"};

// Indexed by BatchCameraText.
constexpr std::array<LanguageColumn, 18> kCamera = {{
    {"等待中", "等待中", "waiting", "wartet"},
    {"已发送 %1", "已傳送 %1", "sent %1", "%1 gesendet"},
    {"已以新设置应答（%1）", "已以新設定回應（%1）", "seen with the new settings (%1)",
     "mit den neuen Einstellungen gesehen (%1)"},
    {"已发送 %1，重启后生效", "已傳送 %1，重新啟動後生效", "sent %1; takes it at its next restart",
     "%1 gesendet; gilt nach dem nächsten Neustart"},
    {"失败：已不在列表中", "失敗：已不在清單中", "failed: no longer listed",
     "fehlgeschlagen: nicht mehr in der Liste"},
    {"失败：子网内已无空闲地址", "失敗：子網路內已無空閒位址", "failed: no free address left in the subnet",
     "fehlgeschlagen: im Subnetz ist keine Adresse mehr frei"},
    {"失败：主机 %2 正在使用 %1", "失敗：主機 %2 正在使用 %1", "failed: host %2 answers for %1",
     "fehlgeschlagen: Host %2 antwortet für %1"},
    {"失败：摄像机 %2 正在使用 %1", "失敗：攝影機 %2 正在使用 %1", "failed: camera %2 has %1",
     "fehlgeschlagen: Kamera %2 hat %1"},
    {"失败：%1 被分配了两次", "失敗：%1 被指派了兩次", "failed: %1 is planned twice",
     "fehlgeschlagen: %1 ist doppelt geplant"},
    {"失败：%1", "失敗：%1", "failed: %1", "fehlgeschlagen: %1"},
    {"未发送：另一台摄像机未通过检查", "未傳送：另一台攝影機未通過檢查",
     "not sent: another camera did not pass the check",
     "nicht gesendet: eine andere Kamera hat die Prüfung nicht bestanden"},
    {"失败：摄像机未应答", "失敗：攝影機未回應", "failed: the camera did not answer",
     "fehlgeschlagen: die Kamera hat nicht geantwortet"},
    {"失败：发送 %1 后未再应答", "失敗：傳送 %1 後未再回應", "failed: not seen since %1 was sent",
     "fehlgeschlagen: seit dem Senden von %1 nicht mehr gesehen"},
    {"失败：仍以其他设置应答（可能是密码不对）", "失敗：仍以其他設定回應（可能是密碼不對）",
     "failed: still answers with other settings (likely its password)",
     "fehlgeschlagen: antwortet weiter mit anderen Einstellungen (vermutlich das Kennwort)"},
    {"失败：登录被拒绝", "失敗：登入被拒絕", "failed: login refused", "fehlgeschlagen: Anmeldung abgelehnt"},
    {"失败：无法连接", "失敗：無法連線", "failed: unreachable", "fehlgeschlagen: nicht erreichbar"},
    {"失败：设备服务出错 %1", "失敗：裝置服務出錯 %1", "failed: the device service answered with an error %1",
     "fehlgeschlagen: der Gerätedienst meldete einen Fehler %1"},
    {"失败：%1", "失敗：%1", "failed: %1", "fehlgeschlagen: %1"},
}};

// Indexed by BatchStatusLineText.
constexpr std::array<LanguageColumn, 2> kStatusLines = {{
    {"正在为 %1 台摄像机分配地址……", "正在為 %1 台攝影機指派位址……", "Assigning addresses to %1 cameras…",
     "%1 Kameras erhalten ihre Adressen …"},
    {"%1 / %2 台摄像机已采用新地址。", "%1 / %2 台攝影機已採用新位址。",
     "%1 of %2 cameras took their new addresses.", "%1 von %2 Kameras haben ihre neuen Adressen übernommen."},
}};

}  // namespace

std::string BatchMenuEntry(LanguageIndex language) {
    return std::string(kMenuEntry[Column(language)]);
}

std::string BatchDialog(LanguageIndex language, BatchDialogText which, std::string_view first) {
    return Fill(kDialog[static_cast<std::size_t>(which)][Column(language)], {first});
}

std::string BatchNoRoomMessage(LanguageIndex language, std::string_view start, std::size_t room,
                               std::size_t cameras) {
    return Fill(kNoRoom[Column(language)], {start, std::to_string(room), std::to_string(cameras)});
}

std::string BatchColumnHeader(LanguageIndex language) {
    return std::string(kColumnHeader[Column(language)]);
}

std::string BatchCamera(LanguageIndex language, BatchCameraText which, std::string_view first,
                        std::string_view second) {
    return Fill(kCamera[static_cast<std::size_t>(which)][Column(language)], {first, second});
}

std::string BatchStatusLine(LanguageIndex language, BatchStatusLineText which, std::string_view first,
                            std::string_view second) {
    return Fill(kStatusLines[static_cast<std::size_t>(which)][Column(language)], {first, second});
}

}  // namespace korvane::texts
