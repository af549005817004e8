#include "texts/MaintenanceTexts.h"

#include <array>

#include "texts/TextPattern.h"

namespace korvane::texts {

using pattern::Column;
using pattern::Fill;
using pattern::LanguageColumn;

namespace {

using JobColumns = std::array<LanguageColumn, 3>;

const LanguageColumn& Of(const JobColumns& table, MaintenanceJobText job) {
    return table[static_cast<std::size_t>(job)];
}

constexpr LanguageColumn kMenuTitle = {"维护", "維護", "Maintenance", "Wartung"};

constexpr JobColumns kMenuEntries = {{
    {"重启……", "重新啟動……", "Restart…", "Neu starten …"},
    {"设置时钟……", "設定時鐘……", "Set the clock…", "Uhr stellen …"},
    {"更改密码……", "變更密碼……", "Change password…", "Passwort ändern …"},
}};

constexpr JobColumns kUnavailable = {{
    {"%1 摄像机没有重启请求", "%1 攝影機沒有重新啟動請求", "%1 cameras have no restart request",
     "%1-Kameras kennen keinen Neustart-Befehl"},
    {"%1 摄像机没有设置时钟的请求", "%1 攝影機沒有設定時鐘的請求", "%1 cameras have no clock request",
     "%1-Kameras kennen keinen Befehl zum Stellen der Uhr"},
    {"%1 摄像机没有更改密码的请求", "%1 攝影機沒有變更密碼的請求", "%1 cameras have no password request",
     "%1-Kameras kennen keinen Befehl zum Ändern des Passworts"},
}};

constexpr LanguageColumn kRestartTitle = {"重启摄像机", "重新啟動攝影機", "Restart cameras",
                                          "Kameras neu starten"};
constexpr LanguageColumn kRestartOne = {
    "现在重启 %1 吗？\n\n重启期间（可能长达两分钟）摄像机不会应答。",
    "現在重新啟動 %1 嗎？\n\n重新啟動期間（可能長達兩分鐘）攝影機不會回應。",
    "Restart %1 now?\n\nIt does not answer while it restarts, which can take two minutes.",
    "%1 jetzt neu starten?\n\nWährend des Neustarts, der bis zu zwei Minuten dauern kann, antwortet die "
    "Kamera nicht.",
};
constexpr LanguageColumn kRestartSeveral = {
    "现在重启所选的 %1 台摄像机吗？\n\n重启期间（可能长达两分钟）它们不会应答。",
    "現在重新啟動所選的 %1 台攝影機嗎？\n\n重新啟動期間（可能長達兩分鐘）它們不會回應。",
    "Restart the %1 selected cameras now?\n\nThey do not answer while they restart, which can take two "
    "minutes.",
    "Die %1 ausgewählten Kameras jetzt neu starten?\n\nWährend des Neustarts, der bis zu zwei Minuten "
    "dauern kann, antworten sie nicht.",
};

constexpr JobColumns kTitles = {{
    {"重启摄像机", "重新啟動攝影機", "Restart cameras", "Kameras neu starten"},
    {"设置时钟", "設定時鐘", "Set the clock", "Uhr stellen"},
    {"更改密码", "變更密碼", "Change password", "Passwort ändern"},
}};

constexpr JobColumns kRunning = {{
    {"正在重启 %1 台摄像机，等待其重新应答……", "正在重新啟動 %1 台攝影機，等待其重新回應……",
     "Restarting %1 cameras; waiting for them to answer again…",
     "%1 Kameras werden neu gestartet; warte, bis sie wieder antworten …"},
    {"正在设置 %1 台摄像机的时钟……", "正在設定 %1 台攝影機的時鐘……", "Setting the clock on %1 cameras…",
     "Die Uhr wird auf %1 Kameras gestellt …"},
    {"正在更改 %1 台摄像机上的密码……", "正在變更 %1 台攝影機上的密碼……",
     "Changing the password on %1 cameras…", "Das Passwort wird auf %1 Kameras geändert …"},
}};

constexpr JobColumns kRunningOne = {{
    {"正在重启 %1，等待其重新应答……", "正在重新啟動 %1，等待其重新回應……",
     "Restarting %1; waiting for it to answer again…",
     "%1 wird neu gestartet; warte, bis sie wieder antwortet …"},
    {"正在设置 %1 的时钟……", "正在設定 %1 的時鐘……", "Setting the clock on %1…",
     "Die Uhr von %1 wird gestellt …"},
    {"正在更改 %1 上的密码……", "正在變更 %1 上的密碼……", "Changing the password on %1…",
     "Das Passwort von %1 wird geändert …"},
}};

constexpr LanguageColumn kRestartedOne = {"%1 已重启，并已重新应答。", "%1 已重新啟動，並已重新回應。",
                                          "%1 restarted and answers again.",
                                          "%1 wurde neu gestartet und antwortet wieder."};
constexpr LanguageColumn kClockSetOne = {
    "已将 %1 的时钟设为本机时间（UTC），读回相差 %2 秒。",
    "已將 %1 的時鐘設為本機時間（UTC），讀回相差 %2 秒。",
    "Clock set on %1 to this computer's (UTC); it reads back %2 s off.",
    "Die Uhr von %1 wurde auf die dieses Computers (UTC) gestellt; sie weicht beim Zurücklesen um %2 s ab."};
constexpr LanguageColumn kClockNtpOne = {
    "%1 的时钟现由 NTP 服务器 %2 校准。", "%1 的時鐘現由 NTP 伺服器 %2 校準。",
    "%1 now keeps its clock by the NTP server %2.", "%1 stellt ihre Uhr jetzt über den NTP-Server %2."};
constexpr LanguageColumn kPasswordOne = {
    "已更改 %1 上的密码，并已用新密码登录验证。", "已變更 %1 上的密碼，並已用新密碼登入驗證。",
    "Password changed on %1 and checked with a login.",
    "Das Passwort von %1 wurde geändert und mit einer Anmeldung geprüft."};

constexpr JobColumns kDoneOf = {{
    {"已重启 %1/%2 台摄像机", "已重新啟動 %1/%2 台攝影機", "Restarted %1 of %2 cameras",
     "%1 von %2 Kameras neu gestartet"},
    {"已设置 %1/%2 台摄像机的时钟", "已設定 %1/%2 台攝影機的時鐘", "Clock set on %1 of %2 cameras",
     "Uhr auf %1 von %2 Kameras gestellt"},
    {"已在 %1/%2 台摄像机上更改并验证密码", "已在 %1/%2 台攝影機上變更並驗證密碼",
     "Password changed and checked on %1 of %2 cameras",
     "Passwort auf %1 von %2 Kameras geändert und geprüft"},
}};
constexpr LanguageColumn kNoAnswerTail = {"；%1 台未应答", "；%1 台未回應", "; %1 did not answer",
                                          "; keine Antwort von %1"};
constexpr LanguageColumn kFailedTail = {"；%1 台失败", "；%1 台失敗", "; %1 failed", "; bei %1 misslungen"};
constexpr LanguageColumn kEnd = {"。", "。", ".", "."};

constexpr JobColumns kNotConfirmed = {{
    {"已发送重启请求，但未见其停止应答后再重新应答。", "已傳送重新啟動請求，但未見其停止回應後再重新回應。",
     "the restart was sent, but it was not seen to fall silent and answer again.",
     "der Neustart wurde gesendet, aber die Kamera verstummte nicht und antwortete nicht erneut."},
    {"已发送时钟设置，但读回的时钟与之不符。", "已傳送時鐘設定，但讀回的時鐘與之不符。",
     "the clock was sent, but it reads back otherwise.",
     "die Uhrzeit wurde gesendet, aber die Kamera meldet beim Zurücklesen etwas anderes."},
    {"已发送新密码，但用新密码登录被拒绝。", "已傳送新密碼，但用新密碼登入被拒絕。",
     "the new password was sent, but a login with it was refused.",
     "das neue Passwort wurde gesendet, aber eine Anmeldung damit wurde abgelehnt."},
}};

constexpr LanguageColumn kNothingSent = {"该摄像机已不在列表中，未发送任何内容。",
                                         "該攝影機已不在清單中，未傳送任何內容。",
                                         "it is no longer listed; nothing was sent.",
                                         "sie ist nicht mehr in der Liste; es wurde nichts gesendet."};
constexpr LanguageColumn kCameraLine = {"%1：%2", "%1：%2", "%1: %2", "%1: %2"};
constexpr LanguageColumn kFailuresHeader = {
    "%2 台摄像机中有 %1 台未完成：", "%2 台攝影機中有 %1 台未完成：",
    "Not done on %1 of %2 cameras:", "Bei %1 von %2 Kameras nicht erledigt:"};

// Indexed by ClockDialogText.
constexpr std::array<LanguageColumn, 6> kClockDialog = {{
    {"设置时钟", "設定時鐘", "Set the clock", "Uhr stellen"},
    {"将摄像机的时钟设为本机时间（UTC），", "將攝影機的時鐘設為本機時間（UTC），",
     "The cameras' clocks are set to this computer's (UTC),",
     "Die Uhren der Kameras werden nach diesem Computer gestellt (UTC),"},
    {"或改由 NTP 服务器校准：", "或改由 NTP 伺服器校準：",
     "or kept by the NTP server:", "oder über den NTP-Server:"},
    {"确定", "確定", "OK", "OK"},
    {"取消", "取消", "Cancel", "Abbrechen"},
    {"NTP 服务器必须是 IPv4 地址或主机名。", "NTP 伺服器必須是 IPv4 位址或主機名稱。",
     "The NTP server must be an IPv4 address or a host name.",
     "Der NTP-Server muss eine IPv4-Adresse oder ein Hostname sein."},
}};

// Indexed by PasswordDialogText.
constexpr std::array<LanguageColumn, 12> kPasswordDialog = {{
    {"更改密码", "變更密碼", "Change password", "Passwort ändern"},
    {"用户名", "用戶名", "User name", "Benutzername"},
    {"当前密码", "目前密碼", "Current password", "Aktuelles Passwort"},
    {"新密码", "新密碼", "New password", "Neues Passwort"},
    {"再次输入新密码", "再次輸入新密碼", "New password again", "Passwort wiederholen"},
    {"确定", "確定", "OK", "OK"},
    {"取消", "取消", "Cancel", "Abbrechen"},
    {"请输入要更改密码的用户名。", "請輸入要變更密碼的用戶名。", "Enter the user whose password changes.",
     "Geben Sie den Benutzer ein, dessen Passwort sich ändert."},
    {"新密码不能为空。", "新密碼不能為空。", "The new password must not be empty.",
     "Das neue Passwort darf nicht leer sein."},
    {"两次输入的新密码不一致。", "兩次輸入的新密碼不一致。", "The two new passwords differ.",
     "Die beiden neuen Passwörter stimmen nicht überein."},
    {"不能包含 NUL 字节或换行符。", "不能包含 NUL 位元組或換行符號。",
     "It must not hold a NUL byte or a line break.",
     "Es darf kein NUL-Byte und keinen Zeilenumbruch enthalten."},
    {"此处最多可输入 %1 个字节。", "此處最多可輸入 %1 個位元組。", "At most %1 bytes fit here.",
     "Hier passen höchstens %1 Bytes hinein."},
}};

}  // namespace

std::string MaintenanceMenuTitle(LanguageIndex language) {
    return std::string(kMenuTitle[Column(language)]);
}

std::string MaintenanceMenuEntry(LanguageIndex language, MaintenanceJobText job) {
    return std::string(Of(kMenuEntries, job)[Column(language)]);
}

std::string MaintenanceUnavailable(LanguageIndex language, MaintenanceJobText job,
                                   std::string_view protocol) {
    return Fill(Of(kUnavailable, job)[Column(language)], {std::string(protocol)});
}

std::string RestartCamerasTitle(LanguageIndex language) {
    return std::string(kRestartTitle[Column(language)]);
}

std::string RestartCamerasQuestion(LanguageIndex language, std::size_t count, std::string_view address) {
    if (count == 1) return Fill(kRestartOne[Column(language)], {std::string(address)});
    return Fill(kRestartSeveral[Column(language)], {std::to_string(count)});
}

std::string MaintenanceTitle(LanguageIndex language, MaintenanceJobText job) {
    return std::string(Of(kTitles, job)[Column(language)]);
}

std::string MaintenanceRunning(LanguageIndex language, MaintenanceJobText job, std::size_t count,
                               std::string_view address) {
    if (count == 1) return Fill(Of(kRunningOne, job)[Column(language)], {std::string(address)});
    return Fill(Of(kRunning, job)[Column(language)], {std::to_string(count)});
}

std::string MaintenanceDoneOne(LanguageIndex language, MaintenanceJobText job, std::string_view address,
                               std::string_view ntpServer, long long offsetSeconds) {
    const std::size_t column = Column(language);
    switch (job) {
        case MaintenanceJobText::Restart:
            return Fill(kRestartedOne[column], {std::string(address)});
        case MaintenanceJobText::SetClock:
            if (!ntpServer.empty())
                return Fill(kClockNtpOne[column], {std::string(address), std::string(ntpServer)});
            return Fill(kClockSetOne[column], {std::string(address), std::to_string(offsetSeconds)});
        case MaintenanceJobText::ChangePassword:
            break;
    }
    return Fill(kPasswordOne[column], {std::string(address)});
}

std::string MaintenanceDoneOf(LanguageIndex language, MaintenanceJobText job, std::size_t done,
                              std::size_t total, std::size_t noAnswer, std::size_t failed) {
    const std::size_t column = Column(language);
    std::string text = Fill(Of(kDoneOf, job)[column], {std::to_string(done), std::to_string(total)});
    if (noAnswer > 0) text += Fill(kNoAnswerTail[column], {std::to_string(noAnswer)});
    if (failed > 0) text += Fill(kFailedTail[column], {std::to_string(failed)});
    return text + std::string(kEnd[column]);
}

std::string MaintenanceNotConfirmed(LanguageIndex language, MaintenanceJobText job) {
    return std::string(Of(kNotConfirmed, job)[Column(language)]);
}

std::string MaintenanceNothingSent(LanguageIndex language) {
    return std::string(kNothingSent[Column(language)]);
}

std::string MaintenanceCameraLine(LanguageIndex language, std::string_view address, std::string_view what) {
    return Fill(kCameraLine[Column(language)], {std::string(address), std::string(what)});
}

std::string MaintenanceFailuresHeader(LanguageIndex language, std::size_t failed, std::size_t total) {
    return Fill(kFailuresHeader[Column(language)], {std::to_string(failed), std::to_string(total)});
}

std::string ClockDialog(LanguageIndex language, ClockDialogText which) {
    return std::string(kClockDialog[static_cast<std::size_t>(which)][Column(language)]);
}

std::string PasswordDialog(LanguageIndex language, PasswordDialogText which, std::size_t limit) {
    return Fill(kPasswordDialog[static_cast<std::size_t>(which)][Column(language)], {std::to_string(limit)});
}

}  // namespace korvane::texts
