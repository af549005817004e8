#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Hashes.h"
#include "protocols/onvif/WsSecurity.h"
#include "transport/HttpDigest.h"

namespace korvane::transport {
namespace {

// Known answers: MD5 from RFC 1321 appendix A.5, SHA-1 and SHA-256 from FIPS 180-2 appendices
// (one block, two blocks); the 56-byte message is the padding's edge, the million 'a' many blocks.
TEST(Hashes, KnownAnswers) {
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", platform::LowerHex(platform::Md5(platform::AsBytes(""))));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72",
              platform::LowerHex(platform::Md5(platform::AsBytes("abc"))));
    EXPECT_EQ("57edf4a22be3c955ac49da2e2107b67a",
              platform::LowerHex(platform::Md5(platform::AsBytes(
                  "12345678901234567890123456789012345678901234567890123456789012345678901234567890"))));
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d",
              platform::LowerHex(platform::Sha1(platform::AsBytes("abc"))));
    EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1",
              platform::LowerHex(platform::Sha1(platform::AsBytes(twoBlocks))));
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f",
              platform::LowerHex(platform::Sha1(platform::AsBytes(million))));
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
              platform::LowerHex(platform::Sha256(platform::AsBytes(""))));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              platform::LowerHex(platform::Sha256(platform::AsBytes("abc"))));
    EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
              platform::LowerHex(platform::Sha256(platform::AsBytes(twoBlocks))));
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
              platform::LowerHex(platform::Sha256(platform::AsBytes(million))));
}

// RFC 4648 section 10.
TEST(Hashes, Base64TestVectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                    {"f", "Zg=="},
                                                                    {"fo", "Zm8="},
                                                                    {"foo", "Zm9v"},
                                                                    {"foob", "Zm9vYg=="},
                                                                    {"fooba", "Zm9vYmE="},
                                                                    {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(out, platform::Base64(platform::AsBytes(in))) << in;
    // Longer than one piece handed to the library at a time.
    std::string zeros(3 * 16384 + 1, '\0'), expected;
    for (int i = 0; i < 16384; ++i) expected += "AAAA";
    EXPECT_EQ(expected + "AA==", platform::Base64(platform::AsBytes(zeros)));
}

// RFC 7616 section 3.9.1: the same challenge answered with MD5 and with SHA-256.
TEST(HttpDigest, Rfc7616Examples) {
    // SHA-256 comes first and MD5 second, and the parsed list must keep that order: digests[1] is
    // taken as the MD5 challenge below.
    const std::vector<std::string> headers = {
        R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=SHA-256, )"
        R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
        R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=MD5, )"
        R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")"};
    const AuthChallenges challenges = ParseAuthChallenges(headers);
    // An ASSERT, since indexing digests[1] in a shorter list would be undefined behaviour.
    ASSERT_EQ(2u, challenges.digests.size());
    EXPECT_FALSE(challenges.basic);
    const std::string cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

    // The whole string is compared, so the order and quoting of the parameters are fixed too: nc,
    // qop and algorithm go without quotes. Of the offered "auth, auth-int" the answer takes auth,
    // whose response is H(HA1:nonce:nc:cnonce:qop:HA2), with HA1 = H(user:realm:password) and HA2
    // = H(method:uri). The count 1 is written as eight digits, 00000001, and that same text goes
    // into the hash.
    EXPECT_EQ(
        R"(Digest username="Mufasa", realm="http-auth@example.org", uri="/dir/index.html", algorithm=MD5, )"
        R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", nc=00000001, )"
        R"(cnonce="f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", qop=auth, )"
        R"(response="8ca523f5e9506fed4657c9700eebdbec", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
        DigestAuthorization(challenges.digests[1], "Mufasa", "Circle of Life", "GET", "/dir/index.html",
                            cnonce, 1));
    const auto chosen = ChooseDigest(challenges);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(DigestAlgorithm::Sha256, chosen->algorithm);
    EXPECT_EQ(
        R"(Digest username="Mufasa", realm="http-auth@example.org", uri="/dir/index.html", algorithm=SHA-256, )"
        R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", nc=00000001, )"
        R"(cnonce="f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", qop=auth, )"
        R"(response="753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1", )"
        R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
        DigestAuthorization(*chosen, "Mufasa", "Circle of Life", "GET", "/dir/index.html", cnonce, 1));
}

