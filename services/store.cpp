#include "services/store.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <thread>
#include <variant>

namespace kiv::services {
namespace {

// A writer from another process (publish, force-logout) holds the lock for
// a moment at most.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kSetupTries = 100;
constexpr auto kSetupPause = std::chrono::milliseconds(50);

using Value = std::variant<std::int64_t, std::string>;

// One prepared statement with its values bound, finalized on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, std::initializer_list<Value> values) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
        int i = 1;
        for (const Value& v : values) {
            if (!ok_) break;
            if (const auto* n = std::get_if<std::int64_t>(&v))
                ok_ = sqlite3_bind_int64(stmt_, i, *n) == SQLITE_OK;
            else {
                const std::string& s = std::get<std::string>(v);
                ok_ = sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()),
                                        SQLITE_TRANSIENT) == SQLITE_OK;
            }
            ++i;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return ok_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string Text(int column) {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Commits on Commit(), rolls back otherwise.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db), open_(Exec(db, "BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (open_) Exec(db_, "ROLLBACK");
    }
    bool ok() const { return open_; }
    bool Commit() {
        open_ = false;
        return Exec(db_, "COMMIT");
    }

private:
    sqlite3* db_;
    bool open_;
};

}  // namespace

std::unique_ptr<Store> Store::Open(const std::string& dataDir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        *error = "cannot create the data folder " + dataDir + ": " + ec.message();
        return nullptr;
    }
    const std::string path = (std::filesystem::path(dataDir) / kDatabaseName).string();
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<Store> store(new Store(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Instances started together on a new folder meet here: switching the
    // journal takes a lock the busy handler does not wait for, so it is
    // tried again for a while.
    bool set = false;
    for (int i = 0; i < kSetupTries && !set; ++i) {
        set = Exec(db, "PRAGMA journal_mode=WAL") && Exec(db, "PRAGMA synchronous=FULL") &&
              Exec(db, "PRAGMA foreign_keys=ON");
        if (!set) std::this_thread::sleep_for(kSetupPause);
    }
    if (!set) {
        *error = "cannot set up " + path + ": " + sqlite3_errmsg(db);
        return nullptr;
    }
    // The version is read and the tables made under one write lock: a second
    // instance waits, then finds the current version.
    Transaction t(db);
    if (!t.ok()) {
        *error = "cannot lock " + path + ": " + sqlite3_errmsg(db);
        return nullptr;
    }
    std::int64_t version = -1;
    {
        Statement s(db, "PRAGMA user_version", {});
        if (s.Step() == SQLITE_ROW) version = s.Int(0);
    }
    if (version < 0 || version > kSchemaVersion) {
        *error = path + " has schema version " + std::to_string(version) + ", this service reads " +
                 std::to_string(kSchemaVersion);
        return nullptr;
    }
    if (version < kSchemaVersion && !Exec(db, kSchemaSql)) {
        *error = "cannot create the tables in " + path + ": " + sqlite3_errmsg(db);
        return nullptr;
    }
    if (!t.Commit()) {
        *error = "cannot create the tables in " + path + ": " + sqlite3_errmsg(db);
        return nullptr;
    }
    return store;
}

Store::~Store() { sqlite3_close(db_); }

Store::CodeSend Store::SaveCode(const std::string& mobile, const std::string& code, Seconds now,
                                Seconds minGap, Seconds lifetime) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (!t.ok()) return CodeSend::Failed;
    {
        Statement last(db_, "SELECT MAX(sent_at) FROM codes WHERE mobile = ?1", {mobile});
        if (last.Step() != SQLITE_ROW) return CodeSend::Failed;
        if (!last.IsNull(0) && now - last.Int(0) < minGap) return CodeSend::TooSoon;
    }
    // A new code replaces the older ones.
    Statement spend(db_, "UPDATE codes SET used = 1 WHERE mobile = ?1 AND used = 0", {mobile});
    Statement add(db_,
                  "INSERT INTO codes (mobile, code, sent_at, expires_at) VALUES (?1, ?2, ?3, ?4)",
                  {mobile, code, now, now + lifetime});
    if (!spend.Run() || !add.Run()) return CodeSend::Failed;
    return t.Commit() ? CodeSend::Saved : CodeSend::Failed;
}

