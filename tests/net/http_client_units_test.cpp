// The HTTP client's parts that need no server: messages, map, encoder, URL
// analysis, boundary, MIME sniffing, progress record.

#include "net/quaro/http_client.h"
#include "net/quaro/http_encoder.h"
#include "net/quaro/http_tool.h"
#include "net/quaro/http_url.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

using namespace Quaro;

namespace {

// Runs f and returns the code and message it threw (code -1: nothing thrown).
std::pair<long, QString> Thrown(const std::function<void()>& f) {
    // Only `httpclientexceptionW` is caught; any other exception leaves the test.
    try {
        f();
    } catch (const httpclientexceptionW& e) {
        return {static_cast<long>(e.ErrorCode()), e.ErrorMessage()};
    }
    return {-1, QString()};
}

}  // namespace

// Each code maps to a fixed text, with "%s" left in the ones that take a path. Codes 1000 and 4711
// both give the user-defined text.
TEST(HttpErrorMessage, TableTextsByRange) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "Not specified"},
        {100, "Unexpected error occurred."},
        {103, "The requested URL is not a valid URL."},
        {107, "The port number is not valid."},
        {112, "An arithmetic overflow error has been occurred."},
        {113, "An interger divide by zero exception has been occurred."},
        {114, "The file (%s) aleady exists."},
        {400, "::HttpQueryInfo failed."},
        {407, "::HttpSendRequestEx failed."},
        {410, "::InternetSetOption failed."},
        {600, "::WideCharToMultiByte failed."},
        {603, "OpenFile (::CreateFile) failed (\"%s\")."},
        {606, "::WriteFile failed (\"%s\")."},
        {1000, "user-defined error message"},
        {4711, "user-defined error message"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(HttpErrorMessage(code), text) << code;
}

// The 601-character path fills "%s", and the whole message is cut to 511 characters, so its end is
// lost but its start stays readable.
TEST(HttpErrorMessage, PathsFillThePlaceholderUpTo511Characters) {
    const QString longPath = "/" + QString(600, 'p');
    const auto [code, message] =
        Thrown([&] { ThrowHttpError(HTTPCLIENT_ERR_WRITEFILE_FAILED, 5, longPath); });
    EXPECT_EQ(code, 606);
    EXPECT_EQ(message.size(), 511);
    EXPECT_TRUE(message.startsWith("::WriteFile failed (\"/ppp"));
}

// Entries sort by name without case, and entries of the same name keep the order they were added
// in. So the two alpha entries ("2", then the `nullopt` one) come before beta's "1" and "3".
TEST(CHttpClientMapT, OrdersNamesWithoutCaseAndKeepsInsertionOrderWithinAName) {
    CHttpClientMapT map;
    map.Add("beta", QString("1"));
    map.Add("Alpha", QString("2"));
    map.Add("BETA", QString("3"));
    map.Add("alpha", std::nullopt, PARAM_FILE);
    ASSERT_EQ(map.Size(), 4u);
    EXPECT_EQ(map.At(0).value, QString("2"));
    EXPECT_EQ(map.At(1).value, std::nullopt);
    EXPECT_EQ(map.At(2).value, QString("1"));
    EXPECT_EQ(map.At(3).value, QString("3"));
    EXPECT_EQ(map.Count("Beta"), 2u);
    // `Get`'s index counts only entries of that name: index 1 of "beta" is "3", and index 2 does
    // not exist, giving `nullptr`.
    EXPECT_EQ(map.Get("beta", 1)->value, QString("3"));
    EXPECT_EQ(map.Get("beta", 2), nullptr);
    // `Set` replaces every entry of the name, any case, with a single one.
    map.Set("ALPHA", QString("only"));
    EXPECT_EQ(map.Count("alpha"), 1u);
    // Removing index 0 of "beta" leaves "3" as the first and only "beta".
    map.Remove("beta", 0);
    EXPECT_EQ(map.Get("beta")->value, QString("3"));
    EXPECT_EQ(Thrown([&] { map.Remove("beta", 5); }).first, HTTPCLIENT_ERR_OUT_OF_RANGE);
    // A null `QString` name is refused with an argument error naming the class and method.
    EXPECT_EQ(Thrown([&] { map.Add(QString(), QString("x")); }).second,
              "CHttpClientMapT::Add: szName can not be NULL.");
}

