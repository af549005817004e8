// The hint inside the empty list (segment 0: 192.168.1.100/24, segment 1: 10.1.2.3/16, no camera):
// after a search that nobody answered it says why, in the window's language, and a row clears it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <cstring>

#include "device/DeviceRecord.h"
#include "faces/qt/EmptyListHint.h"
#include "protocols/dh/DhProtocol.h"
#include "tests/support/ListSlots.h"
#include "tests/ui/MainWindowLab.h"
#include "texts/SearchHintTexts.h"

namespace korvane::testing {
namespace {

// A DH search reply (44 48 01 08, 324 bytes) whose record holds only its ip text, sent to a port of
// the computer as a camera that answers late would.
void SendLateDhReply(std::uint16_t port, const char* ip) {
    std::uint8_t datagram[324] = {0x44, 0x48, 0x01, 0x08};
    std::memcpy(datagram + 4, ip, std::strlen(ip));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "192.168.1.100", &to.sin_addr);
    sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

QString Hint(texts::LanguageIndex language, texts::SearchHint hint) {
    const std::string_view text = texts::SearchHintText(language, hint);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TEST_F(MainWindowTest, AnEmptyListSaysWhyInItsLanguageUntilARowArrives) {
    WriteIni("[SYSTEM]\nLANGUAGE=3\n");
    ui::CKorvaneDlg& window = OpenWindow();
    const ui::EmptyListHint& hint = window.Hint();
    EXPECT_FALSE(hint.Shown());
    // The hint's delay after the search (3.5 s), then the account and the network facts.
    ASSERT_TRUE(WaitUntil([&] { return hint.Shown(); }, kSearchWait + 4s));
    EXPECT_EQ(hint.Text(), Hint(3, texts::SearchHint::NothingAnswered));
    const QLabel* label = List()->viewport()->findChild<QLabel*>(QStringLiteral("emptyListHint"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(List()->viewport()->rect().contains(label->geometry()));

    ASSERT_TRUE(WaitForChannelWork());
    std::uint16_t dhPort = 0;
    for (const auto& slot : window.Devices().Account().slots) {
        if (slot.protocol == "DH" && slot.address == "192.168.1.100") dhPort = slot.localPort;
    }
    ASSERT_NE(dhPort, 0);
    SendLateDhReply(dhPort, "192.168.1.44");
    ASSERT_TRUE(WaitUntil([&] { return RowCount() == 1; }));
    EXPECT_FALSE(hint.Shown());
    EXPECT_FALSE(label->isVisible());
}

TEST_F(MainWindowTest, AFullListSaysAlongItsBottomHowManyCamerasWereLeftOut) {
    WriteIni("[SYSTEM]\nLANGUAGE=3\n");
    ui::CKorvaneDlg& window = OpenWindow();
    // More cameras than the list holds, each at its own address, as a flood of replies would bring
    // them (handed to the list directly: a burst this large loses replies in a sanitizer build).
    for (int i = 0; i < 10010; ++i) {
        device::DeviceRecord record{};
        const std::string ip = "10.20." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
        device::WriteText(record.ip, ip);
        device::WriteText(record.mask, "255.255.0.0");
        window.Devices().AddDevice(record, 0, dh::kProtocolDh);
    }
    const ui::EmptyListHint& hint = window.Hint();
    ASSERT_TRUE(WaitUntil([&] { return hint.Shown(); }, kSearchWait + 4s)) << RowCount() << " rows";
    EXPECT_EQ(RowCount(), 10000);
    EXPECT_EQ(window.Devices().LeftOutCount(), 10u);
    EXPECT_EQ(hint.Text(),
              "Die Liste fasst höchstens 10000 Kameras; 10 weitere haben geantwortet und fehlen.");
    const QLabel* label = List()->viewport()->findChild<QLabel*>(QStringLiteral("emptyListHint"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(List()->viewport()->rect().contains(label->geometry()));
    EXPECT_GT(label->geometry().top(), List()->viewport()->height() / 2) << "the rows above stay visible";
}

TEST(SearchHintTexts, EveryHintHasATextInEveryLanguage) {
    for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
        for (int hint = 0; hint <= static_cast<int>(texts::SearchHint::NothingAnswered); ++hint) {
            EXPECT_FALSE(texts::SearchHintText(language, static_cast<texts::SearchHint>(hint)).empty());
        }
    }
    EXPECT_EQ(texts::SearchHintText(9, texts::SearchHint::Firewall),
              texts::SearchHintText(2, texts::SearchHint::Firewall));
}

}  // namespace
}  // namespace korvane::testing
