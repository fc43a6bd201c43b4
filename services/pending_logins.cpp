#include "services/pending_logins.h"

#include "services/account_service.h"

namespace kiv::services {
namespace {

constexpr int kTokenBytes = 16;

template <class Map>
void DropExpired(Map& map, Seconds now) {
    for (auto it = map.begin(); it != map.end();)
        it = it->second.expires <= now ? map.erase(it) : std::next(it);
}

}  // namespace

bool PendingLogins::Room() {
    if (forms_.size() + tickets_.size() < kMaxPendingEntries) return true;
    const Seconds now = clock_();
    DropExpired(forms_, now);
    DropExpired(tickets_, now);
    return forms_.size() + tickets_.size() < kMaxPendingEntries;
}

std::string PendingLogins::NewFormToken(const std::string& purpose, const std::string& ticket) {
    const std::string token = RandomHex(kTokenBytes);
    std::lock_guard lock(mutex_);
    if (token.empty() || !Room()) return {};
    forms_[token] = Entry{clock_() + kFormTokenLifetime, purpose, ticket, false, {}};
    return token;
}

bool PendingLogins::TakeFormToken(const std::string& token, const std::string& purpose,
                                  std::string* ticket) {
    std::lock_guard lock(mutex_);
    const auto it = forms_.find(token);
    if (it == forms_.end()) return false;
    const Entry e = it->second;
    forms_.erase(it);
    if (e.expires <= clock_() || e.purpose != purpose) return false;
    *ticket = e.ticket;
    return true;
}

std::string PendingLogins::NewTicket() {
    const std::string ticket = RandomHex(kTokenBytes);
    std::lock_guard lock(mutex_);
    if (ticket.empty() || !Room()) return {};
    tickets_[ticket] = Entry{clock_() + kTicketLifetime, {}, {}, false, {}};
    return ticket;
}

PendingLogins::TicketState PendingLogins::Ticket(const std::string& ticket, std::string* result) {
    std::lock_guard lock(mutex_);
    const auto it = tickets_.find(ticket);
    if (it == tickets_.end()) return TicketState::Expired;
    if (it->second.confirmed) {
        *result = it->second.result;
        return TicketState::Confirmed;
    }
    return it->second.expires <= clock_() ? TicketState::Expired : TicketState::Pending;
}

bool PendingLogins::ConfirmTicket(const std::string& ticket, const std::string& result) {
    std::lock_guard lock(mutex_);
    const auto it = tickets_.find(ticket);
    if (it == tickets_.end() || it->second.confirmed || it->second.expires <= clock_())
        return false;
    it->second.confirmed = true;
    it->second.result = result;
    // Long enough for the page's next poll to collect it.
    it->second.expires = clock_() + kTicketLifetime;
    return true;
}

}  // namespace kiv::services