// Only ASCII letters and digits stay bare. A space becomes "+", every other byte becomes "%XX" in
// upper-case hex, and a multi-byte character is encoded byte by byte. Decoding each result must
// give back the original text.
TEST(CHttpEncoderW, UrlEncodingLeavesOnlyLettersAndDigitsBare) {
    const std::pair<QString, std::string> cases[] = {
        {"a b", "a+b"},   {"-", "%2D"},           {"a.b_c~d", "a%2Eb%5Fc%7Ed"},
        {"Az09", "Az09"}, {"x=1&y", "x%3D1%26y"}, {QString::fromUtf8("中"), "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(CHttpEncoderW::UrlEncodeW(text, true), encoded) << text.toStdString();
        EXPECT_EQ(CHttpEncoderW::UrlDecodeW(encoded, true), text);
    }
}

TEST(CHttpEncoderW, CodePagesAndTheirFailures) {
    EXPECT_EQ(CHttpEncoderW::AnsiEncode(QString::fromUtf8("中"), 936), "\xD6\xD0");
    EXPECT_EQ(CHttpEncoderW::AnsiDecode("\xD6\xD0", 936), QString::fromUtf8("中"));
    EXPECT_EQ(CHttpEncoderW::UrlEncodeW(QString::fromUtf8("é"), false, 1252), "%E9");
    // A character that the code page cannot represent makes the encoder throw, not substitute a
    // character.
    EXPECT_EQ(Thrown([] { CHttpEncoderW::AnsiEncode(QString::fromUtf8("中"), 1252); }).first,
              HTTPCLIENT_ERR_WIDECHARTOMULTIBYTE_FAILED);
    EXPECT_EQ(Thrown([] { CHttpEncoderW::AnsiDecode("\xFF\xFE", 0); }).first,
              HTTPCLIENT_ERR_MULTIBYTETOWIDECHAR_FAILED);
    // A string ending in an invalid byte sequence is refused with 110, not decoded in part.
    const auto [code, message] = Thrown([] { CHttpEncoderW::Utf8Decode("ok\xC3"); });
    EXPECT_EQ(code, 110);
    EXPECT_EQ(message, "The UTF8 string contains an invalid character.");
    // A lone "%", a single hex digit, or non-hex characters after "%" all give 109.
    for (const char* bad : {"%", "%4", "%zz", "a%G1"}) {
        const auto [c, m] = Thrown([&] { CHttpEncoderW::UrlDecodeA(bad); });
        EXPECT_EQ(c, 109) << bad;
        EXPECT_EQ(m, "The encoded URL is not valid.");
    }
}

// The scheme is matched without case and gives 80 or 443 by default. An explicit port wins, the
// fragment and the user info are dropped, a missing path becomes "/", and a query stays. An
// unknown scheme such as "httpsx" is treated as plain http on port 80.
TEST(CHttpUrlAnalyzerT, PortsSchemesAndObjectNames) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        bool secure;
        const char* object;
    };
    const Case cases[] = {
        {"http://stats.example/errorfile.ashx?aid=39&v=1", "stats.example", 80, false,
         "/errorfile.ashx?aid=39&v=1"},
        {"HTTPS://secure.example", "secure.example", 443, true, "/"},
        {"https://secure.example:8443/a#frag", "secure.example", 8443, true, "/a"},
        {"http://127.0.0.1:65535?q", "127.0.0.1", 65535, false, "/?q"},
        {"http://user:pw@host:1/p", "host", 1, false, "/p"},
        {"httpsx://host/", "host", 80, false, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpUrlParts p = CHttpUrlAnalyzerT::Analyze(c.url);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.secure, c.secure);
        EXPECT_EQ(p.ObjectName(), c.object);
    }
}

