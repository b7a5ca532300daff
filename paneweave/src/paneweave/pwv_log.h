#pragma once
// The multi-window framework's logger. It is switched off in this product; when switched on, entries go
// to the quorvane.multiwindow category with their fields.
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace qv::paneweave {

using LogFields = std::vector<std::pair<QString, QVariant>>;

struct LogParams {
    bool enabled = false;
};

class PwvLog {
public:
    static PwvLog& instance();

    void configure(LogParams params) { _params = params; }
    bool enabled() const { return _params.enabled; }

    void info(const QString& tag, const QString& message, const LogFields& fields = {});
    void warn(const QString& message, const LogFields& fields = {}); // always tagged "close"
    void error(const QString& tag, const QString& message, const LogFields& fields = {});
    // Checks the ids it is given: native error codes and ids out of range are logged as errors.
    void ids(const QString& tag, const QString& message, qint64 realId, std::optional<qint64> publicId = {},
             std::optional<qint64> shift = {}, const LogFields& extra = {});

    // What ids() decides, without writing: the level letter and the message.
    static std::pair<char, QString> classifyIds(const QString& message, qint64 realId,
                                                std::optional<qint64> publicId);

private:
    void write(char level, const QString& tag, const QString& message, const LogFields& fields);
    LogParams _params;
};

// Joins ids with ",".
template<class Ids>
QString joinIds(const Ids& ids)
{
    QStringList parts;
    for (const auto id : ids) {
        parts << QString::number(id);
    }
    return parts.join(QLatin1Char(','));
}

} // namespace qv::paneweave
