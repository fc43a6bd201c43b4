#pragma once
// Everything the service keeps, in one SQLite database ("services.db" under
// the data folder): WAL journal, full sync, so an answered write survives a
// kill of the process. One connection behind a mutex; every statement binds
// its values.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace kiv::services {

extern const char* const kSchemaSql;  // services/schema.sql
inline constexpr int kSchemaVersion = 2;
inline constexpr const char* kDatabaseName = "services.db";

using Seconds = std::int64_t;

struct CrashRecord {
    std::string name;
    std::int64_t size = 0;
};

class Store {
public:
    // Opens (creating when new) the database in dataDir. Null with *error
    // set when the folder or the database cannot be used.
    static std::unique_ptr<Store> Open(const std::string& dataDir, std::string* error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Text-message codes.
    enum class CodeSend { Saved, TooSoon, Failed };
    // Saves the code unless one went to mobile less than minGap ago.
    CodeSend SaveCode(const std::string& mobile, const std::string& code, Seconds now,
                      Seconds minGap, Seconds lifetime);
    // The newest code for mobile that is unused and unexpired.
    std::optional<std::string> LiveCode(const std::string& mobile, Seconds now);
    enum class CodeUse { Accepted, Wrong, WrongLastTry, NoCode, Failed };
    // Checks code against the newest live code of mobile. A right code is
    // spent; a wrong one counts a try, and maxTries wrong tries spend it
    // (WrongLastTry: the code is gone, a new one must be asked for).
    CodeUse UseCode(const std::string& mobile, const std::string& code, Seconds now, int maxTries);

    // Accounts.
    bool SaveLogin(int regType, const std::string& username, const std::string& password,
                   Seconds now);
    enum class AccountState { Unknown, WrongPassword, Active, LoggedOut, Failed };
    // LoggedOut is answered once after ForceLogout, then the account is
    // Active again.
    AccountState CheckAccount(int regType, const std::string& username,
                              const std::string& password);
    // Marks every account with this user name; false when there is none.
    bool ForceLogout(const std::string& username);

    // Openids and unionids handed out by the login pages.
    bool IssueExternalId(const std::string& id, int regType, const std::string& nickname,
                         Seconds now);
    bool ExternalIdKnown(const std::string& id, int regType);
    bool ExternalIdExists(const std::string& id);

    // Statistics actions (JSON text), oldest first.
    bool AddAction(const std::string& json, Seconds now);
    std::vector<std::string> Actions();

    bool AddCrash(const CrashRecord& crash, const std::string& appId, const std::string& version,
                  const std::string& os, Seconds now);
    std::vector<CrashRecord> Crashes();

    bool AddFeedback(const std::string& content, const std::string& contact, Seconds now);
    std::vector<std::pair<std::string, std::string>> Feedback();

    bool AddRelease(const std::string& version, Seconds now);
    std::optional<std::string> CurrentRelease();
    bool CrashKnown(const std::string& name);

    // The value stored under name; candidate becomes it when there is none
    // yet, so instances that start together agree. Empty on failure.
    std::string SharedSecret(const std::string& name, const std::string& candidate);

    // Marks a form token's nonce spent until it expires (dropping the spent
    // ones that have expired).
    enum class Spend { Spent, AlreadySpent, Failed };
    Spend SpendToken(const std::string& nonce, Seconds expires, Seconds now);

    // QR tickets. Adding one drops the expired tickets and the client's
    // oldest beyond maxPerClient.
    bool AddTicket(const std::string& id, const std::string& client, Seconds now, Seconds expires,
                   int maxPerClient);
    struct TicketRow {
        Seconds expires = 0;
        bool confirmed = false;
        std::string result;
    };
    std::optional<TicketRow> Ticket(const std::string& id);
    // Sets the result of a pending, unexpired ticket and its new expiry.
    bool ConfirmTicket(const std::string& id, const std::string& result, Seconds now,
                       Seconds expires);
    struct PendingRows {
        std::int64_t tickets = 0;
        std::int64_t spentTokens = 0;
    };
    PendingRows CountPending();

private:
    explicit Store(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    std::mutex mutex_;
};

}  // namespace kiv::services
