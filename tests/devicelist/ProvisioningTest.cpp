// Provisioning without sockets: plans read and checked, the CSV reader's limits and line numbers,
// and the identity rule, with cameras fed to the list as its reply handlers feed them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/DeviceList.h"
#include "core/DeviceStore.h"
#include "core/Plan.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/texts/TempFolder.h"
#include "util/Csv.h"

namespace korvane::core {
namespace {

using device::DeviceEntry;
using device::DeviceRecord;
using dh::kProtocolDh;
using moi::kProtocolMoi;

TEST(Csv, RecordsKeepTheLineTheyStartOn) {
    const util::CsvParse parse =
        util::ParseCsv("\xEF\xBB\xBFprotocol,p2pId\r\nDH,\"A,\"\"1\"\"\nx\"\nMO_I,B\n\n\"C\r\n\r\nD\",E\n");
    ASSERT_FALSE(parse.problem);
    ASSERT_EQ(parse.records.size(), 5u);
    const std::vector<std::pair<std::size_t, std::vector<std::string>>> wanted = {{1, {"protocol", "p2pId"}},
                                                                                  {2, {"DH", "A,\"1\"\nx"}},
                                                                                  {4, {"MO_I", "B"}},
                                                                                  {5, {""}},
                                                                                  {6, {"C\r\n\r\nD", "E"}}};
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(parse.records[i].line, wanted[i].first) << i;
        EXPECT_EQ(parse.records[i].cells, wanted[i].second) << i;
    }
}

TEST(Csv, ReadingStopsAtTheFirstProblem) {
    struct Case {
        const char* what;
        std::string text;
        util::CsvProblem problem;
        std::size_t line;
    };
    const util::CsvLimits limits;
    const std::vector<Case> cases = {
        {"quote left open", "a,b\r\nc,\"open\r\nd\r\n", util::CsvProblem::QuoteNotClosed, 2},
        {"line breaks only", std::string(1 << 20, '\n'), util::CsvProblem::TooManyRecords,
         limits.maxRecords + 1},
        {"commas only", std::string(1 << 20, ','), util::CsvProblem::TooManyCells, 1},
        {"long cell", "a\n" + std::string(limits.maxCellBytes + 1, 'x'), util::CsvProblem::CellTooLong, 2},
        {"long quoted cell", "a\n\"" + std::string(limits.maxCellBytes + 1, '\n') + "\"",
         util::CsvProblem::CellTooLong, 2},
    };
    for (const Case& c : cases) {
        const util::CsvParse parse = util::ParseCsv(c.text);
        ASSERT_TRUE(parse.problem) << c.what;
        EXPECT_EQ(*parse.problem, c.problem) << c.what;
        EXPECT_EQ(parse.problemLine, c.line) << c.what;
        EXPECT_LE(parse.records.size(), limits.maxRecords) << c.what;
    }
    const std::string atTheLimit =
        "a\n" + std::string(limits.maxCellBytes, 'x') + "," + std::string(limits.maxCells - 2, ',') + "\n";
    EXPECT_FALSE(util::ParseCsv(atTheLimit).problem) << "a cell and a record just at the limits";
}

TEST(Csv, FieldsThatASpreadsheetMightRunAreGuarded) {
    struct Case {
        const char* text;
        const char* cell;
    };
    const Case cases[] = {
        {"x;=1", "\"'x;=1\""},
        {"=1", "\"'=1\""},
        {" =1", "\"' =1\""},
        {"  @A1", "\"'  @A1\""},
        {"+1", "\"'+1\""},
        {"-1", "-1"},
        {"-1.5", "-1.5"},
        {"-1+1", "\"'-1+1\""},
        {"-", "\"'-\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a,b", "\"a,b\""},
        {"a=b", "a=b"},
        {"", ""},
        {"Front, \"door\"", "\"Front, \"\"door\"\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::CsvField(c.text), c.cell) << c.text;
        const util::CsvParse parse = util::ParseCsv(util::CsvField(c.text) + "\r\n");
        ASSERT_EQ(parse.records.size(), 1u) << c.text;
        EXPECT_EQ(util::CsvCellText(parse.records[0].cells.at(0)), c.text) << "read back";
    }
    EXPECT_EQ(util::CsvCellText("'plain"), "'plain") << "only the quote CsvField adds is taken off";
}

// Every reason a plan's file and lines are refused for, with the line it names.
TEST(Plan, RefusalReasons) {
    struct Case {
        const char* what;
        std::string csv;
        PlanProblem problem;
        std::size_t line;
        // Cases that leave out column and value still check them: the reason must then name
        // neither.
        std::string column = {};
        std::string value = {};
    };
    const std::string header = "row,protocol,p2pId,ip,httpPort,dhcp\r\n";
    // The limits are passed by one each time: the header plus maxRecords line breaks is one record
    // too many, and maxCells commas make maxCells + 1 cells. In "header only" the blank line is
    // skipped instead of being refused for its missing protocol.
    const std::vector<Case> cases = {
        {"empty", "", PlanProblem::Empty, 0},
        {"no protocol column", "p2pId,ip\r\nA,192.168.1.9\r\n", PlanProblem::MissingColumn, 1, "protocol"},
        {"no p2pId column", "protocol,ip\r\n", PlanProblem::MissingColumn, 1, "p2pId"},
        {"header only", header + "\r\n", PlanProblem::NoCamera, 0},
        {"bad protocol", header + "0,XX,A,,,\r\n", PlanProblem::BadProtocol, 2, "protocol", "XX"},
        {"no P2P ID", header + "0,DH,,,,\r\n", PlanProblem::NoP2pId, 2},
        {"camera twice", header + "0,DH,A,,,\r\n1,DH,A,,,\r\n", PlanProblem::CameraTwice, 3},
        {"bad address", header + "0,DH,A,300.1.1.1,,\r\n", PlanProblem::BadAddress, 2, "ip", "300.1.1.1"},
        {"bad port", header + "0,DH,A,,70000,\r\n", PlanProblem::BadPort, 2, "httpPort", "70000"},
        {"bad dhcp cell", header + "0,DH,A,,,maybe\r\n", PlanProblem::BadDhcp, 2, "dhcp", "maybe"},
        {"DHCP for MO_I", header + "0,MO_I,M,,,true\r\n", PlanProblem::DhcpForMoi, 2, "dhcp", "true"},
        {"real line after a cell over two lines", header + "0,DH,\"A\r\nB\",,,\r\n1,XX,C,,,\r\n",
         PlanProblem::BadProtocol, 4, "protocol", "XX"},
        {"quote left open", header + "0,DH,\"A,,,\r\n", PlanProblem::QuoteNotClosed, 2},
        {"too many lines", header + std::string(kPlanCsvLimits.maxRecords, '\n'), PlanProblem::TooManyLines,
         kPlanCsvLimits.maxRecords + 1},
        {"too many cells", header + std::string(kPlanCsvLimits.maxCells, ','), PlanProblem::TooManyCells, 2},
        {"cell too long", header + std::string(kPlanCsvLimits.maxCellBytes + 1, 'x'),
         PlanProblem::CellTooLong, 2},
    };
    for (const Case& c : cases) {
        const PlanRead read = ReadPlan(c.csv);
        // Exactly one reason is expected, so a fault in one cell must not bring further reasons
        // about the same line. The assertion also guards the index below.
        ASSERT_EQ(read.reasons.size(), 1u) << c.what;
        const PlanReason& reason = read.reasons[0];
        EXPECT_EQ(reason.problem, c.problem) << c.what;
        EXPECT_EQ(reason.line, c.line) << c.what;
        EXPECT_EQ(reason.column, c.column) << c.what;
        EXPECT_EQ(reason.value, c.value) << c.what;
    }
}

TEST(Plan, LinesKeepWhatTheyWantAndEveryBadLineIsNamed) {
    // Blanks around a cell are trimmed, so " A " becomes "A". An empty cell leaves its field
    // unset, which is different from a stated value: dhcp here is a definite false, while mask is
    // absent.
    const PlanRead good = ReadPlan(
        "protocol,p2pId,ip,mask,gateway,dns,httpPort,dhcp\r\n"
        "DH, A ,192.168.1.40,,,,8080,false\r\n"
        "MO_I,M,,255.255.0.0,,,,\r\n");
    ASSERT_TRUE(good.reasons.empty());
    ASSERT_EQ(good.lines.size(), 2u);
    EXPECT_EQ(good.lines[0].p2pId, "A");
    EXPECT_EQ(good.lines[0].ip, "192.168.1.40");
    EXPECT_EQ(good.lines[0].port, 8080);
    EXPECT_EQ(good.lines[0].dhcp, false);
    EXPECT_FALSE(good.lines[0].mask);
    EXPECT_EQ(good.lines[1].protocol, kProtocolMoi);
    EXPECT_EQ(good.lines[1].mask, "255.255.0.0");

    std::string plan = "protocol,p2pId,ip\r\n";
    for (int i = 0; i < 25; ++i) plan += "DH,C" + std::to_string(i) + ",1.2.3\r\n";
    const PlanRead bad = ReadPlan(plan);
    ASSERT_EQ(bad.reasons.size(), 25u);
    EXPECT_EQ(bad.reasons.back().line, 26u);
    EXPECT_EQ(bad.reasons.back().camera, "C24");
}

TEST(Plan, FileLargerThanTheLimitIsNotRead) {
    texts::testing::TempFolder folder;
    const std::filesystem::path path = folder.Path() / "plan.csv";
    {
        std::ofstream file(path, std::ios::binary);
        file << "protocol,p2pId\r\n";
        // Writing one byte at offset kMaxPlanBytes makes the file exactly one byte larger than the
        // limit, without writing the bytes between. The enclosing block closes the stream, so
        // everything is on disk before ReadPlanFile looks at it.
        file.seekp(static_cast<std::streamoff>(kMaxPlanBytes));
        file << '\n';
    }
    const PlanRead read = ReadPlanFile(path);
    ASSERT_EQ(read.reasons.size(), 1u);
    EXPECT_EQ(read.reasons[0].problem, PlanProblem::TooLarge);
    // A file that cannot be opened is told apart from one that is too large, and its reason
    // carries a detail text.
    const PlanRead missing = ReadPlanFile(folder.Path() / "none.csv");
    ASSERT_EQ(missing.reasons.size(), 1u);
    EXPECT_EQ(missing.reasons[0].problem, PlanProblem::Unreadable);
    EXPECT_FALSE(missing.reasons[0].detail.empty());
}

// Gateway and port are the same for each camera, so tests vary only address, identity and mask. An
// empty p2pId makes a camera that has to be recognised by its address.
DeviceRecord Camera(const char* ip, const char* p2pId, const char* mask = "255.255.255.0") {
    DeviceRecord r = device::EmptyRecord();
    device::WriteText(r.ip, ip);
    device::WriteText(r.mask, mask);
    device::WriteText(r.gateway, "192.168.1.1");
    device::WriteText(r.p2pId, p2pId);
    device::SetHttpPort(r, 80);
    return r;
}

class ProvisioningTest : public ::testing::Test {
protected:
    ProvisioningTest() {
        texts::FillUiTexts(m_table, 2);
        DeviceListOptions options;
        options.subnetAddresses = std::make_shared<platform::FixedAddressSource>(
            std::vector<platform::AddressRow>{{0xC0A80164, 0xFFFFFF00, 2, "kv0"}});
        options.neighbourProbe = nullptr;
        options.captureHelper.clear();
        list = std::make_unique<DeviceList>(m_table, options);
    }

    // Declared before the list that is built with it, so it is destroyed after the list.
    texts::UiTextTable m_table{};
    std::unique_ptr<DeviceList> list;
};

// The reasons that need the cameras but no segment: the settings check, an address planned
// twice (also for a camera that did not answer) and an address a camera outside the plan holds.
TEST_F(ProvisioningTest, PlanCheckedAgainstTheCameras) {
    list->AddDevice(Camera("192.168.1.20", "A"), 0, kProtocolDh);
    list->AddDevice(Camera("192.168.1.21", "B"), 0, kProtocolDh);
    list->AddDevice(Camera("192.168.1.22", "M"), 0, kProtocolMoi);
    list->AddDevice(Camera("192.168.1.30", "OUT"), 0, kProtocolDh);
    list->AddDevice(Camera("192.168.1.31", "OUT"), 0, kProtocolMoi);
    const PlanRead read = ReadPlan(
        "protocol,p2pId,ip,mask\r\n"
        "DH,A,192.168.1.30,\r\n"
        "DH,B,,255.0.255.0\r\n"
        "MO_I,M,192.168.1.40,\r\n"
        "DH,GHOST,192.168.1.40,\r\n"
        "MO_I,OUT,,\r\n");
    ASSERT_TRUE(read.reasons.empty());
    const std::vector<PlannedCamera> plan = MatchPlan(read.lines, list->Identities(), {"admin", "pw"});
    ASSERT_EQ(plan.size(), 5u);
    EXPECT_FALSE(plan[3].camera) << "GHOST did not answer";
    ASSERT_EQ(plan[0].changes.size(), 1u);
    EXPECT_EQ(plan[0].changes[0].field, NetworkField::Ip);
    EXPECT_EQ(plan[0].changes[0].from, "192.168.1.20");
    EXPECT_EQ(device::ReadText(plan[0].wanted.password), "") << "the plan keeps the password in its login";
    EXPECT_EQ(plan[0].login.password.View(), "pw");
    EXPECT_TRUE(plan[4].changes.empty()) << "an empty cell keeps the camera's value";

    const std::vector<PlanReason> reasons = CheckPlan(*list, plan);
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_EQ(reasons[0].problem, PlanProblem::AddressTwice);
    EXPECT_EQ(reasons[0].value, "192.168.1.40");
    EXPECT_EQ(reasons[0].cameras, (std::vector<std::string>{"M", "GHOST"}));
    EXPECT_EQ(reasons[1].problem, PlanProblem::HeldByCamera);
    EXPECT_EQ(reasons[1].line, 2u);
    EXPECT_EQ(reasons[1].holder, "OUT") << "the DH camera OUT; the MO_I one is in the plan";
    EXPECT_EQ(reasons[2].problem, PlanProblem::UnsafeSettings);
    EXPECT_EQ(reasons[2].camera, "B");
    EXPECT_EQ(reasons[2].settings, (SettingsIssue{SettingsField::Mask, SettingsProblem::MaskNotContiguous}));
}

TEST_F(ProvisioningTest, ApplySendsNothingWhenNothingIsToChange) {
    list->AddDevice(Camera("192.168.1.20", "A"), 0, kProtocolDh);
    const PlanRead read = ReadPlan("protocol,p2pId,ip\r\nDH,A,192.168.1.20\r\nDH,GHOST,192.168.1.41\r\n");
    const std::vector<PlannedCamera> plan = MatchPlan(read.lines, list->Identities(), {});
    EXPECT_TRUE(CheckPlan(*list, plan).empty());
    const std::vector<ApplyOutcome> outcomes = ApplyPlan(*list, plan, std::chrono::milliseconds{0});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].result, ApplyResult::AlreadyAsPlanned);
    EXPECT_EQ(outcomes[1].result, ApplyResult::NotAnswering);
    EXPECT_FALSE(outcomes[1].Done());
    EXPECT_EQ(list->RowCount(), 1u) << "no search when nothing was sent";
}

