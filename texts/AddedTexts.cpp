#include "texts/AddedTexts.h"

#include <array>
#include <cstddef>

#include "texts/TextPattern.h"

namespace korvane::texts {

namespace {

using pattern::Column;
using pattern::Fill;
using pattern::LanguageColumn;

// %1 is the refused value, %2 the lower and %3 the upper bound. A new translation must keep these
// numbers, because OutOfRangeBalloon passes its arguments in that order.
constexpr LanguageColumn kOutOfRange = {
    "%1 不是有效项。请指定一个介于 %2 和 %3 之间的值。",
    "%1 不是有效的項目。請指定一個介於 %2 和 %3 之間的值。",
    "%1 is not a valid entry. Specify a value between %2 and %3.",
    "%1 ist kein gültiger Eintrag. Geben Sie einen Wert zwischen %2 und %3 an.",
};

// %1 is the limit in bytes, not in characters; a UTF-8 character can take several bytes, so fewer
// characters may fit.
constexpr LanguageColumn kTooManyBytes = {
    "此处最多可输入 %1 个字节。",
    "此處最多可輸入 %1 個位元組。",
    "At most %1 bytes fit here.",
    "Hier passen höchstens %1 Bytes hinein.",
};

// Indexed by SettingsFieldText.
constexpr std::array<LanguageColumn, 7> kFields = {{
    {"IP 地址", "IP 位址", "IP address", "IP-Adresse"},
    {"子网掩码", "子網路遮罩", "Subnet mask", "Subnetzmaske"},
    {"网关", "閘道", "Gateway", "Gateway"},
    {"DNS 服务器", "DNS 伺服器", "DNS server", "DNS-Server"},
    {"Http 端口", "Http 連接埠", "HTTP port", "HTTP-Port"},
    {"用户名", "用戶名", "User name", "Benutzername"},
    {"密码", "密碼", "Password", "Passwort"},
}};

// Indexed by SettingsProblemText.
constexpr std::array<LanguageColumn, 10> kProblems = {{
    {"不是有效的 IPv4 地址，每一段都须填写 0 到 255 之间的数字。",
     "不是有效的 IPv4 位址，每一段都須填寫 0 到 255 之間的數字。",
     "is not a valid IPv4 address; every part needs a number from 0 to 255.",
     "ist keine gültige IPv4-Adresse; jeder Teil braucht eine Zahl von 0 bis 255."},
    {"必须由连续的 1 后接连续的 0 组成（例如 255.255.255.0）。",
     "必須由連續的 1 後接連續的 0 組成（例如 255.255.255.0）。",
     "must be a run of ones followed by zeros (such as 255.255.255.0).",
     "muss aus durchgehenden Einsen gefolgt von Nullen bestehen (etwa 255.255.255.0)."},
    {"不能为 0.0.0.0。", "不能為 0.0.0.0。", "must not be 0.0.0.0.", "darf nicht 0.0.0.0 sein."},
    {"不能用于摄像机（0.0.0.0、127.x.x.x、组播或保留地址）。",
     "不能用於攝影機（0.0.0.0、127.x.x.x、多點傳送或保留位址）。",
     "cannot be used by a camera (0.0.0.0, 127.x.x.x, multicast or reserved).",
     "kann von keiner Kamera verwendet werden (0.0.0.0, 127.x.x.x, Multicast oder reserviert)."},
    {"是其子网的网络地址。", "是其子網路的網路位址。", "is the network address of its subnet.",
     "ist die Netzadresse ihres Subnetzes."},
    {"是其子网的广播地址。", "是其子網路的廣播位址。", "is the broadcast address of its subnet.",
     "ist die Broadcast-Adresse ihres Subnetzes."},
    {"不在摄像机的子网内。", "不在攝影機的子網路內。", "lies outside the camera's subnet.",
     "liegt außerhalb des Subnetzes der Kamera."},
    {"与摄像机自己的 IP 地址相同。", "與攝影機自己的 IP 位址相同。", "is the camera's own address.",
     "ist die eigene Adresse der Kamera."},
    {"不能为 0。", "不能為 0。", "must not be 0.", "darf nicht 0 sein."},
    {"超过了此类摄像机接受的 13 个字节。", "超過了此類攝影機接受的 13 個位元組。",
     "is longer than the 13 bytes this kind of camera takes.",
     "ist länger als die 13 Bytes, die diese Art Kamera annimmt."},
}};

// Joins the field name (%1) and the problem (%2). The Chinese columns join them directly, the
// English and German ones with a space, so the problem texts carry no leading blank of their own.
constexpr LanguageColumn kMessage = {"%1%2", "%1%2", "%1 %2", "%1 %2"};

}  // namespace

// The value is wider than the bounds so that a typed number beyond int can still be quoted. With
// 300, 0 and 255 the English text reads "300 is not a valid entry. Specify a value between 0 and
// 255."
std::string OutOfRangeBalloon(LanguageIndex language, long long value, int low, int high) {
    return Fill(kOutOfRange[Column(language)],
                {std::to_string(value), std::to_string(low), std::to_string(high)});
}

// Only quotes the limit; counting the bytes is left to the caller.
std::string TooManyBytesBalloon(LanguageIndex language, int maxBytes) {
    return Fill(kTooManyBytes[Column(language)], {std::to_string(maxBytes)});
}

// Both enum values serve directly as row numbers, so a new enumerator needs its row at the same
// position in kFields or kProblems.
std::string SettingsMessage(LanguageIndex language, SettingsFieldText field, SettingsProblemText problem) {
    const std::size_t column = Column(language);
    // Mask with MaskEmpty in English takes "Subnet mask" from row 1 and "must not be 0.0.0.0."
    // from row 2, giving "Subnet mask must not be 0.0.0.0."
    return Fill(kMessage[column], {std::string(kFields[static_cast<std::size_t>(field)][column]),
                                   std::string(kProblems[static_cast<std::size_t>(problem)][column])});
}

namespace {

// Has no placeholders, so AddressInUseTitle copies it without going through Fill.
constexpr LanguageColumn kAddressInUseTitle = {"地址已被占用", "位址已被佔用", "Address in use",
                                               "Adresse belegt"};

// %1 is the contested IP address and %2 the link address of the device that holds it. The blank
// line sets the explanation apart from the question to be answered.
constexpr LanguageColumn kAddressInUse = {
    "%1 已被另一台设备 (%2) 使用。再分配给这台摄像机会使其中一台设备掉线。\n\n仍然发送吗？",
    "%1 已被另一台裝置 (%2) 使用。再指派給這台攝影機會使其中一台裝置斷線。\n\n仍然傳送嗎？",
    "%1 is in use by another device (%2). Giving it to this camera as well knocks one of them off the "
    "network.\n\nSend it anyway?",
    "%1 wird bereits von einem anderen Gerät (%2) verwendet. Erhält diese Kamera sie ebenfalls, fällt "
    "eines der beiden Geräte aus dem Netz.\n\nTrotzdem senden?",
};

// %1 is the capacity of the list and %2 the number of cameras beyond it, not the total that
// answered.
constexpr LanguageColumn kListLimit = {
    "列表最多容纳 %1 台摄像机；另有 %2 台应答但未列出。",
    "清單最多容納 %1 台攝影機；另有 %2 台回應但未列出。",
    "The list holds at most %1 cameras; %2 more answered and are not listed.",
    "Die Liste fasst höchstens %1 Kameras; %2 weitere haben geantwortet und fehlen.",
};

}  // namespace

namespace {

constexpr LanguageColumn kSearchPortBase = {
    "%1：%2 不可用：%3 个搜索端口 %2..%4 必须位于 1024..65535 之内，且不得包含 3702、8600、10000（0 "
    "表示随机选取端口）",
    "%1：%2 不可用：%3 個搜尋連接埠 %2..%4 必須位於 1024..65535 之內，且不得包含 3702、8600、10000（0 "
    "表示隨機選取連接埠）",
    "%1: %2 does not fit: the %3 search ports %2..%4 must lie in 1024..65535 and hold none of 3702, 8600, "
    "10000 (0 draws the ports)",
    "%1: %2 passt nicht: die %3 Suchports %2..%4 müssen in 1024..65535 liegen und dürfen 3702, 8600, 10000 "
    "nicht enthalten (0 wählt die Ports zufällig)",
};

}  // namespace

std::string SearchPortBaseMessage(LanguageIndex language, std::string_view where, long long base, int span) {
    return Fill(kSearchPortBase[Column(language)], {std::string(where), std::to_string(base),
                                                    std::to_string(span), std::to_string(base + span - 1)});
}

std::string AddressInUseTitle(LanguageIndex language) {
    return std::string(kAddressInUseTitle[Column(language)]);
}

// Both addresses are inserted exactly as given, without any check of their form.
std::string AddressInUseQuestion(LanguageIndex language, std::string_view address,
                                 std::string_view linkAddress) {
    return Fill(kAddressInUse[Column(language)], {std::string(address), std::string(linkAddress)});
}

// With a limit of 10000 and 523 left out, the English note says that 523 more answered. A leftOut
// of 0 would still produce a sentence, so the caller decides whether a note is due.
std::string ListLimitNote(LanguageIndex language, std::size_t limit, std::size_t leftOut) {
    return Fill(kListLimit[Column(language)], {std::to_string(limit), std::to_string(leftOut)});
}

namespace {

// Indexed by OnvifInfoText.
constexpr std::array<LanguageColumn, 5> kOnvifInfo = {{
    {"制造商", "製造商", "Manufacturer", "Hersteller"},
    {"型号", "型號", "Model", "Modell"},
    {"固件版本", "韌體版本", "Firmware version", "Firmware-Version"},
    {"序列号", "序號", "Serial number", "Seriennummer"},
    {"硬件 ID", "硬體 ID", "Hardware ID", "Hardware-ID"},
}};

// Indexed by OnvifFailureText.
constexpr std::array<LanguageColumn, 6> kOnvifFailures = {{
    {"登录被拒绝：摄像机拒绝了用户名或密码。", "登入被拒絕：攝影機拒絕了用戶名或密碼。",
     "Login refused: the camera refused the user name or password.",
     "Anmeldung abgelehnt: Die Kamera hat den Benutzernamen oder das Passwort abgelehnt."},
    {"摄像机只提供会以明文发送密码的登录方式（HTTP Basic），因此未发送密码。",
     "攝影機只提供會以明文傳送密碼的登入方式（HTTP Basic），因此未傳送密碼。",
     "The camera offers only a login that would send the password in the clear (HTTP Basic), so the "
     "password was not sent.",
     "Die Kamera bietet nur eine Anmeldung, die das Passwort im Klartext senden würde (HTTP Basic); das "
     "Passwort wurde daher nicht gesendet."},
    {"无法连接摄像机的设备服务。", "無法連線攝影機的裝置服務。",
     "The camera's device service cannot be reached.", "Der Gerätedienst der Kamera ist nicht erreichbar."},
    {"摄像机未及时应答。", "攝影機未及時回應。", "The camera did not answer in time.",
     "Die Kamera hat nicht rechtzeitig geantwortet."},
    {"摄像机拒绝了请求：%1", "攝影機拒絕了請求：%1", "The camera refused the request: %1",
     "Die Kamera hat die Anfrage abgelehnt: %1"},
    {"无法理解摄像机的应答。", "無法理解攝影機的回應。", "The camera's answer could not be understood.",
     "Die Antwort der Kamera ist nicht verständlich."},
}};

// Second sentence of an ONVIF failure when no part of the change was sent.
constexpr LanguageColumn kNothingChanged = {"未做任何更改。", "未做任何變更。", "Nothing was changed.",
                                            "Es wurde nichts geändert."};
// Worded as a possibility, because a failed request does not show how much the camera had already
// taken.
constexpr LanguageColumn kPartlySent = {"部分更改可能已生效。", "部分變更可能已生效。",
                                        "Part of the change may have been taken.",
                                        "Ein Teil der Änderung wurde möglicherweise übernommen."};
// Joins the failure (%1) and its consequence (%2), with a space between sentences in English and
// German but none in Chinese.
constexpr LanguageColumn kSentence = {"%1%2", "%1%2", "%1 %2", "%1 %2"};

constexpr LanguageColumn kRestartTitle = {"重启摄像机", "重新啟動攝影機", "Restart camera",
                                          "Kamera neu starten"};
// Two paragraphs: why the restart is needed, then the question itself.
constexpr LanguageColumn kRestartQuestion = {
    "摄像机重启后才会使用新的设置。\n\n现在重启吗？",
    "攝影機重新啟動後才會使用新的設定。\n\n現在重新啟動嗎？",
    "The camera takes the new settings only when it restarts.\n\nRestart it now?",
    "Die Kamera übernimmt die neuen Einstellungen erst bei einem Neustart.\n\nJetzt neu starten?",
};
constexpr LanguageColumn kWaitsForRestart = {
    "摄像机已接收新的设置，将在重启后生效。",
    "攝影機已接收新的設定，將在重新啟動後生效。",
    "The camera took the new settings; they take effect when it restarts.",
    "Die Kamera hat die neuen Einstellungen angenommen; sie gelten nach ihrem nächsten Neustart.",
};

constexpr LanguageColumn kResendTitle = {"通过广播发送", "透過廣播傳送", "Send by broadcast",
                                         "Per Broadcast senden"};
constexpr LanguageColumn kResendQuestion = {
    "%1 未接受发送到其自身地址的更改，仍以原设置应答。\n\n若通过广播再次发送，网段内的每台主机都能读取其中的"
    "用户名和密码。\n\n仍要通过广播发送吗？",
    "%1 未接受傳送到其自身位址的變更，仍以原設定回應。\n\n若透過廣播再次傳送，網段內的每台主機都能讀取其中的"
    "用戶名和密碼。\n\n仍要透過廣播傳送嗎？",
    "%1 did not take the change sent to its own address; it still answers with its old settings.\n\n"
    "Sent again by broadcast, the change reaches every host on the segment, and each of them can read "
    "the user name and password in it.\n\nSend it by broadcast?",
    "Die Kamera %1 hat die an ihre eigene Adresse gesendete Änderung nicht übernommen und antwortet "
    "weiterhin mit den alten Einstellungen.\n\nPer Broadcast erneut gesendet, erreicht die Änderung jeden "
    "Rechner im Segment, und jeder von ihnen kann den Benutzernamen und das Passwort darin lesen.\n\n"
    "Per Broadcast senden?",
};

}  // namespace

// The enum value selects the row, so the order of OnvifInfoText and of kOnvifInfo must stay the
// same.
std::string OnvifInfoLabel(LanguageIndex language, OnvifInfoText which) {
    return std::string(kOnvifInfo[static_cast<std::size_t>(which)][Column(language)]);
}

// Fills in two rounds: first the camera's reason into the failure text, then that text and its
// consequence into one message.
std::string OnvifFailureMessage(LanguageIndex language, OnvifFailureText failure, bool partlySent,
                                std::string_view reason) {
    const std::size_t column = Column(language);
    // Only the Fault row contains %1, so a reason passed with another failure is ignored. An empty
    // reason with Fault leaves the text ending after its colon.
    const std::string what =
        Fill(kOnvifFailures[static_cast<std::size_t>(failure)][column], {std::string(reason)});
    // Timeout with partlySent false gives "The camera did not answer in time. Nothing was
    // changed." A "%1" inside the camera's reason survives this round, since Fill does not scan
    // its arguments.
    return Fill(kSentence[column], {what, std::string((partlySent ? kPartlySent : kNothingChanged)[column])});
}

std::string RestartTitle(LanguageIndex language) {
    return std::string(kRestartTitle[Column(language)]);
}

std::string RestartQuestion(LanguageIndex language) {
    return std::string(kRestartQuestion[Column(language)]);
}

std::string WaitsForRestartNote(LanguageIndex language) {
    return std::string(kWaitsForRestart[Column(language)]);
}

std::string ResendByBroadcastTitle(LanguageIndex language) {
    return std::string(kResendTitle[Column(language)]);
}

std::string ResendByBroadcastQuestion(LanguageIndex language, std::string_view address) {
    return Fill(kResendQuestion[Column(language)], {std::string(address)});
}

namespace {

constexpr LanguageColumn kTaskFailed = {
    "操作未能完成（%1）。未再进行其他操作，可以重试。",
    "操作未能完成（%1）。未再進行其他操作，可以重試。",
    "The operation did not finish (%1). Nothing more was done; you can try again.",
    "Der Vorgang wurde nicht abgeschlossen (%1). Sonst wurde nichts getan; Sie können es erneut versuchen.",
};

constexpr LanguageColumn kUnknownError = {"未知错误", "未知錯誤", "unknown error", "unbekannter Fehler"};

}  // namespace

std::string TaskFailedMessage(LanguageIndex language, std::string_view reason) {
    const std::size_t column = Column(language);
    return Fill(kTaskFailed[column], {std::string(reason.empty() ? kUnknownError[column] : reason)});
}

namespace {

// Indexed by StatusLineText.
constexpr std::array<LanguageColumn, 25> kStatusLines = {{
    {"正在搜索摄像机……已找到 %1 台", "正在搜尋攝影機……已找到 %1 台", "Searching for cameras… %1 found so far",
     "Suche nach Kameras … bisher %1 gefunden"},
    {"找到 %1 台摄像机。", "找到 %1 台攝影機。", "%1 cameras found.", "%1 Kameras gefunden."},
    {"正在为 %1 进行一键匹配……", "正在為 %1 進行一鍵匹配……", "IP match of %1…", "IP-Abgleich von %1 …"},
    {"已将 %1 改为 %2。", "已將 %1 改為 %2。", "Moved %1 to %2.", "%1 wurde auf %2 umgestellt."},
    {"%1 未接受改为 %2 的更改：它仍以原设置应答，可能需要其密码。",
     "%1 未接受改為 %2 的變更：它仍以原設定回應，可能需要其密碼。",
     "%1 did not take the change to %2: it still answers with its old settings; it may need its password.",
     "%1 hat die Änderung auf %2 nicht übernommen: Sie antwortet weiter mit den alten Einstellungen und "
     "braucht vielleicht ihr Passwort."},
    {"已向 %1 发送 %2，但此后它没有应答。", "已向 %1 傳送 %2，但此後它沒有回應。",
     "Sent %2 to %1, but it has not answered since.",
     "%2 wurde an %1 gesendet, aber die Kamera hat seitdem nicht geantwortet."},
    {"%1 已在本机子网内，未发送任何内容。", "%1 已在本機子網路內，未傳送任何內容。",
     "%1 is already in your subnet; nothing was sent.",
     "%1 ist bereits in Ihrem Subnetz; es wurde nichts gesendet."},
    {"本机子网内没有可分配给 %1 的空闲地址，未发送任何内容。",
     "本機子網路內沒有可分配給 %1 的空閒位址，未傳送任何內容。",
     "No free address for %1 in your subnet; nothing was sent.",
     "In Ihrem Subnetz ist keine Adresse für %1 frei; es wurde nichts gesendet."},
    {"为 %1 规划的设置未通过检查，未发送任何内容。", "為 %1 規劃的設定未通過檢查，未傳送任何內容。",
     "The settings planned for %1 do not pass the check; nothing was sent.",
     "Die für %1 geplanten Einstellungen bestehen die Prüfung nicht; es wurde nichts gesendet."},
    {"%1 未提供本机可访问的设备服务，未发送任何内容。", "%1 未提供本機可存取的裝置服務，未傳送任何內容。",
     "%1 named no device service this computer may reach; nothing was sent.",
     "%1 nennt keinen Gerätedienst, den dieser Computer erreichen darf; es wurde nichts gesendet."},
    {"该摄像机已不在列表中，未执行任何操作。", "該攝影機已不在清單中，未執行任何操作。",
     "The camera is no longer listed; nothing was done.",
     "Die Kamera ist nicht mehr in der Liste; es wurde nichts getan."},
    {"已向 %1 发送网络设置。", "已向 %1 傳送網路設定。", "Network settings sent to %1.",
     "Netzwerkeinstellungen an %1 gesendet."},
    {"%1 已采用新的网络设置。", "%1 已採用新的網路設定。", "%1 took the new network settings.",
     "%1 hat die neuen Netzwerkeinstellungen übernommen."},
    {"%1 未接受新的网络设置，仍以原设置应答。", "%1 未接受新的網路設定，仍以原設定回應。",
     "%1 did not take the new network settings; it still answers with its old ones.",
     "%1 hat die neuen Netzwerkeinstellungen nicht übernommen und antwortet weiterhin mit den alten."},
    {"已通过广播向 %1 再次发送网络设置。", "已透過廣播向 %1 再次傳送網路設定。",
     "Network settings sent to %1 again by broadcast.",
     "Netzwerkeinstellungen erneut per Broadcast an %1 gesendet."},
    {"正在打开 %1……", "正在開啟 %1……", "Opening %1…", "%1 wird geöffnet …"},
    {"已在浏览器中打开 %1。", "已在瀏覽器中開啟 %1。", "Opened %1 in the browser.",
     "%1 wurde im Browser geöffnet."},
    {"未找到可打开 %1 的浏览器。", "找不到可開啟 %1 的瀏覽器。", "No browser found to open %1.",
     "Kein Browser gefunden, der %1 öffnen kann."},
    {"无法启动浏览器打开 %1。", "無法啟動瀏覽器開啟 %1。", "The browser could not be started for %1.",
     "Der Browser konnte für %1 nicht gestartet werden."},
    {"已清除 ARP 缓存。", "已清除 ARP 快取。", "ARP cache cleared.", "ARP-Cache geleert."},
    {"无法清除 ARP 缓存（需要管理员权限）。", "無法清除 ARP 快取（需要系統管理員權限）。",
     "The ARP cache could not be cleared (this needs administrator rights).",
     "Der ARP-Cache konnte nicht geleert werden (dazu sind Administratorrechte nötig)."},
    {"已复制 %1 行。", "已複製 %1 列。", "%1 rows copied.", "%1 Zeilen kopiert."},
    {"已将 %1 台摄像机写入 %2。", "已將 %1 台攝影機寫入 %2。", "%1 cameras written to %2.",
     "%1 Kameras in %2 geschrieben."},
    {"无法写入 %1，请选择可写入的文件夹。", "無法寫入 %1，請選擇可寫入的資料夾。",
     "Could not write %1; choose a folder you may write to.",
     "%1 konnte nicht geschrieben werden; wählen Sie einen Ordner, in den Sie schreiben dürfen."},
    {"%1", "%1", "%1", "%1"},
}};

// Indexed by AddedColumnText. German's "Modell" already heads the original first column.
constexpr std::array<LanguageColumn, 5> kAddedColumns = {{
    {"协议", "協定", "Protocol", "Protokoll"},
    {"MAC 地址", "MAC 位址", "MAC address", "MAC-Adresse"},
    {"型号", "型號", "Model", "Modellbezeichnung"},
    {"序列号", "序號", "Serial number", "Seriennummer"},
    {"固件版本", "韌體版本", "Firmware", "Firmware"},
}};

// Indexed by ListMenuText.
constexpr std::array<LanguageColumn, 3> kListMenu = {{
    {"复制\tCtrl+C", "複製\tCtrl+C", "Copy\tCtrl+C", "Kopieren\tStrg+C"},
    {"将列表导出为 CSV……", "將清單匯出為 CSV……", "Export list as CSV…", "Liste als CSV exportieren …"},
    {"将列表导出为 JSON……", "將清單匯出為 JSON……", "Export list as JSON…", "Liste als JSON exportieren …"},
}};

constexpr LanguageColumn kFilterPlaceholder = {"筛选列表", "篩選清單", "Filter the list", "Liste filtern"};

}  // namespace

std::string StatusLine(LanguageIndex language, StatusLineText which, std::string_view first,
                       std::string_view second) {
    return Fill(kStatusLines[static_cast<std::size_t>(which)][Column(language)],
                {std::string(first), std::string(second)});
}

std::string AddedColumnHeader(LanguageIndex language, AddedColumnText which) {
    return std::string(kAddedColumns[static_cast<std::size_t>(which)][Column(language)]);
}

std::string ListMenuEntry(LanguageIndex language, ListMenuText which) {
    return std::string(kListMenu[static_cast<std::size_t>(which)][Column(language)]);
}

std::string FilterPlaceholder(LanguageIndex language) {
    return std::string(kFilterPlaceholder[Column(language)]);
}

}  // namespace korvane::texts
