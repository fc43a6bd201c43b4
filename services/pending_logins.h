#pragma once
// Short-lived state of the login pages. Form tokens (so a form can only be
// sent from a page we served) are stateless: each carries its purpose's
// signature, its expiry and a random nonce, signed with a key kept in the
// database, so that every instance on the database accepts them and no
// number of page loads fills anything. Only a spent token's nonce is kept,
// until it expires. QR tickets are rows with an expiry, a few per client
// address at most. Expired entries are dropped whenever new ones are added.

#include "services/store.h"

#include <functional>
#include <mutex>
#include <string>

namespace kiv::services {

inline constexpr Seconds kFormTokenLifetime = 10 * 60;
inline constexpr Seconds kTicketLifetime = 5 * 60;
// Live QR tickets per client address; a new one replaces the oldest.
inline constexpr int kMaxTicketsPerClient = 4;

class PendingLogins {
public:
    PendingLogins(Store& store, std::function<Seconds()> clock);

    // A token for one form of the given purpose, tied to a ticket when the
    // form confirms one. Empty only when no random numbers or no key could
    // be had.
    std::string NewFormToken(const std::string& purpose, const std::string& ticket = {});
    // Spends the token; true (and *ticket filled) when it was live, issued
    // for that purpose, and not spent before.
    bool TakeFormToken(const std::string& token, const std::string& purpose, std::string* ticket);

    enum class TicketState { Pending, Confirmed, Expired };
    // A new ticket for the client (the address the request came from).
    std::string NewTicket(const std::string& client);
    // Unknown tickets read as expired. A confirmed one gives its result.
    TicketState Ticket(const std::string& ticket, std::string* result);
    // Stores the login result of a pending ticket; false when it is not
    // pending any more.
    bool ConfirmTicket(const std::string& ticket, const std::string& result);

private:
    const std::string& Key();
    std::string Signature(const std::string& purpose, const std::string& expiry,
                          const std::string& nonce, const std::string& ticket);

    Store& store_;
    std::function<Seconds()> clock_;
    std::mutex keyMutex_;
    std::string key_;
};

}  // namespace kiv::services