TEST_F(ProvisioningTest, MoversConflictsAndTheCheckAfterAChange) {
    list->AddDevice(Camera("192.168.1.20", "N1"), 0, kProtocolDh);
    list->AddDevice(Camera("192.168.1.20", "N2"), 0, kProtocolDh);
    list->AddDevice(Camera("192.168.1.20", "N1"), 0, kProtocolMoi);
    list->AddDevice(Camera("10.0.0.5", "FAR", "255.0.0.0"), 0, kProtocolDh);
    list->AddDevice(Camera("192.168.1.30", ""), 0, kProtocolDh);
    const std::vector<DeviceRow> identities = list->Identities();
    ASSERT_EQ(identities.size(), 5u);
    EXPECT_EQ(SharedAddresses(identities), (std::vector<bool>{true, true, true, false, false}));
    std::vector<std::string> movers;
    for (const DeviceEntry& e : CamerasToMove(identities)) movers.push_back(device::IdentityKey(e));
    EXPECT_EQ(movers, (std::vector<std::string>{"1/id/N2", "0/id/N1", "1/id/FAR"}));

    // A camera without P2P ID is found again at the address it was sent; one with a P2P ID by it.
    DeviceRecord sent = Camera("192.168.1.31", "");
    const DeviceEntry noId = identities[4].entry;
    EXPECT_EQ(CheckChange(identities, noId, sent).result, CheckResult::NotSeen);
    list->AddDevice(sent, 0, kProtocolDh);
    EXPECT_EQ(CheckChange(list->Identities(), noId, sent).result, CheckResult::Done);
    device::SetHttpPort(sent, 81);
    const ChangeCheck differs = CheckChange(list->Identities(), noId, sent);
    EXPECT_EQ(differs.result, CheckResult::Differs);
    EXPECT_EQ(differs.differing, (std::vector<NetworkField>{NetworkField::HttpPort}));
    device::SetDhcp(sent, true);
    device::WriteText(sent.ip, "192.168.1.99");
    EXPECT_EQ(Differences(sent, list->Identities().back().entry),
              (std::vector<NetworkField>{NetworkField::HttpPort, NetworkField::Dhcp}))
        << "with DHCP on the addresses are the camera's";
}