std::optional<std::string> Store::LiveCode(const std::string& mobile, Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT code FROM codes WHERE mobile = ?1 AND used = 0 AND expires_at > ?2 "
                "ORDER BY id DESC LIMIT 1",
                {mobile, now});
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Text(0);
}

Store::CodeUse Store::UseCode(const std::string& mobile, const std::string& code, Seconds now,
                              int maxTries) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (!t.ok()) return CodeUse::Failed;
    std::int64_t id = 0, tries = 0;
    std::string stored;
    {
        Statement s(db_,
                    "SELECT id, code, tries FROM codes WHERE mobile = ?1 AND used = 0 AND "
                    "expires_at > ?2 ORDER BY id DESC LIMIT 1",
                    {mobile, now});
        const int rc = s.Step();
        if (rc == SQLITE_DONE) return CodeUse::NoCode;
        if (rc != SQLITE_ROW) return CodeUse::Failed;
        id = s.Int(0);
        stored = s.Text(1);
        tries = s.Int(2);
    }
    const bool right = stored == code;
    const std::int64_t spent = right || tries + 1 >= maxTries ? 1 : 0;
    Statement u(db_, "UPDATE codes SET used = ?2, tries = tries + ?3 WHERE id = ?1",
                {id, spent, std::int64_t{right ? 0 : 1}});
    if (!u.Run() || !t.Commit()) return CodeUse::Failed;
    if (right) return CodeUse::Accepted;
    return spent ? CodeUse::WrongLastTry : CodeUse::Wrong;
}

bool Store::SaveLogin(int regType, const std::string& username, const std::string& password,
                      Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO accounts (reg_type, username, password, created_at, last_login) "
                "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT (reg_type, username) DO UPDATE SET "
                "password = excluded.password, last_login = excluded.last_login",
                {std::int64_t{regType}, username, password, now});
    return s.Run();
}

Store::AccountState Store::CheckAccount(int regType, const std::string& username,
                                        const std::string& password) {
    std::lock_guard lock(mutex_);
    std::string stored;
    std::int64_t logout = 0;
    {
        Statement s(db_,
                    "SELECT password, logout FROM accounts WHERE reg_type = ?1 AND username = ?2",
                    {std::int64_t{regType}, username});
        const int rc = s.Step();
        if (rc == SQLITE_DONE) return AccountState::Unknown;
        if (rc != SQLITE_ROW) return AccountState::Failed;
        stored = s.Text(0);
        logout = s.Int(1);
    }
    if (stored != password) return AccountState::WrongPassword;
    if (logout == 0) return AccountState::Active;
    Statement clear(db_, "UPDATE accounts SET logout = 0 WHERE reg_type = ?1 AND username = ?2",
                    {std::int64_t{regType}, username});
    return clear.Run() ? AccountState::LoggedOut : AccountState::Failed;
}

bool Store::ForceLogout(const std::string& username) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE accounts SET logout = 1 WHERE username = ?1", {username});
    return s.Run() && sqlite3_changes(db_) > 0;
}

bool Store::IssueExternalId(const std::string& id, int regType, const std::string& nickname,
                            Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(
        db_, "INSERT INTO external_ids (id, reg_type, nickname, issued_at) VALUES (?1, ?2, ?3, ?4)",
        {id, std::int64_t{regType}, nickname, now});
    return s.Run();
}

bool Store::ExternalIdKnown(const std::string& id, int regType) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT 1 FROM external_ids WHERE id = ?1 AND reg_type = ?2",
                {id, std::int64_t{regType}});
    return s.Step() == SQLITE_ROW;
}

bool Store::ExternalIdExists(const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT 1 FROM external_ids WHERE id = ?1", {id});
    return s.Step() == SQLITE_ROW;
}

bool Store::AddAction(const std::string& json, Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO actions (received_at, body) VALUES (?1, ?2)", {now, json});
    return s.Run();
}

std::vector<std::string> Store::Actions() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    Statement s(db_, "SELECT body FROM actions ORDER BY id", {});
    while (s.Step() == SQLITE_ROW) out.push_back(s.Text(0));
    return out;
}

bool Store::AddCrash(const CrashRecord& crash, const std::string& appId, const std::string& version,
                     const std::string& os, Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO crashes (name, size, app_id, version, os, received_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                {crash.name, crash.size, appId, version, os, now});
    return s.Run();
}

