#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace qv::standin {

struct DatabaseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The SQLite file of the stand-in. Every statement is prepared and every value bound: no request text ever
// becomes part of SQL. Failures throw `DatabaseError`.
class StandinDatabase
{
public:
    explicit StandinDatabase(const QString& filePath);
    ~StandinDatabase();
    StandinDatabase(const StandinDatabase&) = delete;
    StandinDatabase& operator=(const StandinDatabase&) = delete;

    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // The first row, or none.
    std::optional<QSqlQuery> one(const QString& sql, const QVariantList& binds = {});
    qint64 insert(const QString& sql, const QVariantList& binds = {});
    qint64 scalarInt(const QString& sql, const QVariantList& binds = {}, qint64 fallback = 0);

    // How many statements have changed rows, leaving out those that wrote only `tables`, the schema's version
    // and the commits of other connections: an answer kept with these marks reads the same while they stay the
    // same. A change rolled back still counts; a statement of a form not recognised counts whatever it wrote.
    struct WriteMarks
    {
        quint64 ownWrites = 0;
        qint64 dataVersion = 0;
        qint64 schemaVersion = 0;
        bool operator==(const WriteMarks&) const = default;
    };
    WriteMarks writeMarks(const QSet<QString>& tablesLeftOut);

    // Runs `work` inside a transaction; anything it throws rolls the transaction back and is rethrown.
    template<class Fn>
    auto transaction(Fn&& work) -> decltype(work())
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void begin();
    void commit();
    void rollback();
    void createSchema();
    void countWrite(const QString& sql, const QSqlQuery& query);

    QString _connectionName;
    QSqlDatabase _db;
    quint64 _writes = 0;
    QHash<QString, quint64> _writesByTable; // by the table a statement wrote, in lower case

};

} // namespace qv::standin
