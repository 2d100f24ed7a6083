// A prepared statement of the connection: its values bound, its steps, its
// columns read.

#include "datalib/Connection.h"

#include <sqlite3.h>
#include <algorithm>

namespace datalib {

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (stmt_ && owner_)
            owner_->giveBack(stmt_);
        else if (stmt_)
            sqlite3_finalize(stmt_);
        // Only now: the texts given back were bound from there.
        texts_ = std::move(o.texts_);
        owner_ = o.owner_;
        stmt_ = o.stmt_;
        cached_ = o.cached_;
        o.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (!stmt_) return;
    if (cached_ && owner_)
        owner_->giveBack(stmt_);
    else
        sqlite3_finalize(stmt_);
}

namespace {

// A text of plain ASCII is written to `room` (which has space for it) and
// bound from there, without SQLite's own copy; any other is encoded and
// copied by SQLite.
int bindText(sqlite3_stmt* statement, int index, const QString& s, char*& room) {
    // Empty, not NULL (SQLite takes a null pointer for NULL).
    if (s.isEmpty()) return sqlite3_bind_text(statement, index, "", 0, SQLITE_STATIC);
    const ushort* in = s.utf16();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (in[i] >= 0x80) {
            const QByteArray u = s.toUtf8();
            return sqlite3_bind_text(statement, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        room[i] = char(in[i]);
    }
    const char* text = room;
    room += s.size();
    return sqlite3_bind_text64(statement, index, text, sqlite3_uint64(s.size()), SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace

int bindSqlValue(sqlite3_stmt* statement, int index, const SqlValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return sqlite3_bind_null(statement, index);
    if (auto* i = std::get_if<qint64>(&v)) return sqlite3_bind_int64(statement, index, *i);
    if (auto* d = std::get_if<double>(&v)) return sqlite3_bind_double(statement, index, *d);
    const QByteArray u = std::get<QString>(v).toUtf8();
    return sqlite3_bind_text(statement, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

int bindSqlValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (const int rc = bindSqlValue(statement, int(i) + 1, values[i]); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

SqlValue columnSqlValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
        }
    }
}

Statement& Statement::bind(int index, const SqlValue& v) {
    if (index > sqlite3_bind_parameter_count(stmt_)) return *this;
    const int rc = bindSqlValue(stmt_, index, v);
    if (rc != SQLITE_OK) owner_->raise(rc, QStringLiteral("bind"));
    return *this;
}

Statement& Statement::bind(const std::vector<SqlValue>& values, int first) {
    // The texts of a row go to one block of this statement's own, which
    // lives until the statement is given back (its bindings cleared).
    const int count = sqlite3_bind_parameter_count(stmt_);
    const size_t n = size_t(std::clamp(count - first + 1, 0, int(values.size())));
    qsizetype chars = 0;
    for (size_t i = 0; i < n; ++i)
        if (auto* s = std::get_if<QString>(&values[i])) chars += s->size();
    char* room = nullptr;
    if (chars > 0) {
        texts_.emplace_back(new char[size_t(chars)]);
        room = texts_.back().get();
    }
    for (size_t i = 0; i < n; ++i) {
        const int index = first + int(i);
        const SqlValue& v = values[i];
        const int rc = std::holds_alternative<QString>(v) ? bindText(stmt_, index, std::get<QString>(v), room)
                                                          : bindSqlValue(stmt_, index, v);
        if (rc != SQLITE_OK) owner_->raise(rc, QStringLiteral("bind"));
    }
    return *this;
}

namespace {

// A plain query: it neither changes the data nor starts or ends a transaction.
bool plainRead(sqlite3_stmt* stmt) {
    if (!sqlite3_stmt_readonly(stmt)) return false;
    const char* sql = sqlite3_sql(stmt);
    while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r' || *sql == '(') ++sql;
    return sqlite3_strnicmp(sql, "SELECT", 6) == 0 || sqlite3_strnicmp(sql, "WITH", 4) == 0;
}

}  // namespace

bool Statement::step() {
    owner_->startStatement();
    if (!owner_->pending_.empty() && !plainRead(stmt_)) owner_->finishPendingReads();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    owner_->raise(rc, QString::fromUtf8(sqlite3_sql(stmt_)));
}

void Statement::run() {
    while (step()) {
    }
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }
bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
qint64 Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
int Statement::columnType(int col) const { return sqlite3_column_type(stmt_, col); }
QString Statement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
}
QString Statement::columnName(int col) const { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }

}  // namespace datalib
