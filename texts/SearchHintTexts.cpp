/*
 * Supplies the sentences shown when a search finds no cameras, and the advice on the capture
 * helper that can follow them. Both functions look up a constant table by language row and enum
 * column, with English standing in for an unknown language. A hint is fixed text and is returned
 * as a view, while advice may need the helper's path inserted and is returned as a new string.
 */
#include "texts/SearchHintTexts.h"

#include <array>

namespace korvane::texts {

namespace {

// Must equal the number of SearchHint values, because the enum value is used as the column. A new
// hint needs a text at the same position in all four language rows.
constexpr std::size_t kHints = 6;
// Row of the English texts in both tables, used when the language index is out of range.
constexpr std::size_t kEnglish = 2;

// Per language (Simplified Chinese, Traditional Chinese, English, German), in SearchHint order.
constexpr std::array<std::array<std::string_view, kHints>, kLanguageCount> kHintTexts = {{
    {"此计算机没有可搜索的 IPv4 地址。请连接网络。", "网络接口没有连接：请插入网线。",
     "防火墙拦截了摄像机的应答。运行 korvane-cli doctor 查看修复命令。",
     "反向路径过滤丢弃了其他子网摄像机的应答。运行 korvane-cli doctor 查看修复命令。",
     "无法打开搜索套接字。运行 korvane-cli doctor 查看原因。",
     "没有摄像机应答。请检查摄像机是否已连接并通电，然后点击刷新。"},
    {"此電腦沒有可搜尋的 IPv4 位址。請連接網路。", "網路介面沒有連線：請插入網路線。",
     "防火牆攔截了攝影機的回應。執行 korvane-cli doctor 查看修正指令。",
     "反向路徑過濾丟棄了其他子網路攝影機的回應。執行 korvane-cli doctor 查看修正指令。",
     "無法開啟搜尋通訊端。執行 korvane-cli doctor 查看原因。",
     "沒有攝影機回應。請檢查攝影機是否已連接並開啟電源，然後按重新整理。"},
    {"This computer has no IPv4 address to search on. Connect it to the network.",
     "The network interface has no link: plug in the cable.",
     "A firewall drops the cameras' replies. Run korvane-cli doctor for the command that fixes it.",
     "The reverse-path filter drops replies from cameras of other subnets. Run korvane-cli doctor for the "
     "fix.",
     "A search socket could not be opened. Run korvane-cli doctor to see why.",
     "No camera answered. Check that the cameras are connected and switched on, then refresh."},
    {"Dieser Computer hat keine IPv4-Adresse zum Suchen. Verbinden Sie ihn mit dem Netzwerk.",
     "Die Netzwerkschnittstelle hat keine Verbindung: Stecken Sie das Kabel ein.",
     "Eine Firewall verwirft die Antworten der Kameras. korvane-cli doctor nennt den Befehl, der das behebt.",
     "Der Reverse-Path-Filter verwirft Antworten von Kameras anderer Subnetze. korvane-cli doctor nennt die "
     "Abhilfe.",
     "Ein Such-Socket ließ sich nicht öffnen. korvane-cli doctor zeigt den Grund.",
     "Keine Kamera hat geantwortet. Prüfen Sie, ob die Kameras angeschlossen und eingeschaltet sind, und "
     "aktualisieren Sie dann."},
}};

// Number of HelperAdvice values. Raising it without adding the texts would still compile and leave
// the new columns as empty strings.
constexpr std::size_t kAdvice = 4;

// In HelperAdvice order; "%s" stands for the helper's path.
constexpr std::array<std::array<std::string_view, kAdvice>, kLanguageCount> kAdviceTexts = {{
    {"捕获助手能在防火墙和反向路径过滤之前看到应答，且不开放任何端口。请运行：sudo setcap cap_net_raw=ep %s",
     "捕获助手 %s 位于非 root 用户可写的位置。请先将 Korvane 安装到 root 所有的位置（软件包或 sudo cmake "
     "--install），再为其授予 cap_net_raw。",
     "捕获助手未安装。请安装带捕获助手的 Korvane（软件包或 sudo cmake --install），再为其授予 cap_net_raw。",
     "捕获助手未能启动。运行 korvane-cli doctor 查看原因。"},
    {"擷取助手能在防火牆和反向路徑過濾之前看到回應，且不開放任何連接埠。請執行：sudo setcap cap_net_raw=ep "
     "%s",
     "擷取助手 %s 位於非 root 使用者可寫入的位置。請先將 Korvane 安裝到 root 擁有的位置（套件或 sudo cmake "
     "--install），再為其授予 cap_net_raw。",
     "擷取助手未安裝。請安裝含擷取助手的 Korvane（套件或 sudo cmake --install），再為其授予 cap_net_raw。",
     "擷取助手未能啟動。執行 korvane-cli doctor 查看原因。"},
    {"The capture helper sees the replies before the firewall and the reverse-path filter, and opens "
     "nothing. Run: sudo setcap cap_net_raw=ep %s",
     "The capture helper %s lies where others than root can write. Install Korvane in a root-owned place "
     "first (its package, or sudo cmake --install), then give the helper cap_net_raw.",
     "The capture helper is not installed. Install Korvane with it (its package, or sudo cmake --install), "
     "then give it cap_net_raw.",
     "The capture helper did not start. Run korvane-cli doctor to see why."},
    {"Der Erfassungshelfer sieht die Antworten vor der Firewall und dem Reverse-Path-Filter und öffnet "
     "nichts. Führen Sie aus: sudo setcap cap_net_raw=ep %s",
     "Der Erfassungshelfer %s liegt, wo auch andere als root schreiben können. Installieren Sie Korvane "
     "zuerst an einem Ort, der root gehört (Paket oder sudo cmake --install), und geben Sie dem Helfer dann "
     "cap_net_raw.",
     "Der Erfassungshelfer ist nicht installiert. Installieren Sie Korvane mit ihm (Paket oder sudo cmake "
     "--install) und geben Sie ihm dann cap_net_raw.",
     "Der Erfassungshelfer startete nicht. korvane-cli doctor zeigt den Grund."},
}};

}  // namespace

// Grant and InstallFirst mention the path; Install and RunDoctor have no placeholder, so their
// helperPath is ignored and may be empty.
std::string HelperAdviceText(LanguageIndex language, HelperAdvice advice, std::string_view helperPath) {
    // Checks both ends of the range before the cast, since a negative index would otherwise turn
    // into a huge row number.
    const std::size_t row =
        language >= 0 && language < kLanguageCount ? static_cast<std::size_t>(language) : kEnglish;
    // Copies the table text, because the constant itself cannot be edited.
    std::string text(kAdviceTexts[row][static_cast<std::size_t>(advice)]);
    // Replaces the two characters of the first "%s" only, which is enough because no text holds
    // more than one. For Grant with the path /opt/k/helper the English advice ends in "sudo setcap
    // cap_net_raw=ep /opt/k/helper". A "%s" within the path itself is left as it is.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, helperPath);
    return text;
}

// The view refers to a string literal, so it stays valid for the whole run and the caller has
// nothing to free or copy.
std::string_view SearchHintText(LanguageIndex language, SearchHint hint) {
    const std::size_t row =
        language >= 0 && language < kLanguageCount ? static_cast<std::size_t>(language) : kEnglish;
    // The hint is not range-checked, so it must be one of the declared enumerators: NoAddress
    // reads column 0 and NothingAnswered column 5.
    return kHintTexts[row][static_cast<std::size_t>(hint)];
}

}  // namespace korvane::texts
