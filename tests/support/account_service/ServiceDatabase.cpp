/*
 * Wraps SQLite for the account service: a connection that creates its tables on opening, and
 * single-use prepared statements that run on it. A caller prepares a statement, binds its values,
 * steps it, and reads the columns while the step reports a row. Errors from opening, preparing,
 * stepping and running a script become std::runtime_error carrying SQLite's message. The
 * connection is opened without SQLite's own locking, so its callers must serialise their use of
 * it, statements included. Statements hold the raw connection pointer and must be destroyed before
 * the database object.
 */
#include "tests/support/account_service/ServiceContext.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace velmora::testing::account_service {

namespace service_database {

// Every table the service keeps. Times are seconds since 1970; ids are lower-case UUID text.
constexpr std::string_view schema = R"sql(
CREATE TABLE IF NOT EXISTS service_settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    account_id TEXT PRIMARY KEY,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    auth_hash TEXT,
    confirmed INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    origin_jti TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    refresh_token TEXT NOT NULL UNIQUE,
    registered INTEGER NOT NULL DEFAULT 0,
    ended INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS profiles (account_id TEXT PRIMARY KEY, row_json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
    account_id TEXT NOT NULL,
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    platform TEXT NOT NULL,
    last_seen TEXT NOT NULL,
    origin_jti TEXT,
    PRIMARY KEY (account_id, id));
CREATE TABLE IF NOT EXISTS pending_codes (
    handle TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    account_id TEXT NOT NULL,
    code TEXT,
    expires_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS outbox (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    email_key TEXT NOT NULL,
    email TEXT NOT NULL,
    purpose TEXT NOT NULL,
    code TEXT NOT NULL,
    sent_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS challenges (
    challenge_id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    account_id TEXT NOT NULL,
    session_id TEXT NOT NULL,
    purpose TEXT NOT NULL,
    nonce TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    code TEXT,
    code_expires_at INTEGER,
    attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS reauth_windows (
    account_id TEXT NOT NULL,
    origin_jti TEXT NOT NULL,
    purpose TEXT NOT NULL,
    ends_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, origin_jti, purpose));
CREATE TABLE IF NOT EXISTS scheduled_deletions (account_id TEXT PRIMARY KEY, delete_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS terms_acceptances (
    account_id TEXT NOT NULL,
    terms_date TEXT NOT NULL,
    accepted_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS support_messages (
    reference_id TEXT PRIMARY KEY,
    body TEXT NOT NULL,
    received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS authorization_codes (
    code TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    redirect_uri TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sync_records (
    account_id TEXT NOT NULL,
    id TEXT NOT NULL,
    ciphertext BLOB,
    storage_path TEXT,
    modified_at INTEGER NOT NULL,
    version INTEGER NOT NULL,
    device_id TEXT NOT NULL,
    size INTEGER NOT NULL,
    PRIMARY KEY (account_id, id));
CREATE TABLE IF NOT EXISTS sync_deletions (
    account_id TEXT NOT NULL,
    id TEXT NOT NULL,
    witness BLOB,
    deleted_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, id));
CREATE TABLE IF NOT EXISTS sync_horizons (account_id TEXT PRIMARY KEY, horizon INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS storage_objects (
    path TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    item_id TEXT NOT NULL,
    size INTEGER NOT NULL,
    file_name TEXT NOT NULL UNIQUE,
    uploaded INTEGER NOT NULL DEFAULT 0,
    expires_at INTEGER NOT NULL);
)sql";

// SQLite keeps the message of the latest failed call on the connection, so this has to run before
// another call on `db` replaces it.
[[noreturn]] void failWith(sqlite3* db, std::string_view what) {
    throw std::runtime_error(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no database"));
}

} // namespace service_database

// The length is passed explicitly, so the SQL need not end in a zero byte. One statement is
// compiled; scripts with several go through ServiceDatabase::exec. On failure SQLite leaves the
// handle null, so the throw leaks nothing although the destructor does not run.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        service_database::failWith(db, "prepare");
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary string may be gone by the
// time step() runs. Returning the statement allows chained binds.
Statement& Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

// None becomes NULL, while an empty string stays text; optionalText() reads the two back as
// different values.
Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // An empty span may have a null data pointer, which SQLite would bind as NULL; a zero-length
    // zeroblob keeps the value a blob.
    if (bytes.empty()) {
        sqlite3_bind_zeroblob(statement_, index, 0);
    } else {
        sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

// An UPDATE or INSERT without returned rows does all its work in the first call and answers false,
// so false means finished, not failed. A busy database also ends in the throw.
bool Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    service_database::failWith(db_, "step");
}

std::string Statement::text(int column) const {
    // The text is fetched before its length, because fetching may convert the value and change its
    // byte count. A NULL column reads as an empty string here.
    const auto* bytes = sqlite3_column_text(statement_, column);
    if (bytes == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// The type is asked before the text is read, since SQLite leaves a column's type undefined after a
// conversion.
std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

// A NULL column reads as 0, so a caller that must tell them apart asks isNull() first.
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

// SQLite returns a null pointer for an empty blob as well as for NULL, and both give an empty
// vector; isNull() separates them.
std::vector<std::uint8_t> Statement::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    if (bytes == nullptr) return {};
    return {bytes, bytes + sqlite3_column_bytes(statement_, column)};
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

ServiceDatabase::ServiceDatabase(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. Its message is copied
        // before the close frees it, and the close is done here because the destructor does not
        // run after a throwing constructor.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("the service's state file cannot be opened: " + message);
    }
    exec("PRAGMA journal_mode=WAL;");
    // Each table is created only if it does not exist, so this runs on every opening and keeps the
    // rows of an existing file. A changed column list does not alter a table already in the file.
    exec(service_database::schema);
}

ServiceDatabase::~ServiceDatabase() { sqlite3_close(db_); }

// Runs every statement in the text, discarding rows. The copy supplies the ending zero byte that
// sqlite3_exec needs and a string_view does not promise.
void ServiceDatabase::exec(std::string_view sql) {
    char* error = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied first and then released with
        // sqlite3_free.
        const std::string message = error != nullptr ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

// Counts the rows of the latest INSERT, UPDATE or DELETE on the connection, so read it before
// another write.
int ServiceDatabase::changes() const { return sqlite3_changes(db_); }

// The stored value wins over the given one. If the first call passes "A" and a later one "B" under
// the same name, both return "A", also after a restart on the same file.
std::string ServiceDatabase::setting(std::string_view name, const std::string& madeValue) {
    Statement read = prepare("SELECT value FROM service_settings WHERE name = ?");
    read.bind(1, name);
    if (read.step()) return read.text(0);
    Statement write = prepare("INSERT INTO service_settings (name, value) VALUES (?, ?)");
    write.bind(1, name).bind(2, std::string_view(madeValue));
    write.step();
    return madeValue;
}

} // namespace velmora::testing::account_service