// Ports must be digits from 1 to 65535; anything else, including an empty port, gives 107. An
// empty host or a missing scheme gives 103. The message is always the table text for the code.
TEST(CHttpUrlAnalyzerT, BadPortsAndHostsThrow) {
    struct Case {
        const char* url;
        long code;
    } cases[] = {
        {"http://127.0.0.1:65536/", 107},
        {"http://host:123456/", 107},
        {"http://host:12a/", 107},
        {"http://host:/", 107},
        {"http://host:0/", 107},
        {"http://host:-1/", 107},
        {"http:///path", 103},
        {"http://:80/", 103},
        {"no-scheme", 103},
    };
    // A plain struct, not a structured binding: clang 14 cannot capture a binding in a lambda.
    for (const Case& c : cases) {
        const auto [got, message] = Thrown([&] { CHttpUrlAnalyzerT::Analyze(c.url); });
        EXPECT_EQ(got, c.code) << c.url;
        EXPECT_EQ(message, HttpErrorMessage(static_cast<std::uint32_t>(c.code))) << c.url;
    }
}

TEST(CHttpClientT, MakeGetUrlAppendsEncodedParametersBeforeTheFragment) {
    CHttpClientT client{kiv::NetOptions{}};
    // With no parameters the URL is returned unchanged.
    EXPECT_EQ(client.MakeGetUrl("http://h/p?x=1#top"), "http://h/p?x=1#top");
    client.AddParam("name", QString("a b-c"));
    client.AddParam("raw", QString("%41"), PARAM_VALUE_ENCODED);
    client.AddParam("empty", std::nullopt);
    // A URL with no path gets "/" before the "?". Parameters are sorted by name and encoded unless
    // flagged, and a `nullopt` value gives "empty=".
    EXPECT_EQ(client.MakeGetUrl("http://h:81"), "http://h:81/?empty=&name=a+b%2Dc&raw=%41");
    EXPECT_EQ(client.MakeGetUrl("http://h/p?x=1#top"),
              "http://h/p?x=1&empty=&name=a+b%2Dc&raw=%41#top");
}

TEST(QuaroBoundary, FortyThreeCharactersFromARandomIdentifierOrTheFixedOne) {
    CHttpClientT a{kiv::NetOptions{}}, b{kiv::NetOptions{}};
    // "----QUORL-" (10) + 32 hex digits + "-" (1) = 43 characters.
    EXPECT_TRUE(QRegularExpression("^----QUORL-[0-9a-f]{32}-$")
                    .match(QString::fromStdString(a.Boundary()))
                    .hasMatch());
    EXPECT_NE(a.Boundary(), b.Boundary());
    EXPECT_EQ(a.UploadContentType(), "multipart/form-data; boundary=" + a.Boundary());
    Guid g{};
    // Byte i is i × 17 (0x00, 0x11, … 0xff), so the expected string shows the bytes in order as
    // lower-case hex.
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(FormatBoundary(g), "----QUORL-00112233445566778899aabbccddeeff-");
    EXPECT_EQ(std::string(kFixedBoundary).size(), kBoundaryLength);
}

TEST(QuaroRequestFlags, CacheAndSecureBits) {
    // The second argument adds 0x00800000 with either cache setting (0x00400E00 → 0x00C00E00,
    // 0x84400F00 → 0x84C00F00). False as the first argument adds 0x84000100 to the value for true.
    EXPECT_EQ(RequestFlags(true, false), 0x00400E00u);
    EXPECT_EQ(RequestFlags(false, false), 0x84400F00u);
    EXPECT_EQ(RequestFlags(false, true), 0x84C00F00u);
    EXPECT_EQ(RequestFlags(true, true), 0x00C00E00u);
}

TEST(SniffMimeType, SignaturesTextAndTheRest) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "application/octet-stream"},
        {"Type=11 File=update Line=3\r\n", "text/plain"},
        {"  <!DOCTYPE html><html>", "text/html"},
        {"\x89PNG\r\n\x1a\n....", "image/png"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"%PDF-1.7", "application/pdf"},
        {std::string("\x00\x01\x02", 3), "application/octet-stream"},
        {"\xE4\xB8\xAD\xE6", "text/plain"},  // a character cut by the sample's end
    };
    for (const auto& [bytes, type] : cases)
        EXPECT_EQ(SniffMimeType(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                  type);
}

