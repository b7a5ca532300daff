#pragma once
// The what's-new document of the installed version and whether the member has already seen it. The
// document ships inside the program; a small marker file per document identity (installed version and
// server) in the application-support folder remembers that it was acknowledged.
#include "core/clock.h"
#include "core/shared_future.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qv::prefs {
class AppSupportFolder;
}

struct ReleaseNoteItem
{
    QString title;
    QString description;

    bool operator==(const ReleaseNoteItem&) const = default;
};

struct ReleaseNotesContent
{
    QString id;
    QString title;
    QString summary;
    QList<ReleaseNoteItem> items;

    // The document read strictly; throws QvFormatError "Notes invalides" on any breach of the format.
    static ReleaseNotesContent parse(const QString& text);

    bool operator==(const ReleaseNotesContent&) const = default;
};

// Everything left unset is the real one: the document built into the program, the member's
// application-support folder, the system clock, this process's id and the build's version.
struct ReleaseNotesDependencies
{
    // Gives the document's text; may be slow or fail.
    using Loader = std::function<QCoro::Task<QString>()>;

    Loader loader;
    qv::prefs::AppSupportFolder* folder = nullptr;
    qv::Clock* clock = nullptr;
    std::optional<qint64> processId;
    QString installedVersion;
};

class ReleaseNotesService : public QObject
{
    Q_OBJECT
public:
    using Loader = ReleaseNotesDependencies::Loader;
    using Dependencies = ReleaseNotesDependencies;

    static constexpr qint64 loadTimeoutMs = 3000;
    static constexpr qint64 folderTimeoutMs = 3000;
    static constexpr qint64 markerSizeCap = 1024;

    explicit ReleaseNotesService(QUrl serverBaseAddress, Dependencies dependencies = {}, QObject* parent = nullptr);

    // The document, or none when it is missing, too slow (3 s) or invalid. The first call does the work;
    // every later call gets the same outcome.
    QCoro::Task<std::optional<ReleaseNotesContent>> load();
    // False once this document's identity was acknowledged, in this run or in an earlier one.
    QCoro::Task<bool> shouldPresent(ReleaseNotesContent document);
    // Remembers the document as seen, in memory at once and in its marker file. Never fails.
    QCoro::Task<void> acknowledge(ReleaseNotesContent document);

    // 64 lower-case hexadecimal digits naming (server, installed version, document id).
    QString identity(const ReleaseNotesContent& document) const;
    // The full notes page on the server's web site; invalid when the server address has no web origin.
    QUrl detailsUri() const;

    const QUrl& baseUri() const { return _serverBaseAddress; }
    const QString& installedVersion() const { return _installedVersion; }

    // The document built into the program, read as text.
    static QCoro::Task<QString> readBuiltInDocument();

private:
    QString markerName(const QString& identity) const { return identity + QStringLiteral(".json"); }

    QUrl _serverBaseAddress;
    Loader _loader;
    qv::prefs::AppSupportFolder& _folder;
    qv::Clock& _clock;
    qint64 _processId;
    QString _installedVersion;
    QString _identitySeed;
    QSet<QString> _acknowledged;
    std::optional<qv::SharedFuture<std::optional<ReleaseNotesContent>>> _loading;
};
