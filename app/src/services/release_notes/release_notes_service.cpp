/*
 * Reads the release notes document, checks it strictly and decides whether to show it, remembering
 * what has been acknowledged. load gives the parsed content or nothing; shouldPresent derives an
 * identity from it and looks in a set in memory, then in a marker file; acknowledge fills that set
 * at once and writes the marker for later runs. A failed read or write does not reach the caller
 * of these three: it ends as no notes, or as notes shown again.
 */
#include "services/release_notes/release_notes_service.h"

#include "core/app_version.h"
#include "core/atomic_file.h"
#include "core/json.h"
#include "core/stale_guard.h"
#include "core/time_limit.h"
#include "core/whole_match.h"
#include "models/model_errors.h"
#include "services/preferences/preference_file.h"
#include "l10n/translation_key.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

// Never shown: an invalid document is simply not presented (load() gives none).
const QString kInvalid = QStringLiteral(QV_AS_WRITTEN("Notes invalides"));
// The document must name exactly this page, and detailsUri uses the constant, so the document
// never chooses the address.
const QString kDetailsPath = QStringLiteral("notes-de-version.html");
const QString kMarkerFolder = QStringLiteral("release-notes");
constexpr qsizetype kDocumentCap = 32768;
constexpr qsizetype kMaxItems = 12;

[[noreturn]] void invalid()
{
    throw QvFormatError(kInvalid);
}

// 1 and 1.0 pass; "1" and true do not, as neither is a JSON number.
bool isNumberOne(const qv::Json& value)
{
    return value.is_number() && value.get<double>() == 1.0;
}

// A text of at most `maxLength` units as written, neither blank nor holding NUL; the trimmed text.
QString readText(const qv::Json& object, const char* key, qsizetype maxLength)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        invalid();
    const QString text = qv::toQString(*found);
    // The limit applies before trimming: 120 letters and a trailing space make 121 units and fail
    // as an id.
    if (text.size() > maxLength || text.contains(QChar(u'\0')))
        invalid();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        invalid();
    return trimmed;
}

// scheme://host[:port], the port only when it is not the scheme's default; empty when there is no host.
QString originOf(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty() || address.scheme().isEmpty())
        return {};
    QUrl origin;
    origin.setScheme(address.scheme().toLower());
    origin.setHost(address.host().toLower());
    const int port = address.port();
    const bool defaultPort = (origin.scheme() == u"https" && port == 443) || (origin.scheme() == u"http" && port == 80);
    // port() is -1 when the address gives none. https with 443 loses the port, https with 8443
    // keeps it; path, query and user name were not copied.
    if (port != -1 && !defaultPort)
        origin.setPort(port);
    return origin.toString(QUrl::FullyEncoded);
}

} // namespace

ReleaseNotesContent ReleaseNotesContent::parse(const QString& text)
{
    if (text.size() > kDocumentCap)
        invalid();
    const std::optional<qv::Json> parsed = qv::tryParseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        invalid();
    const qv::Json& document = *parsed;

    // A missing key reads as null, which fails the same test as a wrong value. value() needs an
    // object, hence the is_object check above.
    if (!isNumberOne(document.value("schemaVersion", qv::Json())))
        invalid();
    const qv::Json detailsPath = document.value("detailsPath", qv::Json());
    if (!detailsPath.is_string() || qv::toQString(detailsPath) != kDetailsPath)
        invalid();

    ReleaseNotesContent content;
    content.id = readText(document, "id", 120);
    // Begins with a letter or digit: 2.4-beta passes, while -beta and "2.4 beta" fail.
    static const QRegularExpression idPattern = qv::wholeRegex(QStringLiteral("[a-zA-Z0-9][a-zA-Z0-9._-]*"));
    if (!qv::wholeMatch(idPattern, content.id))
        invalid();

    const qv::Json items = document.value("items", qv::Json());
    if (!items.is_array() || items.empty() || items.size() > static_cast<std::size_t>(kMaxItems))
        invalid();

    content.title = readText(document, "title", 160);
    content.summary = readText(document, "summary", 1000);
    // One bad item rejects the whole document rather than being left out.
    for (const qv::Json& item : items) {
        if (!item.is_object())
            invalid();
        ReleaseNoteItem note;
        note.title = readText(item, "title", 160);
        note.description = readText(item, "description", 2000);
        content.items.append(note);
    }
    return content;
}

// ---------------------------------------------------------------------------------------------------------

