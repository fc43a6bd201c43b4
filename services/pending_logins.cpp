#include "services/pending_logins.h"

#include "services/account_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <mutex>

namespace kiv::services {
namespace {

constexpr int kTicketBytes = 16;
constexpr int kNonceBytes = 16;
constexpr int kKeyBytes = 32;
constexpr const char* kKeyName = "form_token_key";
// A token in hex: expiry (16), nonce (32), signature (64), then the ticket
// it confirms (32) or nothing.
constexpr std::size_t kExpiryChars = 16;
constexpr std::size_t kNonceChars = 2 * kNonceBytes;
constexpr std::size_t kSignatureChars = 64;
constexpr std::size_t kTicketChars = 2 * kTicketBytes;
constexpr std::size_t kTokenChars = kExpiryChars + kNonceChars + kSignatureChars;

bool LowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

PendingLogins::PendingLogins(Store& store, std::function<Seconds()> clock)
    : store_(store), clock_(std::move(clock)) {}

const std::string& PendingLogins::Key() {
    // Made by the first page that needs it; every instance on the database
    // ends up with the one stored first.
    std::lock_guard lock(keyMutex_);
    if (key_.empty()) {
        const std::string candidate = RandomHex(kKeyBytes);
        if (!candidate.empty()) key_ = store_.SharedSecret(kKeyName, candidate);
    }
    return key_;
}

std::string PendingLogins::Signature(const std::string& purpose, const std::string& expiry,
                                     const std::string& nonce, const std::string& ticket) {
    const std::string& key = Key();
    if (key.empty()) return {};
    const std::string text = purpose + '\n' + expiry + '\n' + nonce + '\n' + ticket;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &length))
        return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", mac[i]);
        hex += two;
    }
    return hex;
}

std::string PendingLogins::NewFormToken(const std::string& purpose, const std::string& ticket) {
    char expiry[kExpiryChars + 1];
    std::snprintf(expiry, sizeof expiry, "%016llx",
                  static_cast<unsigned long long>(clock_() + kFormTokenLifetime));
    const std::string nonce = RandomHex(kNonceBytes);
    if (nonce.empty()) return {};
    const std::string signature = Signature(purpose, expiry, nonce, ticket);
    if (signature.size() != kSignatureChars) return {};
    return expiry + nonce + signature + ticket;
}

bool PendingLogins::TakeFormToken(const std::string& token, const std::string& purpose,
                                  std::string* ticket) {
    if ((token.size() != kTokenChars && token.size() != kTokenChars + kTicketChars) ||
        !LowerHex(token))
        return false;
    const std::string expiryText = token.substr(0, kExpiryChars);
    const std::string nonce = token.substr(kExpiryChars, kNonceChars);
    const std::string signature = token.substr(kExpiryChars + kNonceChars, kSignatureChars);
    const std::string tied = token.substr(kTokenChars);
    const std::string expected = Signature(purpose, expiryText, nonce, tied);
    if (expected.size() != signature.size() ||
        CRYPTO_memcmp(expected.data(), signature.data(), signature.size()) != 0)
        return false;
    const Seconds expires = static_cast<Seconds>(std::stoull(expiryText, nullptr, 16));
    const Seconds now = clock_();
    if (expires <= now || expires > now + kFormTokenLifetime) return false;
    if (store_.SpendToken(nonce, expires, now) != Store::Spend::Spent) return false;
    *ticket = tied;
    return true;
}

std::string PendingLogins::NewTicket(const std::string& client) {
    const std::string ticket = RandomHex(kTicketBytes);
    const Seconds now = clock_();
    if (ticket.empty() ||
        !store_.AddTicket(ticket, client, now, now + kTicketLifetime, kMaxTicketsPerClient))
        return {};
    return ticket;
}

PendingLogins::TicketState PendingLogins::Ticket(const std::string& ticket, std::string* result) {
    const auto row = store_.Ticket(ticket);
    if (!row) return TicketState::Expired;
    if (row->confirmed) {
        *result = row->result;
        return TicketState::Confirmed;
    }
    return row->expires <= clock_() ? TicketState::Expired : TicketState::Pending;
}

bool PendingLogins::ConfirmTicket(const std::string& ticket, const std::string& result) {
    const Seconds now = clock_();
    // Long enough for the page's next poll to collect it.
    return store_.ConfirmTicket(ticket, result, now, now + kTicketLifetime);
}

}  // namespace kiv::services
