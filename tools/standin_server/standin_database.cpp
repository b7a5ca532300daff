/*
 * Keeps one SQLite connection open through Qt SQL and runs statements on it. The constructor opens
 * the file, switches foreign keys on and creates the tables; after that, SQL text goes through
 * exec, and one, insert and scalarInt are built on top of it. exec also hands each successful
 * statement to countWrite, which keeps a total and a count per table. writeMarks combines those
 * counts with two SQLite version numbers, so that a caller can compare marks taken at two moments
 * and see whether what it read may have changed.
 */
#include "standin_server/standin_database.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QUuid>

namespace qv::standin {

namespace {
[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw DatabaseError((what + QStringLiteral(": ") + error.text()).toStdString());
}
} // namespace

// Qt keeps connections in one registry for the whole process, keyed by name. The UUID gives each
// object its own entry, so two databases open at once do not replace each other.
StandinDatabase::StandinDatabase(const QString& filePath)
    : _connectionName(QStringLiteral("standin-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
    _db.setDatabaseName(filePath);
    if (!_db.open())
        fail(QStringLiteral("open"), _db.lastError());
    // SQLite by default leaves foreign keys unenforced until a connection asks, and ignores the
    // request inside a transaction. Without this line the ON DELETE CASCADE clauses of the schema
    // would do nothing.
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    createSchema();
}

StandinDatabase::~StandinDatabase()
{
    _db.close();
    // The member is a handle on the registered connection. It has to let go before removeDatabase,
    // or Qt warns that the connection is still in use.
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_connectionName);
}

// Returns the query standing before its first row, so callers start with next(). The values fill
// the ? marks in list order.
QSqlQuery StandinDatabase::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(_db);
    // Set before prepare, as Qt asks. Callers can then move forward through the rows but not step
    // back.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(QStringLiteral("prepare"), query.lastError());
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!query.exec())
        fail(QStringLiteral("exec"), query.lastError());
    // Counted after the run, because the number of rows affected is known only then; a statement
    // that failed has already thrown.
    countWrite(sql, query);
    return query;
}

