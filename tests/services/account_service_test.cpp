// The account rules over a real database, with the clock in the test's
// hand: codes are single use, live five minutes, go out once per 120 s and
// survive only a few wrong tries; third-party logins need an id the
// service handed out; a forced logout is told once.

#include "services/account_service.h"

#include "base/md5.h"
#include "services/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

using namespace kiv::services;

constexpr const char* kKey = "test-key";
constexpr const char* kMobile = "13912345678";
const std::string kThirdPartyText = "KRN@VLT&*8305196";

class ServicesAccount : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::string error;
        store_ = Store::Open(dir_.path().toStdString(), &error);
        ASSERT_TRUE(store_) << error;
        service_ = std::make_unique<AccountService>(
            *store_, AccountConfig{kKey, kiv::Md5Hex(kThirdPartyText)}, [this] { return now_; },
            [this](const std::string& mobile, const std::string& code) { sent_[mobile] = code; });
    }

    // Signs the pairs in the order given, as the client does.
    static QueryParams Signed(std::vector<std::pair<std::string, std::string>> pairs) {
        std::string text;
        QueryParams q;
        for (auto& [k, v] : pairs) {
            text += (text.empty() ? "" : "&") + k + "=" + v;
            q.Add(k, v);
        }
        q.Add("s", kiv::Md5Hex(text + kKey));
        return q;
    }
    AccountReply Send(const std::string& mobile) {
        return service_->SendCaptcha(Signed({{"by_mobile", "1"},
                                             {"email", ""},
                                             {"lc", "zh_CN"},
                                             {"mobile", mobile},
                                             {"product_id", "7"},
                                             {"type", "3"},
                                             {"username", mobile},
                                             {"version", "100"}}));
    }
    AccountReply Register(const std::string& user, int type, const std::string& passwordText,
                          const std::string& code) {
        return service_->Register(Signed({{"adid", ""},
                                          {"lc", "zh_CN"},
                                          {"partner_id", "900"},
                                          {"password", kiv::Md5Hex(passwordText)},
                                          {"product_id", "7"},
                                          {"reg_type", std::to_string(type)},
                                          {"uid", "ABCDEF0123456789"},
                                          {"username", user},
                                          {"verify", code},
                                          {"version", "100"}}));
    }
    AccountReply UserInfo(const std::string& user, int type, const std::string& passwordText) {
        return service_->GetUserInfo(Signed({{"lc", "zh_CN"},
                                             {"password", kiv::Md5Hex(passwordText)},
                                             {"product_id", "7"},
                                             {"reg_type", std::to_string(type)},
                                             {"uid", "ABCDEF0123456789"},
                                             {"username", user},
                                             {"version", "100"}}));
    }

    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<AccountService> service_;
    Seconds now_ = 1'700'000'000;
    std::map<std::string, std::string> sent_;
};

TEST_F(ServicesAccount, CodeIsSingleUseAndExpires) {
    ASSERT_EQ(Send(kMobile).result, 1);
    const std::string code = sent_[kMobile];
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(store_->LiveCode(kMobile, now_), code);
    EXPECT_EQ(Register(kMobile, kLoginMobile, "", code).result, 1);
    const AccountReply reused = Register(kMobile, kLoginMobile, "", code);
    EXPECT_EQ(reused.result, 0);
    EXPECT_EQ(reused.errInfo, "VerifyCodeIsError");
    EXPECT_FALSE(store_->LiveCode(kMobile, now_).has_value());

    // Within 120 s no second code; after it, one that lives five minutes.
    now_ += kCodeResendGap - 1;
    EXPECT_EQ(Send(kMobile).errInfo, "CodeTooFrequent");
    now_ += 1;
    ASSERT_EQ(Send(kMobile).result, 1);
    now_ += kCodeLifetime;
    EXPECT_EQ(Register(kMobile, kLoginMobile, "", sent_[kMobile]).errInfo, "VerifyCodeIsError");
    EXPECT_FALSE(store_->LiveCode(kMobile, now_).has_value());
}

TEST_F(ServicesAccount, WrongTriesSpendTheCode) {
    ASSERT_EQ(Send(kMobile).result, 1);
    const std::string code = sent_[kMobile];
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // Typed wrong: it may be typed again, until the last try spends it.
    EXPECT_EQ(Register(kMobile, kLoginMobile, "", "12345").errInfo, "VerifyCodeWrong");
    for (int i = 0; i < kCodeMaxTries - 1; ++i)
        EXPECT_EQ(Register(kMobile, kLoginMobile, "", wrong).errInfo, "VerifyCodeWrong");
    EXPECT_EQ(Register(kMobile, kLoginMobile, "", wrong).errInfo, "VerifyCodeIsError");
    EXPECT_EQ(Register(kMobile, kLoginMobile, "", code).errInfo, "VerifyCodeIsError");
    EXPECT_EQ(UserInfo(kMobile, kLoginMobile, "").errInfo, "UnknownAccount");
}

