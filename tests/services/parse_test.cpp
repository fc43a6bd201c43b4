// What the service reads from a request before it touches storage: the
// query, the signed parameters, the statistics body and multipart uploads.

#include "base/md5.h"
#include "services/action_body.h"
#include "services/multipart.h"
#include "services/query.h"
#include "services/server.h"
#include "services/signed_request.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

namespace {

using namespace kiv::services;

TEST(ServicesQuery, ParsesAndRefuses) {
    QueryParams q;
    ASSERT_TRUE(QueryParams::Parse("a=1&b=x%2By+z&c=&d", &q));
    EXPECT_EQ(q.Get("a"), "1");
    EXPECT_EQ(q.Get("b"), "x+y+z");  // "+" stays "+"
    EXPECT_EQ(q.Get("c"), "");
    EXPECT_EQ(q.Get("d"), "");
    EXPECT_FALSE(q.Get("e").has_value());
    const char* refused[] = {"a=1&a=2", "=1", "a=%4", "a=%zz", "%=1"};
    for (const char* text : refused) EXPECT_FALSE(QueryParams::Parse(text, &q)) << text;
    EXPECT_FALSE(QueryParams::Parse(std::string(kMaxQueryBytes + 1, 'a'), &q));
    std::string many;
    for (std::size_t i = 0; i <= kMaxQueryParams; ++i) many += "p" + std::to_string(i) + "=1&";
    EXPECT_FALSE(QueryParams::Parse(many, &q));
    EXPECT_EQ(QueryOf("/x?y=1#f"), "y=1");
    EXPECT_EQ(QueryOf("/x"), "");
}

TEST(ServicesSignedRequest, RebuildsTheSignedTextInOrder) {
    const std::string key = "k3y";
    // Sent in another order than signed, with an extra parameter and an
    // escaped user name: the text is rebuilt in the signed order, decoded.
    const std::string signedText =
        "lc=zh_CN&password=0123456789abcdef0123456789abcdef&product_id=7&reg_type=2&uid=U1&"
        "username=a&b c+d&version=100";
    const std::string s = kiv::Md5Hex(signedText + key);
    QueryParams q;
    ASSERT_TRUE(QueryParams::Parse(
        "version=100&username=a%26b%20c%2bd&lc=zh_CN&extra=1&uid=U1&reg_type=2&product_id=7&"
        "password=0123456789abcdef0123456789abcdef&s=" +
            s,
        &q));
    SignedRequest r;
    ASSERT_TRUE(ReadSignedRequest(SignedOp::GetUserInfo, q, &r));
    EXPECT_EQ(r.signedText, signedText);
    EXPECT_TRUE(SignatureMatches(r, key));
    EXPECT_FALSE(SignatureMatches(r, "other"));
    EXPECT_FALSE(SignatureMatches(r, ""));

    const struct {
        const char* query;
        const char* why;
    } refused[] = {
        {"lc=zh_CN&product_id=7&version=100", "no s"},
        {"lc=zh_CN&product_id=7&s=0123456789abcdef0123456789abcdef", "no version"},
        {"lc=zh_CN&product_id=7&version=100&s=0123456789ABCDEF0123456789ABCDEF", "upper-case s"},
        {"lc=zh_CN&product_id=7&version=100&s=0123", "short s"},
        {"lc=zh_CN&product_id=77777&version=100&s=0123456789abcdef0123456789abcdef", "too long"},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(QueryParams::Parse(c.query, &q)) << c.why;
        EXPECT_FALSE(ReadSignedRequest(SignedOp::QqLogin, q, &r)) << c.why;
    }
}

std::string Encrypt(const std::string& plain, const std::string& key, bool pad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    std::string out(plain.size() + 32, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, o + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(ServicesActionBody, DecodesOnlyAWholeAction) {
    const std::string key = "Pqr@Zk#415#NORTH";
    const std::string good =
        "{\n   \"AdId\" : 0,\n   \"AppApiId\" : 7,\n   \"AppId\" : 39,\n   \"ChannelCode\" : "
        "\"900\",\n   \"MachineCode\" : \"ABCDEF0123456789\",\n   \"Os\" : \"Debian\",\n   "
        "\"OsBit\" : 64,\n   \"TypeId\" : 3,\n   \"Version\" : \"1.0.0\"\n}";
    Json::Value action;
    ASSERT_EQ(DecodeActionBody(Base64(Encrypt(good, key, true)), key, &action), ActionError::None);
    EXPECT_EQ(action["TypeId"].asInt(), 3);
    EXPECT_EQ(action["MachineCode"].asString(), "ABCDEF0123456789");

    const auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return Base64(Encrypt(t, key, true));
    };
    // 31 bytes, no padding added: the last block's padding cannot check out.
    const std::string unpadded = Base64(Encrypt(std::string(31, 'x') + "\x05", key, false));
    const struct {
        std::string body;
        ActionError expected;
    } cases[] = {
        {std::string(kMaxActionBody + 4, 'A'), ActionError::TooLong},
        {"", ActionError::BadBase64},
        {"abc", ActionError::BadBase64},
        {"ab=c", ActionError::BadBase64},
        {"ab c", ActionError::BadBase64},
        {Base64(Encrypt(good, key, true)) + "\n", ActionError::BadBase64},
        {Base64("short"), ActionError::BadCipher},
        {unpadded, ActionError::BadCipher},
        {Base64(Encrypt(good, "another-key-1234", true)), ActionError::BadCipher},
        {Base64(Encrypt("{\"AppId\":", key, true)), ActionError::NotJson},
        {Base64(Encrypt("[1,2]", key, true)), ActionError::BadFields},
        {with("\"AppId\" : 39", "\"AppId\" : 40"), ActionError::BadFields},
        {with("\"TypeId\" : 3", "\"TypeId\" : 5"), ActionError::BadFields},
        {with("\"TypeId\" : 3", "\"TypeId\" : \"3\""), ActionError::BadFields},
        {with("\"OsBit\" : 64", "\"OsBit\" : 16"), ActionError::BadFields},
        {with("   \"AdId\" : 0,\n", ""), ActionError::BadFields},
        {with("\"Debian\"", "\"" + std::string(65, 'D') + "\""), ActionError::BadFields},
    };
    for (const auto& c : cases) {
        Json::Value out;
        EXPECT_EQ(DecodeActionBody(c.body, key, &out), c.expected) << c.body.substr(0, 40);
    }
    // Base64 itself: padding only at the end, "+" and "/" kept.
    std::string bytes;
    ASSERT_TRUE(DecodeBase64("+/8=", &bytes));
    EXPECT_EQ(bytes, "\xfb\xff");
    EXPECT_FALSE(DecodeBase64("=AAA", &bytes));
    EXPECT_FALSE(DecodeBase64("AA=A", &bytes));
}

TEST(ServicesMultipart, SplitsPartsAndRefusesBrokenBodies) {
    std::string boundary;
    ASSERT_TRUE(BoundaryOf("multipart/form-data; boundary=\"b-1\"", &boundary));
    EXPECT_EQ(boundary, "b-1");
    EXPECT_FALSE(BoundaryOf("text/plain; boundary=x", &boundary));
    EXPECT_FALSE(BoundaryOf("multipart/form-data", &boundary));
    EXPECT_FALSE(BoundaryOf("multipart/form-data; boundary=" + std::string(71, 'x'), &boundary));

    const std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Error.tmp\"\r\n"
        "Content-Type: text/plain\r\n\r\nline\r\n--not the end\r\n--B--\r\n";
    std::vector<FormPart> parts;
    ASSERT_TRUE(ParseMultipart(body, "B", &parts));
    ASSERT_EQ(parts.size(), 2u);
    const FormPart* file = FindPart(parts, "file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, "Error.tmp");
    EXPECT_EQ(file->contentType, "text/plain");
    EXPECT_EQ(file->data, "line\r\n--not the end");
    EXPECT_EQ(FindPart(parts, "other"), nullptr);

    std::string tooMany;
    for (std::size_t i = 0; i <= kMaxFormParts; ++i)
        tooMany += "--B\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n";
    const std::string refused[] = {
        "",
        "--C\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--C--",
        "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx",  // no closing boundary
        "--B\r\nContent-Disposition: attachment; name=\"file\"\r\n\r\nx\r\n--B--",
        "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--",
        "--B\r\nNo colon here\r\n\r\nx\r\n--B--",
        tooMany + "--B--",
    };
    for (const std::string& b : refused) EXPECT_FALSE(ParseMultipart(b, "B", &parts)) << b;
}

TEST(ServicesLoopback, OnlyLoopbackAddresses) {
    for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(IsLoopbackAddress(a)) << a;
    for (const char* a : {"10.0.0.1", "192.168.1.127", "::2", "::ffff:10.0.0.1", "", "1127.0.0.1"})
        EXPECT_FALSE(IsLoopbackAddress(a)) << a;
}

}  // namespace
