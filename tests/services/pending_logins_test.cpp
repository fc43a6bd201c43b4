// Form tokens and QR tickets over a real database, with the clock in the
// test's hand: tokens are signed, taken once by any instance on the
// database and cost nothing to hand out; tickets are a few per client; and
// expired entries go away.

#include "services/pending_logins.h"

#include "services/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kiv::services;
using State = PendingLogins::TicketState;

class ServicesPending : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::string error;
        store_ = Store::Open(dir_.path().toStdString(), &error);
        ASSERT_TRUE(store_) << error;
        other_ = Store::Open(dir_.path().toStdString(), &error);
        ASSERT_TRUE(other_) << error;
        pending_ = std::make_unique<PendingLogins>(*store_, [this] { return now_; });
        otherPending_ = std::make_unique<PendingLogins>(*other_, [this] { return now_; });
    }

    QTemporaryDir dir_;
    Seconds now_ = 1'800'000'000;
    std::unique_ptr<Store> store_, other_;
    // A second instance on the same database.
    std::unique_ptr<PendingLogins> pending_, otherPending_;
};

TEST_F(ServicesPending, FormTokensAreSignedAndTakenOnceByAnyInstance) {
    std::string ticket;
    // Handing out tokens keeps nothing, however many.
    for (int i = 0; i < 20000; ++i) ASSERT_FALSE(pending_->NewFormToken("feedback").empty());
    EXPECT_EQ(store_->CountPending().spentTokens, 0);

    const std::string token = pending_->NewFormToken("qq");
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(otherPending_->TakeFormToken(token, "feedback", &ticket));  // another form's
    EXPECT_TRUE(otherPending_->TakeFormToken(token, "qq", &ticket));
    EXPECT_TRUE(ticket.empty());
    EXPECT_FALSE(pending_->TakeFormToken(token, "qq", &ticket));  // spent, on either instance
    EXPECT_FALSE(otherPending_->TakeFormToken(token, "qq", &ticket));

    const std::string tied = pending_->NewFormToken("wechat", std::string(32, 'a'));
    // Any changed character breaks the signature: expiry, nonce, signature, ticket.
    for (std::size_t at : {std::size_t{15}, std::size_t{20}, std::size_t{60}, tied.size() - 1}) {
        std::string forged = tied;
        forged[at] = forged[at] == '0' ? '1' : '0';
        EXPECT_FALSE(pending_->TakeFormToken(forged, "wechat", &ticket)) << at;
    }
    EXPECT_FALSE(pending_->TakeFormToken(tied.substr(0, 112), "wechat", &ticket));
    EXPECT_TRUE(pending_->TakeFormToken(tied, "wechat", &ticket));
    EXPECT_EQ(ticket, std::string(32, 'a'));

    const std::string late = pending_->NewFormToken("qq");
    now_ += kFormTokenLifetime;
    EXPECT_FALSE(pending_->TakeFormToken(late, "qq", &ticket));
    EXPECT_FALSE(pending_->TakeFormToken("", "qq", &ticket));
}

TEST_F(ServicesPending, TicketsAreAFewPerClient) {
    std::vector<std::string> mine;
    for (int i = 0; i <= kMaxTicketsPerClient; ++i) {
        mine.push_back(pending_->NewTicket("10.0.0.1"));
        ASSERT_FALSE(mine.back().empty());
        now_ += 1;
    }
    const std::string theirs = otherPending_->NewTicket("10.0.0.2");
    std::string result;
    // The oldest made room for the newest; another client keeps its own.
    EXPECT_EQ(pending_->Ticket(mine.front(), &result), State::Expired);
    for (std::size_t i = 1; i < mine.size(); ++i)
        EXPECT_EQ(otherPending_->Ticket(mine[i], &result), State::Pending) << i;
    EXPECT_EQ(pending_->Ticket(theirs, &result), State::Pending);

    EXPECT_TRUE(otherPending_->ConfirmTicket(theirs, "{\"result\":1}"));
    EXPECT_FALSE(pending_->ConfirmTicket(theirs, "{\"result\":0}"));
    EXPECT_EQ(pending_->Ticket(theirs, &result), State::Confirmed);
    EXPECT_EQ(result, "{\"result\":1}");
    now_ += kTicketLifetime;
    EXPECT_EQ(pending_->Ticket(mine.back(), &result), State::Expired);
    EXPECT_FALSE(pending_->ConfirmTicket(mine.back(), "{}"));
}

TEST_F(ServicesPending, ExpiredEntriesAreSwept) {
    std::string ticket;
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(pending_->NewTicket("10.0.0." + std::to_string(i)).empty());
        ASSERT_TRUE(pending_->TakeFormToken(pending_->NewFormToken("qq"), "qq", &ticket));
    }
    EXPECT_EQ(store_->CountPending().tickets, 3);
    EXPECT_EQ(store_->CountPending().spentTokens, 3);
    now_ += std::max(kTicketLifetime, kFormTokenLifetime);
    ASSERT_FALSE(pending_->NewTicket("10.0.0.9").empty());
    ASSERT_TRUE(pending_->TakeFormToken(pending_->NewFormToken("qq"), "qq", &ticket));
    EXPECT_EQ(store_->CountPending().tickets, 1);
    EXPECT_EQ(store_->CountPending().spentTokens, 1);
}

}  // namespace