std::vector<CrashRecord> Store::Crashes() {
    std::lock_guard lock(mutex_);
    std::vector<CrashRecord> out;
    Statement s(db_, "SELECT name, size FROM crashes ORDER BY id", {});
    while (s.Step() == SQLITE_ROW) out.push_back({s.Text(0), s.Int(1)});
    return out;
}

bool Store::AddFeedback(const std::string& content, const std::string& contact, Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO feedback (received_at, content, contact) VALUES (?1, ?2, ?3)",
                {now, content, contact});
    return s.Run();
}

std::vector<std::pair<std::string, std::string>> Store::Feedback() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    Statement s(db_, "SELECT content, contact FROM feedback ORDER BY id", {});
    while (s.Step() == SQLITE_ROW) out.emplace_back(s.Text(0), s.Text(1));
    return out;
}

bool Store::AddRelease(const std::string& version, Seconds now) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO releases (version, published_at) VALUES (?1, ?2)",
                {version, now});
    return s.Run();
}

std::optional<std::string> Store::CurrentRelease() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT version FROM releases ORDER BY id DESC LIMIT 1", {});
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Text(0);
}

std::string Store::SharedSecret(const std::string& name, const std::string& candidate) {
    std::lock_guard lock(mutex_);
    Statement add(db_, "INSERT INTO secrets (name, value) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                  {name, candidate});
    if (!add.Run()) return {};
    Statement s(db_, "SELECT value FROM secrets WHERE name = ?1", {name});
    return s.Step() == SQLITE_ROW ? s.Text(0) : std::string();
}

Store::Spend Store::SpendToken(const std::string& nonce, Seconds expires, Seconds now) {
    std::lock_guard lock(mutex_);
    Statement sweep(db_, "DELETE FROM spent_tokens WHERE expires_at <= ?1", {now});
    Statement add(db_,
                  "INSERT INTO spent_tokens (nonce, expires_at) VALUES (?1, ?2) "
                  "ON CONFLICT DO NOTHING",
                  {nonce, expires});
    if (!sweep.Run() || !add.Run()) return Spend::Failed;
    return sqlite3_changes(db_) > 0 ? Spend::Spent : Spend::AlreadySpent;
}

bool Store::AddTicket(const std::string& id, const std::string& client, Seconds now,
                      Seconds expires, int maxPerClient) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (!t.ok()) return false;
    Statement sweep(db_, "DELETE FROM tickets WHERE expires_at <= ?1", {now});
    // The client's oldest tickets make room: a reload of the page replaces
    // a code, and one address never holds more than a few.
    Statement trim(db_,
                   "DELETE FROM tickets WHERE id IN (SELECT id FROM tickets WHERE client = ?1 "
                   "ORDER BY created_at DESC, rowid DESC LIMIT -1 OFFSET ?2)",
                   {client, std::int64_t{maxPerClient - 1}});
    Statement add(
        db_, "INSERT INTO tickets (id, client, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)",
        {id, client, now, expires});
    if (!sweep.Run() || !trim.Run() || !add.Run()) return false;
    return t.Commit();
}

std::optional<Store::TicketRow> Store::Ticket(const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT expires_at, result FROM tickets WHERE id = ?1", {id});
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    TicketRow row;
    row.expires = s.Int(0);
    row.confirmed = !s.IsNull(1);
    row.result = s.Text(1);
    return row;
}

bool Store::ConfirmTicket(const std::string& id, const std::string& result, Seconds now,
                          Seconds expires) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE tickets SET result = ?2, expires_at = ?4 WHERE id = ?1 AND "
                "result IS NULL AND expires_at > ?3",
                {id, result, now, expires});
    return s.Run() && sqlite3_changes(db_) > 0;
}

Store::PendingRows Store::CountPending() {
    std::lock_guard lock(mutex_);
    PendingRows rows;
    Statement t(db_, "SELECT COUNT(*) FROM tickets", {});
    if (t.Step() == SQLITE_ROW) rows.tickets = t.Int(0);
    Statement s(db_, "SELECT COUNT(*) FROM spent_tokens", {});
    if (s.Step() == SQLITE_ROW) rows.spentTokens = s.Int(0);
    return rows;
}

bool Store::CrashKnown(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT 1 FROM crashes WHERE name = ?1", {name});
    return s.Step() == SQLITE_ROW;
}

}  // namespace kiv::services