// The challenges cameras send, one header or several, and which of them can be answered.
TEST(HttpDigest, ChallengeTable) {
    // One row of the table: the WWW-Authenticate values of one answer and what parsing them must
    // give.
    struct Case {
        std::vector<std::string> headers;
        // Counts the digest challenges that can be answered; one that cannot is reported through
        // other instead.
        std::size_t digests;
        bool basic;
        // Set when a challenge is neither Basic nor a digest that can be answered.
        bool other;
        // Compared when ChooseDigest returns a challenge; in rows with no digests the Md5 is a
        // filler.
        DigestAlgorithm chosen;
    };
    // A comma separates both parameters and challenges, so the parser has to tell "nonce=..." from
    // the start of a new scheme such as "Basic realm=...". In the last row the realm's quote
    // closes at the one after nonce=, which makes the realm "c, nonce=" and leaves no nonce
    // parameter, so the row counts as other.
    const std::vector<Case> cases = {
        // MD5 by default, with or without quotes around the values.
        {{R"(Digest realm="cam", nonce="n1", qop="auth")"}, 1, false, false, DigestAlgorithm::Md5},
        {{"Digest realm=cam,nonce=n1,qop=auth,algorithm=md5"}, 1, false, false, DigestAlgorithm::Md5},
        // Two challenges in one header, SHA-256 second: still chosen.
        {{R"(Digest realm="c", nonce="a", algorithm=MD5, qop="auth", Digest realm="c", nonce="a", algorithm=SHA-256, qop="auth")"},
         2,
         false,
         false,
         DigestAlgorithm::Sha256},
        // Basic beside Digest, in either order.
        {{R"(Basic realm="cam")", R"(Digest realm="cam", nonce="n", qop="auth")"},
         1,
         true,
         false,
         DigestAlgorithm::Md5},
        {{R"(Digest realm="cam", nonce="n", qop="auth", Basic realm="cam")"},
         1,
         true,
         false,
         DigestAlgorithm::Md5},
        // Only Basic.
        {{R"(Basic realm="IP Camera")"}, 0, true, false, DigestAlgorithm::Md5},
        // Digests we cannot answer: another algorithm, only auth-int, no nonce.
        {{R"(Digest realm="c", nonce="n", algorithm=SHA-512-256, qop="auth")"},
         0,
         false,
         true,
         DigestAlgorithm::Md5},
        {{R"(Digest realm="c", nonce="n", qop="auth-int")"}, 0, false, true, DigestAlgorithm::Md5},
        {{R"(Digest realm="c", qop="auth")"}, 0, false, true, DigestAlgorithm::Md5},
        // A token68 scheme before Basic; an unterminated quote.
        {{"Negotiate abc+/, Basic realm=x"}, 0, true, true, DigestAlgorithm::Md5},
        {{R"(Digest realm="c, nonce="n")"}, 0, false, true, DigestAlgorithm::Md5},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const AuthChallenges parsed = ParseAuthChallenges(c.headers);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the index
        // in the message counts from 0.
        EXPECT_EQ(c.digests, parsed.digests.size()) << "case " << i;
        EXPECT_EQ(c.basic, parsed.basic) << "case " << i;
        EXPECT_EQ(c.other, parsed.otherScheme) << "case " << i;
        if (const auto chosen = ChooseDigest(parsed)) {
            EXPECT_EQ(c.chosen, chosen->algorithm) << "case " << i;
        }
    }
}

// Without qop the RFC 2069 form: no nc, cnonce or qop, response = H(HA1:nonce:HA2).
TEST(HttpDigest, WithoutQop) {
    const std::vector<std::string> headers = {R"(Digest realm="cam", nonce="abc123")"};
    const auto chosen = ChooseDigest(ParseAuthChallenges(headers));
    ASSERT_TRUE(chosen);
    // The cnonce "x" and the count 1 are passed in but must leave no trace in the header. The
    // algorithm is written out as MD5 although the challenge names none. Here HA1 is
    // MD5("admin:cam:pass word") and HA2 is MD5("POST:/onvif/device_service").
    EXPECT_EQ(
        R"(Digest username="admin", realm="cam", uri="/onvif/device_service", algorithm=MD5, nonce="abc123", )"
        R"(response="b6f177c2d547f75303a4536831cf609f")",
        DigestAuthorization(*chosen, "admin", "pass word", "POST", "/onvif/device_service", "x", 1));
}

// The example of the ONVIF Application Programmer's Guide (UsernameToken with password digest).
TEST(WsSecurity, PasswordDigestKnownAnswer) {
    const std::vector<std::uint8_t> nonce = {0x2C, 0xAA, 0x88, 0xE8, 0x6F, 0xC0, 0x8A, 0x42,
                                             0x82, 0x42, 0xB3, 0x74, 0xCE, 0xA6, 0x45, 0x96};
    ASSERT_EQ("LKqI6G/AikKCQrN0zqZFlg==", platform::Base64(nonce));
    EXPECT_EQ("tuOSpGlFlIXsozq4HFNeeGeFLEI=",
              onvif::PasswordDigest(nonce, "2010-09-16T07:50:45Z", "userpassword"));
}

TEST(WsSecurity, CreatedIsUtcToTheSecond) {
    using namespace std::chrono;
    const auto time = sys_days(year(2026) / 2 / 3) + hours(4) + minutes(5) + seconds(6) + milliseconds(999);
    EXPECT_EQ("2026-02-03T04:05:06Z", onvif::FormatUtc(time));
}

}  // namespace
}  // namespace korvane::transport