TEST_F(ServicesAccount, RefusalsStoreNothing) {
    const struct {
        AccountReply reply;
        const char* errInfo;
    } cases[] = {
        {Send("1391234567"), "InvalidMobile"},
        {Send("1391234567a"), "InvalidMobile"},
        {Register(kMobile, kLoginMobile, "", ""), "VerifyCodeIsEmpty"},
        {Register(kMobile, kLoginMobile, "", "123456"), "VerifyCodeIsError"},
        {Register(kMobile, kLoginMobile, "not empty", "123456"), "InvalidParameter"},
        {Register("0123456789abcdef0123456789abcdef", kLoginQq, kThirdPartyText, ""),
         "AuthorizationFailed"},
        {UserInfo(kMobile, kLoginMobile, ""), "UnknownAccount"},
        {UserInfo(kMobile, 4, ""), "InvalidParameter"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.result, 0) << c.errInfo;
        EXPECT_EQ(c.reply.errInfo, c.errInfo);
        EXPECT_FALSE(c.reply.errMsg.empty()) << c.errInfo;
    }
    EXPECT_TRUE(sent_.empty());
    // A signature made with another key is refused before anything else.
    QueryParams q;
    ASSERT_TRUE(QueryParams::Parse("lc=zh_CN&product_id=7&version=100&s=" +
                                       kiv::Md5Hex("lc=zh_CN&product_id=7&version=100other"),
                                   &q));
    EXPECT_FALSE(service_->QqPageSigned(q));
}

TEST_F(ServicesAccount, ThirdPartyNeedsAnIssuedIdAndTheFixedPassword) {
    const std::string openid = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(store_->IssueExternalId(openid, kLoginQq, "nick", now_));
    EXPECT_EQ(Register(openid, kLoginQq, "wrong", "").errInfo, "AuthorizationFailed");
    EXPECT_EQ(Register(openid, kLoginWechat, kThirdPartyText, "").errInfo, "AuthorizationFailed");
    EXPECT_EQ(Register(openid, kLoginQq, kThirdPartyText, "123456").errInfo, "AuthorizationFailed");
    EXPECT_EQ(UserInfo(openid, kLoginQq, kThirdPartyText).result, 0);
    EXPECT_EQ(Register(openid, kLoginQq, kThirdPartyText, "").result, 1);
    const AccountReply info = UserInfo(openid, kLoginQq, kThirdPartyText);
    EXPECT_EQ(info.result, 1);
    EXPECT_TRUE(info.hasLogout);
    EXPECT_EQ(info.logout, 0);
    EXPECT_EQ(UserInfo(openid, kLoginQq, "wrong").result, 0);
    EXPECT_EQ(UserInfo(openid, kLoginWechat, kThirdPartyText).result, 0);

    // Forced out: told once, then the account reads as active again.
    EXPECT_FALSE(store_->ForceLogout("nobody"));
    ASSERT_TRUE(store_->ForceLogout(openid));
    EXPECT_EQ(UserInfo(openid, kLoginQq, kThirdPartyText).logout, 1);
    EXPECT_EQ(UserInfo(openid, kLoginQq, kThirdPartyText).logout, 0);
}

TEST_F(ServicesAccount, FeedbackAndReleasesAreKept) {
    EXPECT_FALSE(store_->CurrentRelease().has_value());
    ASSERT_TRUE(store_->AddRelease("1.0.9", now_));
    ASSERT_TRUE(store_->AddRelease("1.0.10", now_));
    EXPECT_EQ(store_->CurrentRelease(), "1.0.10");  // the newest published, not the largest
    ASSERT_TRUE(store_->AddFeedback("很好", "a@b", now_));
    ASSERT_EQ(store_->Feedback().size(), 1u);
    EXPECT_EQ(store_->Feedback()[0].first, "很好");
}

TEST(ServicesCodes, RandomSixDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string code = NewCode();
        ASSERT_EQ(code.size(), 6u);
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), ::isdigit)) << code;
        seen.insert(code);
    }
    EXPECT_GT(seen.size(), 15u);  // twenty draws of a million rarely collide
}

TEST(ServicesReply, FlatJsonInUtf8) {
    AccountReply r{0, "InvalidMobile", "请输入正确的11位手机号码。", true, 1};
    const std::string json = r.ToJson();
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_NE(json.find("\"errMsg\":\"请输入"), std::string::npos);
    EXPECT_NE(json.find("\"logout\":1"), std::string::npos);
    EXPECT_EQ(AccountReply{}.ToJson().find("logout"), std::string::npos);
}

}  // namespace
