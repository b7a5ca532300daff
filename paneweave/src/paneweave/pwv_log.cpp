/*
 * Formats tagged log entries with their fields into one line, passes it through redact and hands
 * it to Qt's category logging. The public logging calls end in write, which drops the entry while
 * logging is disabled; ids first lets classifyIds choose between an information and an error
 * entry.
 */
#include "paneweave/pwv_log.h"

#include "core/log.h"

#include <QStringList>

namespace qv::paneweave {

PwvLog& PwvLog::instance()
{
    static PwvLog log;
    return log;
}

void PwvLog::info(const QString& tag, const QString& message, const LogFields& fields)
{
    write('I', tag, message, fields);
}

void PwvLog::warn(const QString& message, const LogFields& fields)
{
    write('W', QStringLiteral("close"), message, fields);
}

void PwvLog::error(const QString& tag, const QString& message, const LogFields& fields)
{
    write('E', tag, message, fields);
}

// The two native error codes are tested first, so -1 is reported as a failed creation and not as a
// bad id. Real id -3 with public id 0 names both ids as invalid; real id 0 is valid.
std::pair<char, QString> PwvLog::classifyIds(const QString& message, qint64 realId, std::optional<qint64> publicId)
{
    if (realId == -1 || realId == -2) {
        return {'E', message + QStringLiteral(": native create returned error code")};
    }
    QStringList invalid;
    if (realId < 0) {
        invalid << QStringLiteral("realId");
    }
    if (publicId && *publicId < 1) {
        invalid << QStringLiteral("publicId");
    }
    if (!invalid.isEmpty()) {
        return {'E', message + QStringLiteral(": invalid view id (") + invalid.join(QStringLiteral(", "))
                         + QStringLiteral("; public ids must be >= 1)")};
    }
    return {'I', message};
}

void PwvLog::ids(const QString& tag, const QString& message, qint64 realId, std::optional<qint64> publicId,
                 std::optional<qint64> shift, const LogFields& extra)
{
    // Leaves before the field list is built; write would discard it anyway.
    if (!enabled()) {
        return;
    }
    LogFields fields{{QStringLiteral("realId"), realId}};
    if (publicId) {
        fields.emplace_back(QStringLiteral("publicId"), *publicId);
    }
    if (shift) {
        fields.emplace_back(QStringLiteral("shift"), *shift);
    }
    fields.insert(fields.end(), extra.begin(), extra.end());
    const auto [level, text] = classifyIds(message, realId, publicId);
    write(level, tag, text, fields);
}

void PwvLog::write(char level, const QString& tag, const QString& message, const LogFields& fields)
{
    if (!_params.enabled) {
        return;
    }
    QStringList parts;
    for (const auto& [key, value] : fields) {
        parts << key + QLatin1Char('=') + value.toString();
    }
    // A single arg() call fills all four places at once, so a "%1" inside a message or title is
    // not expanded.
    const QString line = QStringLiteral("[%1][%2] %3 %4").arg(QChar::fromLatin1(level), tag, message, parts.join(u' '));
    if (level == 'E') {
        qCWarning(lcMultiWindow).noquote() << redact(line);
    } else {
        qCInfo(lcMultiWindow).noquote() << redact(line);
    }
}

} // namespace qv::paneweave
