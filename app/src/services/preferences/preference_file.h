#pragma once
// The mechanism every preference service shares: one small JSON file in the application-support folder,
// found through a folder lookup bounded by a time-out, read only below a size cap, replaced through a
// ".next" sibling and a rename; one load per service, and file writes queued one after another.
#include "core/clock.h"
#include "core/json.h"
#include "core/serial_queue.h"
#include "core/shared_future.h"
#include "core/time_limit.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::prefs {

// Where the member's application-support folder is. The lookup may be slow; callers bound it.
class AppSupportFolder {
public:
    virtual ~AppSupportFolder() = default;
    // The folder's path; throws when it cannot be found.
    virtual QCoro::Task<QString> path() = 0;

    // The platform's per-user application data folder of this program.
    static AppSupportFolder& standard();
};

// A folder given by path (tests, tools).
class FixedFolder final : public AppSupportFolder {
public:
    explicit FixedFolder(QString path) : _path(std::move(path)) {}
    QCoro::Task<QString> path() override;

private:
    QString _path;
};

struct PreferenceFileRules {
    QString fileName;
    qint64 sizeCap = 0;
    // Longest accepted text in UTF-16 units, when the service caps it.
    std::optional<qsizetype> textCap;
    qint64 lookupTimeoutMs = 3000;
    // When set, the whole read (lookup included) is bounded by this time-out too.
    std::optional<qint64> readTimeoutMs;
    // The folder is looked up once and the path kept.
    bool keepPath = false;
    // When not empty: a write refuses to run, with this message, when the file or its sibling exists and
    // is not a regular file.
    QString unavailableMessage;
};

// A write that could not run; `what()` is UTF-8 of `message()`.
class PreferenceError : public std::runtime_error {
public:
    explicit PreferenceError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }
    const QString& message() const { return _message; }

private:
    QString _message;
};

class PreferenceFile {
public:
    PreferenceFile(PreferenceFileRules rules, AppSupportFolder& folder, Clock& clock);

    const PreferenceFileRules& rules() const { return _rules; }
    // The file's full path (folder lookup bounded by the rules' time-out).
    QCoro::Task<QString> resolve();
    // The file's text, or none when it is missing, not a regular file, larger than the size cap, not
    // UTF-8, longer than the text cap, or the lookup or the read failed or timed out. Never throws.
    QCoro::Task<std::optional<QString>> readText();
    // The file read as a JSON document, or none when `readText` gives none or the text is not JSON.
    QCoro::Task<std::optional<qv::Json>> readDocument();
    // Replaces the file by the compact JSON of `document`, creating the folder; throws on failure.
    QCoro::Task<void> write(Json document);

private:
    QCoro::Task<std::optional<QString>> readUnbounded();
    static QCoro::Task<QString> readOrEmpty(PreferenceFile* self);

    PreferenceFileRules _rules;
    AppSupportFolder& _folder;
    Clock& _clock;
    std::optional<QString> _path;
};

// Whether a decoded document is an object whose "version" equals 1 (1 and 1.0 alike).
bool isVersionOne(const Json& document);

} // namespace qv::prefs
