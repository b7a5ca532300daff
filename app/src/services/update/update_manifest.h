#pragma once
// The newest build as the server describes it, the version rule, and the failure types of the updater.
#include "core/json.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include <optional>
#include <stdexcept>

// A text the updater shows the member: a French key with its {name} values, translated into the interface
// language each time it is read, so that a switch of language changes it on screen; or a text someone else
// wrote (a helper's failure marker, the failure an earlier run saved), shown as written. A value may itself be
// an UpdateText (an unknown exit code's word), translated with it.
struct UpdateText
{
    QString key;
    QVariantMap params;
    bool asWritten = false;

    UpdateText() = default;
    UpdateText(QString key, QVariantMap params = {}) : key(std::move(key)), params(std::move(params)) {}
    UpdateText(const char* key) : key(QString::fromUtf8(key)) {}
    static UpdateText written(QString text);

    bool isEmpty() const { return key.isEmpty(); }
    // In the interface language of the moment.
    QString shown() const;
    // The same text with `change` applied to what was not written here: the written text and the values.
    UpdateText mapped(const std::function<QString(const QString&)>& change) const;

    bool operator==(const UpdateText&) const = default;
};
Q_DECLARE_METATYPE(UpdateText)

// A failure whose text (possibly empty) is meant for the member: a refused manifest, a bad download,
// a helper that stopped, an installation marker's text.
class UpdateFormatError : public std::runtime_error
{
public:
    explicit UpdateFormatError(UpdateText text = {}) : std::runtime_error(text.key.toStdString()), _text(std::move(text))
    {
    }
    // The French key (or the text as written), its placeholders unfilled.
    const QString& message() const { return _text.key; }
    const UpdateText& text() const { return _text; }

private:
    UpdateText _text;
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
