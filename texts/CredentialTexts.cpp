#include "texts/CredentialTexts.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace korvane::texts {

namespace {

using Column = std::array<std::string_view, kLanguageCount>;

const Column& Pick(const Column* table, CredentialsText which) {
    return table[static_cast<std::size_t>(which)];
}

std::string_view In(const Column& texts, LanguageIndex language) {
    return texts[language >= 0 && language < kLanguageCount ? static_cast<std::size_t>(language) : 2];
}

// The one "%1" of `pattern` replaced by `value`.
std::string WithValue(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    if (const std::size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// In CredentialsText order.
constexpr Column kDialog[] = {
    {"登录凭据……", "登入憑據……", "Credentials…", "Anmeldedaten …"},
    {"登录凭据", "登入憑據", "Credentials", "Anmeldedaten"},
    {"用户名", "使用者名稱", "User name", "Benutzername"},
    {"密码", "密碼", "Password", "Passwort"},
    {"用于所有摄像机", "用於所有攝影機", "Use for all cameras", "Für alle Kameras verwenden"},
    {"一键匹配和 ONVIF 请求使用的用户名和密码。", "一鍵匹配和 ONVIF 請求使用的使用者名稱和密碼。",
     "The user name and password that IP match and the ONVIF requests use.",
     "Benutzername und Passwort für den IP-Abgleich und die ONVIF-Anfragen."},
    {"保存在密钥环中（密码从不写入文件）。", "儲存在金鑰圈中（密碼從不寫入檔案）。",
     "Kept in the keyring (the password never goes into a file).",
     "Wird im Schlüsselbund gespeichert (das Passwort nie in einer Datei)."},
    {"没有可用的密钥环：仅保存到 Korvane 关闭为止。", "沒有可用的金鑰圈：僅保留到 Korvane 關閉為止。",
     "No keyring answers: kept only until Korvane closes.",
     "Kein Schlüsselbund erreichbar: nur behalten, bis Korvane beendet wird."},
    {"仅用于此摄像机，保留到 Korvane 关闭为止。", "僅用於此攝影機，保留到 Korvane 關閉為止。",
     "Used for this camera only, until Korvane closes.",
     "Nur für diese Kamera verwendet, bis Korvane beendet wird."},
    {"请输入用户名。", "請輸入使用者名稱。", "Enter a user name.", "Geben Sie einen Benutzernamen ein."},
    {"用户名和密码不能包含换行符。", "使用者名稱和密碼不能包含換行字元。",
     "The user name and password cannot hold a line break.",
     "Benutzername und Passwort dürfen keinen Zeilenumbruch enthalten."},
    {"用户名和密码已保存在密钥环中。", "使用者名稱和密碼已儲存在金鑰圈中。",
     "User name and password kept in the keyring.",
     "Benutzername und Passwort im Schlüsselbund gespeichert."},
    {"用户名和密码保留到 Korvane 关闭为止（没有可用的密钥环）。",
     "使用者名稱和密碼保留到 Korvane 關閉為止（沒有可用的金鑰圈）。",
     "User name and password kept until Korvane closes (no keyring answers).",
     "Benutzername und Passwort bis zum Beenden von Korvane behalten (kein Schlüsselbund erreichbar)."},
    {"未接受更改", "未接受變更", "Change not taken", "Änderung nicht übernommen"},
    {"确定", "確定", "OK", "OK"},
    {"取消", "取消", "Cancel", "Abbrechen"},
};

constexpr Column kRefusedLine = {
    "%1 拒绝了登录。请输入该摄像机的用户名和密码。",
    "%1 拒絕了登入。請輸入該攝影機的使用者名稱和密碼。",
    "%1 refused the login. Enter the camera's user name and password.",
    "%1 hat die Anmeldung abgelehnt. Geben Sie Benutzername und Passwort der Kamera ein.",
};

constexpr Column kNotTakenLine = {
    "%1 未接受更改，可能是密码不同。请输入该摄像机的用户名和密码。",
    "%1 未接受變更，可能是密碼不同。請輸入該攝影機的使用者名稱和密碼。",
    "%1 did not take the change, likely for its password. Enter the camera's user name and password.",
    "%1 hat die Änderung nicht übernommen, vermutlich wegen des Passworts. Geben Sie Benutzername und "
    "Passwort der Kamera ein.",
};

constexpr Column kNotTakenQuestion = {
    "%1 未接受更改。可能的原因是密码：发送的密码不是该摄像机的密码。\n\n输入该摄像机的用户名和密码并重试？",
    "%1 "
    "未接受變更。可能的原因是密碼：傳送的密碼不是該攝影機的密碼。\n\n輸入該攝影機的使用者名稱和密碼並重試？",
    "%1 did not take the change. The likely reason is its password: the one sent is not the camera's.\n\n"
    "Enter the camera's user name and password and try again?",
    "%1 hat die Änderung nicht übernommen. Wahrscheinlich liegt es am Passwort: Das gesendete ist nicht das "
    "der Kamera.\n\nBenutzername und Passwort der Kamera eingeben und es erneut versuchen?",
};

constexpr Column kLoginCancelled = {
    "未输入 %1 的登录信息，未执行任何操作。",
    "未輸入 %1 的登入資訊，未執行任何操作。",
    "No login entered for %1; nothing was done.",
    "Keine Anmeldedaten für %1 eingegeben; es wurde nichts getan.",
};

static_assert(std::size(kDialog) == static_cast<std::size_t>(CredentialsText::CancelButton) + 1);

}  // namespace

std::string CredentialsDialogText(LanguageIndex language, CredentialsText which) {
    return std::string(In(Pick(kDialog, which), language));
}

std::string CredentialsCameraLine(LanguageIndex language, std::string_view address, bool notTaken) {
    return WithValue(In(notTaken ? kNotTakenLine : kRefusedLine, language), address);
}

std::string NotTakenPasswordQuestion(LanguageIndex language, std::string_view address) {
    return WithValue(In(kNotTakenQuestion, language), address);
}

std::string LoginCancelledStatus(LanguageIndex language, std::string_view address) {
    return WithValue(In(kLoginCancelled, language), address);
}

}  // namespace korvane::texts
