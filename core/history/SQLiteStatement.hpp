#pragma once

#include "core/history/HistoryStoreFailure.hpp"
#include "platform/foundation/Bytes.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The failure of the connection's last call: diskFull when the disk or the
// user's quota refused a write, sqliteError with the extended result otherwise.
inline HistoryStoreFailure sqliteFailureOf(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    const int primary = code & 0xFF;
    const int systemError = sqlite3_system_errno(db);
    const bool fromTheSystem = primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN;
    if (primary == SQLITE_FULL || (fromTheSystem && (systemError == ENOSPC || systemError == EDQUOT))) {
        return HistoryStoreFailure::diskFull(code);
    }
    return HistoryStoreFailure::sqliteError(code);
}

// Commits the connection's open transaction; a commit that fails is rolled back and
// its failure thrown.
inline void commitOrRollBack(sqlite3* db) {
    if (sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const HistoryStoreFailure failure = sqliteFailureOf(db);
        sqlite3_exec(db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
        throw failure;
    }
}

// One prepared statement of the history database, finalised when it goes out
// of scope. Parameters are numbered from 1, columns from 0. Failures are
// thrown as HistoryStoreFailure::sqliteError (diskFull for a refused write).
class SQLiteStatement {
public:
    // Throws sqliteError with the prepare result.
    SQLiteStatement(sqlite3* db, const char* sql) : db_(db) {
        const int result = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
        if (result != SQLITE_OK) {
            sqlite3_finalize(statement_);
            throw HistoryStoreFailure::sqliteError(result);
        }
    }
    ~SQLiteStatement() { sqlite3_finalize(statement_); }
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // The first column of the first row as text; sqliteError when there is
    // no row or the value is NULL.
    static std::string querySingleText(sqlite3* db, const std::string& sql) {
        SQLiteStatement statement(db, sql.c_str());
        if (statement.step() != SQLITE_ROW || statement.columnIsNull(0)) {
            throw sqliteFailureOf(db);
        }
        return statement.columnText(0);
    }

    // SQLITE_ROW, SQLITE_DONE or the failing code.
    int step() { return sqlite3_step(statement_); }
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    // Text up to its terminating zero, copied at bind time.
    void bindText(int index, const std::string& text) {
        check(sqlite3_bind_text(statement_, index, text.c_str(), -1, SQLITE_TRANSIENT));
    }
    void bindInt64(int index, std::int64_t value) { check(sqlite3_bind_int64(statement_, index, value)); }
    // Absent binds NULL, empty binds a zero-length blob; copied at bind time.
    void bindBlob(int index, const std::optional<Bytes>& value) {
        if (!value) {
            check(sqlite3_bind_null(statement_, index));
        } else if (value->empty()) {
            check(sqlite3_bind_zeroblob(statement_, index, 0));
        } else {
            check(sqlite3_bind_blob64(statement_, index, value->data(), value->size(), SQLITE_TRANSIENT));
        }
    }

    std::int64_t columnInt64(int column) const { return sqlite3_column_int64(statement_, column); }
    // Up to the first zero byte; NULL reads as empty.
    std::string columnText(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text == nullptr ? std::string() : std::string(text);
    }
    // NULL reads as absent, zero bytes as empty.
    std::optional<Bytes> columnBlob(int column) const {
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
        const int size = sqlite3_column_bytes(statement_, column);
        if (data == nullptr || size <= 0) return Bytes{};
        return Bytes(data, data + size);
    }
    // NULL and zero bytes both read as empty.
    Bytes columnBlobOrEmpty(int column) const { return columnBlob(column).value_or(Bytes{}); }
    // The same two read into buffers the caller keeps: their room is reused.
    void readText(int column, std::string& into) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (text == nullptr) {
            into.clear();
        } else {
            into.assign(text);
        }
    }
    void readBlobOrEmpty(int column, Bytes& into) const {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
        const int size = sqlite3_column_bytes(statement_, column);
        if (data == nullptr || size <= 0) {
            into.clear();
        } else {
            into.assign(data, data + size);
        }
    }
    bool columnIsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

private:
    void check(int result) const {
        if (result != SQLITE_OK) throw sqliteFailureOf(db_);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace velmora
