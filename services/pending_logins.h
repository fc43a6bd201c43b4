#pragma once
// Short-lived state of the login pages, kept in memory: single-use form
// tokens (so a form can only be sent from the page we served) and QR
// tickets. A restart forgets them, and a user simply loads the page again.

#include "services/store.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kiv::services {

inline constexpr Seconds kFormTokenLifetime = 10 * 60;
inline constexpr Seconds kTicketLifetime = 5 * 60;
// Beyond this many live entries new ones are refused, so a flood of page
// loads cannot fill the memory.
inline constexpr std::size_t kMaxPendingEntries = 20000;

class PendingLogins {
public:
    explicit PendingLogins(std::function<Seconds()> clock) : clock_(std::move(clock)) {}

    // A token for one form of the given purpose, tied to a ticket when the
    // form confirms one. Empty when the table is full.
    std::string NewFormToken(const std::string& purpose, const std::string& ticket = {});
    // Spends the token; true (and *ticket filled) when it was live and issued
    // for that purpose.
    bool TakeFormToken(const std::string& token, const std::string& purpose, std::string* ticket);

    enum class TicketState { Pending, Confirmed, Expired };
    std::string NewTicket();
    // Unknown tickets read as expired. A confirmed one gives its result.
    TicketState Ticket(const std::string& ticket, std::string* result);
    // Stores the login result of a pending ticket; false when it is not
    // pending any more.
    bool ConfirmTicket(const std::string& ticket, const std::string& result);

private:
    struct Entry {
        Seconds expires = 0;
        std::string purpose;  // form tokens
        std::string ticket;   // form tokens
        bool confirmed = false;
        std::string result;  // tickets
    };
    bool Room();  // drops expired entries; true when one more fits

    std::function<Seconds()> clock_;
    std::mutex mutex_;
    std::map<std::string, Entry> forms_;
    std::map<std::string, Entry> tickets_;
};

}  // namespace kiv::services