// The password lives from the change's record to its request: the outcomes keep the record
// without it, and the list keeps what the camera told. An MO_I camera's refusal of a long
// password shows that the checks still see it.
TEST_F(ProvisioningTest, NoRecordKeptAfterAChangeHoldsThePassword) {
    list->AddDevice(Camera("10.0.0.5", "FAR", "255.0.0.0"), 0, kProtocolDh);
    list->AddDevice(Camera("10.0.0.6", "MFAR", "255.0.0.0"), 0, kProtocolMoi);
    const std::vector<DeviceRow> rows = list->Rows();
    ASSERT_EQ(rows.size(), 2u);
    const device::Credentials login("admin", std::string_view("s3cret"));
    const device::Credentials longLogin("admin", std::string_view("fourteen-bytes"));

    const MatchOutcome moved = IpMatch(*list, rows[0].entry, login);
    EXPECT_EQ(moved.result, MatchResult::Sent);
    EXPECT_EQ(device::ReadText(moved.record.user), "admin");
    EXPECT_EQ(device::ReadText(moved.record.password), "");
    const MatchOutcome refused = IpMatch(*list, rows[1].entry, longLogin);
    EXPECT_EQ(refused.result, MatchResult::Refused);
    ASSERT_EQ(refused.issues.size(), 1u);
    EXPECT_EQ(refused.issues[0].field, SettingsField::Password);
    EXPECT_EQ(device::ReadText(refused.record.password), "");

    SettingsOverrides overrides;
    overrides.port = 8080;
    overrides.gateway = "10.0.0.1";
    for (const bool tooLong : {false, true}) {
        const ChangeOutcome changed =
            ChangeSettings(*list, rows[1].entry, overrides, tooLong ? longLogin : login, true);
        EXPECT_EQ(changed.result, tooLong ? ChangeResult::Refused : ChangeResult::Sent);
        EXPECT_EQ(device::GetHttpPort(changed.record), 8080);
        EXPECT_EQ(device::ReadText(changed.record.password), "");
    }

    DeviceStore store;
    const AddressTable noTable;
    ASSERT_EQ(store.Add({Camera("192.168.1.20", "N1"), 0, 0, kProtocolDh}, &noTable),
              DeviceStore::AddResult::Added);
    DeviceRecord settings = Camera("192.168.1.21", "N1");
    device::WriteText(settings.user, "admin");
    device::WriteText(settings.password, "s3cret");
    DeviceEntry stored;
    ASSERT_TRUE(store.ChangeSettings(0, settings, &stored));
    for (const DeviceEntry& entry : {stored, store.Row(0)->entry}) {
        EXPECT_EQ(device::ReadText(entry.record.ip), "192.168.1.21");
        EXPECT_EQ(device::ReadText(entry.record.user), "");
        EXPECT_EQ(device::ReadText(entry.record.password), "");
    }
}

}  // namespace
}  // namespace korvane::core
