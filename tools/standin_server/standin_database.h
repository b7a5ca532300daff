#pragma once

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

    QString _connectionName;
    QSqlDatabase _db;
};

} // namespace qv::standin