TEST(CHttpPostStatT, RefusesWhileInactiveAndChecksEveryAddition) {
    CHttpPostStatT stat;
    // Every accessor of an inactive record throws, naming the class and method.
    EXPECT_EQ(Thrown([&] { stat.TotalByte(); }).second,
              "CHttpPostStatT::TotalByte: The post context is not active.");
    EXPECT_EQ(Thrown([&] { stat.CurrParamIsComplete(); }).second,
              "CHttpPostStatT::CurrParamIsComplete: The post context is not active.");
    // The total is 100 bytes on the wire, of which 90 are parameter data. The entry of 90 bytes,
    // with 40 sent, leaves 50.
    stat.Start(100, 90, 1, 1);
    stat.StartEntry("file", 90, true, "/tmp/x");
    stat.AddPostedBytes(40);
    EXPECT_EQ(stat.CurrParamRemainByte(), 50u);
    EXPECT_TRUE(stat.CurrParamIsFile());
    EXPECT_EQ(stat.CurrFile(), QString("/tmp/x"));
    // A single addition of 2^32 does not fit in 32 bits and gives 112.
    EXPECT_EQ(Thrown([&] { stat.AddActualPostedBytes(0x100000000ull); }).first, 112);
    stat.AddActualPostedBytes(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x10 = 0x100000000 overflows, so the addition is refused, not wrapped.
    EXPECT_EQ(Thrown([&] { stat.AddActualPostedBytes(0x10); }).first, 112);
    EXPECT_EQ(stat.ActualPostedByte(), 0xFFFFFFF0u);  // unchanged by the refused addition
    // An entry of 2^32 bytes is refused, and `PostedCount` stays at 1, so the refused entry is not
    // counted.
    EXPECT_EQ(Thrown([&] { stat.StartEntry("big", 0x100000000ull, true, "/b"); }).first, 112);
    EXPECT_EQ(stat.PostedCount(), 1u);
}

TEST(CHttpClientT, ArgumentErrorsNameClassMethodAndFault) {
    CHttpClientT client{kiv::NetOptions{}};
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { client.AddHeader(QString(), "v"); },
         "CHttpClientT::AddHeader: szName can not be NULL."},
        {[&] { client.AddHeader("X", ""); },
         "CHttpClientT::AddHeader: szValue can not be an empty string."},
        {[&] { client.SetHeader("", "v"); },
         "CHttpClientT::SetHeader: szName can not be an empty string."},
        {[&] { client.AddParam(QString(), QString("v")); },
         "CHttpClientT::AddParam: szName can not be NULL."},
        {[&] { client.SetAnsiCodePage(65001); },
         "CHttpClientT::SetAnsiCodePage: CP_UTF8 and CP_UTF7 can not be used for the nAnsiCodePage "
         "parameter."},
        {[&] { client.SetAnsiCodePage(65000); },
         "CHttpClientT::SetAnsiCodePage: CP_UTF8 and CP_UTF7 can not be used for the nAnsiCodePage "
         "parameter."},
        {[&] { client.SetProxyAccount(QString(""), QString("pw")); },
         "CHttpClientT::SetProxyAccount: szUserName can not be an empty string."},
        {[&] { client.SetProxyAccount(QString("u"), std::nullopt); },
         "CHttpClientT::SetProxyAccount: szPassword can not be NULL."},
    };
    // Every argument error has code 0 and a message of the form "Class::Method: fault".
    for (const auto& [call, message] : cases) {
        const auto [code, text] = Thrown(call);
        EXPECT_EQ(code, 0) << message;
        EXPECT_EQ(text, message);
    }
    // Stepping with no post gives 104, whose message is the table text with no class prefix.
    const auto [code, text] = Thrown([&] { client.StepPost(1024); });
    EXPECT_EQ(code, 104);
    EXPECT_EQ(text, "The post context is not started yet.");
    // With nothing to abort, `AbortPost` returns false instead of throwing.
    EXPECT_FALSE(client.AbortPost());
}
