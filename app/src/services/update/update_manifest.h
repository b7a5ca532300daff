#pragma once
// The newest build as the server describes it, the version rule, and the failure types of the updater.
#include "core/json.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

// A failure whose message (possibly empty) is meant for the member: a refused manifest, a bad download,
// a helper that stopped, an installation marker's text.
class UpdateFormatError : public std::runtime_error
{
public:
    explicit UpdateFormatError(QString message = {})
        : std::runtime_error(message.toStdString()), _message(std::move(message))
    {
    }
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The update server answered with a status outside 200–299 (redirects included).
class UpdateHttpStatusError : public std::runtime_error
{
public:
    explicit UpdateHttpStatusError(int status)
        : std::runtime_error("update server status " + std::to_string(status)), _status(status)
    {
    }
    int status() const { return _status; }

private:
    int _status;
};

// A file of the update workspace could not be read, written, renamed or removed. `osCode` is the system's
// error number when one is known (a refused right: 13 here, 5 or 740 on Windows).
class UpdateFileSystemError : public std::runtime_error
{
public:
    UpdateFileSystemError(const QString& detail, std::optional<int> osCode = std::nullopt)
        : std::runtime_error(detail.toStdString()), _osCode(osCode)
    {
    }
    std::optional<int> osCode() const { return _osCode; }

private:
    std::optional<int> _osCode;
};

// The largest archive the updater accepts (1 GiB).
inline constexpr qint64 kMaxUpdateArchiveSize = 1073741824;

struct UpdateManifest
{
    QString version;
    QUrl url;
    QString sha256;
    qint64 size = 0;
    std::optional<QString> archivePath;  // set once the download is verified

    // Validates one manifest object read from `manifestUri`; throws UpdateFormatError
    // ("Manifest de mise à jour invalide.", or an empty message for a value of the wrong type).
    static UpdateManifest fromJson(const qv::Json& object, const QUrl& manifestUri);
};

namespace update_versions {

// "major.minor.patch" (surrounding white space allowed) as three numbers; throws UpdateFormatError with an
// empty message otherwise.
struct Parts
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
};
Parts versionParts(const QString& text);
bool isVersion(const QString& text);
// Negative, zero or positive as `a` is older than, equal to or newer than `b`; throws like versionParts.
int compareVersions(const QString& a, const QString& b);

} // namespace update_versions