ReleaseNotesService::ReleaseNotesService(QUrl serverBaseAddress, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      _serverBaseAddress(std::move(serverBaseAddress)),
      _loader(dependencies.loader ? std::move(dependencies.loader) : Loader(&ReleaseNotesService::readBuiltInDocument)),
      _folder(dependencies.folder ? *dependencies.folder : qv::prefs::AppSupportFolder::standard()),
      _clock(dependencies.clock ? *dependencies.clock : qv::Clock::system()),
      _processId(dependencies.processId.value_or(QCoreApplication::applicationPid())),
      _installedVersion(dependencies.installedVersion.isEmpty() ? QString::fromLatin1(qv::kInstalledVersion)
                                                                : dependencies.installedVersion)
{
    // Written as a JSON array so that the borders between the parts stay clear. Changing a part or
    // the order changes every identity, and notes already acknowledged would be shown again.
    const qv::Json seed = qv::Json::array({qv::toStd(originOf(_serverBaseAddress)),
                                           qv::toStd(_serverBaseAddress.path(QUrl::FullyEncoded)), "windows",
                                           qv::toStd(_installedVersion)});
    _identitySeed = QString::fromUtf8(qv::dumpJson(seed));
}

QCoro::Task<QString> ReleaseNotesService::readBuiltInDocument()
{
    QFile file(QStringLiteral(":/quorvane/release_notes/assets/whats-new.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw qv::FileError(file.fileName(), file.errorString());
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<std::optional<ReleaseNotesContent>> ReleaseNotesService::load()
{
    // The first outcome is kept, failure included: later calls get the same answer without another
    // read.
    if (!_loading) {
        // The loader is called on the member, which outlives a reading that goes on past the time-out.
        std::optional<QCoro::Task<QString>> reading;
        // A loader may throw before it returns a task; reading then stays empty and the result is
        // no notes.
        try {
            reading.emplace(_loader());
        } catch (...) {
        }
        // The task and the clock are parameters, not captures: parameters are kept in the
        // coroutine frame, while captures would go with the lambda, which ends with this block
        // while the coroutine may still be suspended.
        auto work = [](std::optional<QCoro::Task<QString>> reading,
                       qv::Clock* clock) -> QCoro::Task<std::optional<ReleaseNotesContent>> {
            if (!reading)
                co_return std::nullopt;
            try {
                QCoro::Task<QString> bounded = qv::withTimeout(*clock, loadTimeoutMs, std::move(*reading));
                const QString text = co_await std::move(bounded);
                co_return ReleaseNotesContent::parse(text);
            } catch (...) {
                co_return std::nullopt;
            }
        };
        _loading.emplace(work(std::move(reading), &_clock));
    }
    const qv::SharedFuture<std::optional<ReleaseNotesContent>> loading = *_loading;
    co_return co_await loading;
}

QString ReleaseNotesService::identity(const ReleaseNotesContent& document) const
{
    // The identity depends on the server, the installed version and the document's id, but not on
    // its text: a new version shows the same id again, a reworded text under the same id does not.
    // The 32 hash bytes give 64 hex digits.
    const QByteArray input = _identitySeed.toUtf8() + '\n' + document.id.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

QUrl ReleaseNotesService::detailsUri() const
{
    const QString origin = originOf(_serverBaseAddress);
    const QString scheme = _serverBaseAddress.scheme().toLower();
    if (origin.isEmpty() || (scheme != u"https" && scheme != u"http"))
        return {};
    // Built from the origin alone, so a path in the base address is left out.
    return QUrl(origin + u'/' + kDetailsPath);
}

QCoro::Task<bool> ReleaseNotesService::shouldPresent(ReleaseNotesContent document)
{
    const QString id = identity(document);
    if (_acknowledged.contains(id))
        co_return false;

    const qv::StaleGuard alive(this);
    std::optional<QByteArray> marker;
    try {
        QCoro::Task<QString> lookup = qv::withTimeout(_clock, folderTimeoutMs, _folder.path());
        const QString folder = co_await std::move(lookup);
        marker = qv::readFileCapped(QDir(folder).filePath(kMarkerFolder + u'/' + markerName(id)), markerSizeCap);
    } catch (...) {
        // An unreadable marker only means the notes may be shown once more.
    }
    if (!alive.stillCurrent())
        co_return false;
    // The file's presence is not enough: it must hold schema version 1 and this very identity, or
    // the notes are shown.
    if (marker) {
        const std::optional<qv::Json> content = qv::tryParseJson(*marker);
        if (content && content->is_object() && isNumberOne(content->value("schemaVersion", qv::Json()))) {
            const qv::Json acknowledged = content->value("acknowledged", qv::Json());
            if (acknowledged.is_string() && qv::toQString(acknowledged) == id)
                _acknowledged.insert(id);
        }
    }
    // Asks the set rather than the marker, so an acknowledge that ran during the lookup counts
    // too.
    co_return !_acknowledged.contains(id);
}

QCoro::Task<void> ReleaseNotesService::acknowledge(ReleaseNotesContent document)
{
    const QString id = identity(document);
    // At once, so that the notes are not shown again in this run whatever happens to the file.
    _acknowledged.insert(id);

    // Process 4120 gets .part-4120, so two running instances use different suffixes.
    const QString suffix = QStringLiteral(".part-") + QString::number(_processId);
    // Name and bytes are made before the first co_await; after it no member is used, so this
    // method needs no guard.
    const QString name = markerName(id);
    qv::Json marker = qv::Json::object();
    marker["schemaVersion"] = 1;
    marker["acknowledged"] = qv::toStd(id);
    const QByteArray bytes = qv::dumpJson(marker);
    try {
        QCoro::Task<QString> lookup = qv::withTimeout(_clock, folderTimeoutMs, _folder.path());
        const QString folder = co_await std::move(lookup);
        const QDir markers(QDir(folder).filePath(kMarkerFolder));
        // Creates the folder with its parents; on failure the set still holds the identity for
        // this run.
        if (!markers.mkpath(QStringLiteral(".")))
            co_return;
        co_await qv::AtomicFileWriter::instance().write(markers.filePath(name), bytes, suffix);
    } catch (...) {
        // A marker that cannot be written means the notes may be shown again in a later run.
    }
}