void StandinDatabase::countWrite(const QString& sql, const QSqlQuery& query)
{
    // The patterns below are anchored at the start, so leading blanks or line breaks would hide
    // the statement's verb.
    const QStringView text = QStringView(sql).trimmed();
    if (text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
        return;
    // The schema's own statements are followed by its version (`writeMarks`), which moves only when one changed
    // it: the actions that make their tables when first needed run a CREATE ... IF NOT EXISTS at every call.
    static const QRegularExpression schema(QStringLiteral(R"(^(?:CREATE|DROP|ALTER)\s+(?:TABLE|INDEX|UNIQUE|VIEW|TRIGGER)\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (schema.match(text).hasMatch())
        return;
    // The table of the plain forms of INSERT, REPLACE, UPDATE and DELETE; any other statement (a temporary
    // table's schema, WITH ...) counts as a write of no known table, whatever it changed.
    static const QRegularExpression plain(QStringLiteral(
        R"(^(?:(?:INSERT|REPLACE)(?:\s+OR\s+[A-Z]+)?\s+INTO|UPDATE(?:\s+OR\s+[A-Z]+)?|DELETE\s+FROM)\s+([A-Z_][A-Z0-9_]*)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // INSERT OR IGNORE INTO community_event_members captures community_event_members; if the row
    // was already there, no row is affected and nothing is counted.
    const QRegularExpressionMatch match = plain.match(text);
    if (match.hasMatch()) {
        // A statement that changed no row changed nothing (the rows its foreign keys or triggers would
        // change follow from rows it changed).
        if (query.numRowsAffected() <= 0)
            return;
        // Keys are lower case, so the names given to writeMarks must be too, or their writes are
        // not left out.
        ++_writesByTable[match.captured(1).toLower()];
    }
    // Reached with or without a known table. Each step of a table's count is matched by one here,
    // so the total is never below the sum of the table counts.
    ++_writes;
}

// With 12 writes counted, 5 of them to a table left out, ownWrites is 7 and stays 7 through
// further writes to that table. The subtraction cannot wrap below zero, since a set names each
// table once.
StandinDatabase::WriteMarks StandinDatabase::writeMarks(const QSet<QString>& tablesLeftOut)
{
    WriteMarks marks{_writes, 0, 0};
    for (const QString& table : tablesLeftOut)
        marks.ownWrites -= _writesByTable.value(table);
    marks.dataVersion = scalarInt(QStringLiteral("PRAGMA data_version"));
    marks.schemaVersion = scalarInt(QStringLiteral("PRAGMA schema_version"));
    return marks;
}

// The query handed back already stands on its row, so callers read value(n) at once, without
// next().
std::optional<QSqlQuery> StandinDatabase::one(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = exec(sql, binds);
    if (!query.next())
        return std::nullopt;
    return query;
}

// SQLite reports the connection's latest rowid, so this suits an INSERT that does add a row; one
// that was ignored would give an older id. For a table keyed by text, such as uploads, the number
// is the hidden rowid.
qint64 StandinDatabase::insert(const QString& sql, const QVariantList& binds)
{
    return exec(sql, binds).lastInsertId().toLongLong();
}

// The fallback also stands in for a NULL, as MAX gives over an empty table. With the default, 0
// can therefore mean no row, NULL or a real zero.
qint64 StandinDatabase::scalarInt(const QString& sql, const QVariantList& binds, qint64 fallback)
{
    const auto row = one(sql, binds);
    if (!row || row->value(0).isNull())
        return fallback;
    return row->value(0).toLongLong();
}

// SQLite does not nest transactions, so starting one inside another fails here. transaction()
// calls this outside its try block, so a failed start triggers no rollback of its own.
void StandinDatabase::begin()
{
    if (!_db.transaction())
        fail(QStringLiteral("begin"), _db.lastError());
}

// A failed commit throws inside the try block of transaction(), which then rolls back.
void StandinDatabase::commit()
{
    if (!_db.commit())
        fail(QStringLiteral("commit"), _db.lastError());
}

// The result is not checked: this runs while transaction() handles an exception, and that
// exception is the one rethrown.
void StandinDatabase::rollback()
{
    _db.rollback();
    ++_writes; // what was read inside the transaction may be gone
}

void StandinDatabase::createSchema()
{
    // Run at each opening. Tables that exist stay as they are, so a column added here does not
    // reach an older file. An index must come after its table. In messages, NULL client ids do not
    // collide under UNIQUE, so many messages can go without one. author_id has no cascade:
    // deleting a user who wrote messages is refused.
    const char* statements[] = {
        R"(CREATE TABLE IF NOT EXISTS users (
             id INTEGER PRIMARY KEY,
             username TEXT NOT NULL UNIQUE COLLATE NOCASE,
             email TEXT NOT NULL UNIQUE COLLATE NOCASE,
             password_hash TEXT NOT NULL,
             role TEXT NOT NULL DEFAULT 'member',
             profile_color TEXT NOT NULL DEFAULT '#7c8cff',
             presence_status TEXT NOT NULL DEFAULT 'online',
             created_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS sessions (
             id INTEGER PRIMARY KEY,
             token_hash TEXT NOT NULL UNIQUE,
             user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             csrf TEXT NOT NULL,
             persistent INTEGER NOT NULL,
             expires_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS rooms (
             id INTEGER PRIMARY KEY,
             type TEXT NOT NULL CHECK (type IN ('public', 'private')),
             name TEXT NOT NULL,
             is_group INTEGER NOT NULL DEFAULT 0,
             access_mode TEXT NOT NULL DEFAULT 'public',
             is_default INTEGER NOT NULL DEFAULT 0,
             created_by INTEGER REFERENCES users(id),
             created_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS room_members (
             room_id INTEGER NOT NULL REFERENCES rooms(id) ON DELETE CASCADE,
             user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             PRIMARY KEY (room_id, user_id)))",
        R"(CREATE TABLE IF NOT EXISTS messages (
             id INTEGER PRIMARY KEY,
             room_id INTEGER NOT NULL REFERENCES rooms(id) ON DELETE CASCADE,
             author_id INTEGER NOT NULL REFERENCES users(id),
             body TEXT NOT NULL,
             reply_to_id INTEGER,
             client_message_id TEXT,
             created_at TEXT NOT NULL,
             UNIQUE (author_id, client_message_id)))",
        R"(CREATE INDEX IF NOT EXISTS messages_room ON messages(room_id, id))",
        // The messages a call leaves in its conversation: "started", "missed" or "ended".
        R"(CREATE TABLE IF NOT EXISTS call_events (
             message_id INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
             event TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS uploads (
             path TEXT PRIMARY KEY,
             file_name TEXT NOT NULL,
             owner_id INTEGER NOT NULL REFERENCES users(id),
             kind TEXT NOT NULL,
             original_name TEXT NOT NULL,
             mime_type TEXT NOT NULL,
             size INTEGER NOT NULL,
             created_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS soundboard_sounds (
             id INTEGER PRIMARY KEY AUTOINCREMENT,
             owner_id INTEGER NOT NULL REFERENCES users(id),
             label TEXT NOT NULL,
             file_path TEXT NOT NULL,
             mime_type TEXT NOT NULL,
             source_duration_ms INTEGER NOT NULL,
             start_ms INTEGER NOT NULL,
             end_ms INTEGER NOT NULL,
             volume REAL NOT NULL,
             created_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS entrance_sounds (
             user_id INTEGER PRIMARY KEY REFERENCES users(id),
             path TEXT NOT NULL,
             volume REAL NOT NULL,
             duration_ms INTEGER NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS message_media (
             id INTEGER PRIMARY KEY,
             message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             position INTEGER NOT NULL,
             path TEXT NOT NULL REFERENCES uploads(path),
             is_image INTEGER NOT NULL,
             is_spoiler INTEGER NOT NULL DEFAULT 0,
             UNIQUE (message_id, position)))",
        R"(CREATE INDEX IF NOT EXISTS message_media_path ON message_media(path))",
        R"(CREATE TABLE IF NOT EXISTS room_reads (
             user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             room_id INTEGER NOT NULL REFERENCES rooms(id) ON DELETE CASCADE,
             last_read_id INTEGER NOT NULL,
             PRIMARY KEY (user_id, room_id)))",
        // Sign-ins and links through the browser: `handle_hash` names the attempt in the browser's page
        // (the state of a Discord page, the ticket of a passkey page); the client completes it with its
        // nonce and, for Discord, the ticket issued when the page was approved.
        R"(CREATE TABLE IF NOT EXISTS browser_sign_ins (
             id INTEGER PRIMARY KEY,
             kind TEXT NOT NULL CHECK (kind IN ('discord', 'passkey', 'link')),
             handle_hash TEXT NOT NULL UNIQUE,
             nonce_hash TEXT,
             callback_port INTEGER,
             link_user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
             user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
             ticket_hash TEXT UNIQUE,
             status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'approved', 'denied', 'used')),
             expires_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS discord_links (
             user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
             discord_username TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS kestrive_tokens (
             token_hash TEXT PRIMARY KEY,
             user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             fingerprint TEXT NOT NULL,
             expires_at TEXT NOT NULL))",
        // A member's picture: one of the member's uploads.
        R"(CREATE TABLE IF NOT EXISTS member_avatars (
             user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
             path TEXT NOT NULL UNIQUE REFERENCES uploads(path)))",
    };
    // One statement per call, as the driver prepares a single statement at a time.
    for (const char* sql : statements)
        exec(QString::fromUtf8(sql));
}

} // namespace qv::standin
