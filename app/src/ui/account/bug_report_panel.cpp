/*
 * Lets a member write a bug report, attach one screenshot, send it and read earlier reports, with
 * a follow-up form for administrators and a viewer for stored captures. A submission freezes the
 * form into _pending, uploads the screenshot, sends the report, then reloads the list; after a
 * failure _pending remains, so the next attempt repeats the same report. Submissions and loads run
 * as coroutines that check after each await whether the panel is alive and _generation unchanged.
 * Screenshots are private temporary copies, tracked in _copies and deleted once replaced, removed
 * or sent. The follow-up and the viewer borrow the panel's client, and a saved follow-up makes the
 * panel reload.
 */
#include "ui/account/bug_report_panel.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/account/account_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/transport/api_channel.h"
#include "services/desktop/bounded_clipboard_image.h"
#include "ui/account/account_tools_access.h"
#include "ui/account/account_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::account {

const QString BugReportPanelModel::failureMessage =
    QStringLiteral(QV_AS_WRITTEN("Opération indisponible. Vos informations sont conservées ; réessayez."));

namespace {

// One text of the form: its JSON key and the length allowed, counted in code points after
// trimming. A minimum of 0 makes the field optional.
struct ReportField
{
    const char* key;
    qsizetype minimum;
    qsizetype maximum;
};
// The order matters: _values and the list given to bugReportTexts are matched to these entries by
// index. The limits are also written out in kTextsRefused, so change both together.
constexpr std::array<ReportField, 5> kReportFields{{{"title", 5, 160},
                                                    {"description", 10, 8000},
                                                    {"steps", 0, 4000},
                                                    {"expected", 0, 4000},
                                                    {"actual", 0, 4000}}};
const QString kTextsRefused = QStringLiteral(QV_AS_WRITTEN(
    "Vérifiez le titre (5–160 caractères), la description (10–8000) et les champs facultatifs (4000 maximum)."));
const QString kScreenshotTooLarge = QStringLiteral(QV_AS_WRITTEN("La capture doit peser au maximum 3 Mio."));
const QString kScreenshotNotImage = QStringLiteral(QV_AS_WRITTEN("Choisissez une image PNG, JPEG ou WebP valide."));
// The statuses accepted by the filter and the follow-up form, in the order the options are shown.
// A key added here also needs a case in statusLabel, or it is labelled as unknown.
const QString kStatusKeys[] = {QStringLiteral("new"), QStringLiteral("triaged"), QStringLiteral("in_progress"),
                               QStringLiteral("resolved"), QStringLiteral("closed")};

const QRegularExpression& screenshotPathPattern()
{
    static const QRegularExpression pattern = qv::wholeRegex(QStringLiteral("bug-report-media:[a-f0-9]{48}"));
    return pattern;
}

// A value that went through the view holds its whole numbers as JavaScript numbers (doubles): they are
// integers again, as the server sent them.
Json wholeNumberFromView(const Json& value)
{
    // 12.0 becomes 12, while 12.5 stays a double. The 1e15 bound lies below 2^53, so each whole
    // double let through is exact and fits in a qint64.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 1e15)
            return qint64(number);
    }
    return value;
}

bool isStatusKey(const QString& status)
{
    for (const QString& key : kStatusKeys)
        if (key == status)
            return true;
    return false;
}

// Only a QvApiException carries a message meant for the member. Anything else, such as the
// std::runtime_error thrown for a missing server, is shown as the general failure message, so
// those internal texts never reach the screen.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (...) {
        return BugReportPanelModel::failureMessage;
    }
}

bool holdsControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab (0x09), line feed (0x0A) and carriage return (0x0D) are left out of the ranges, so
        // text of several lines passes.
        if ((u <= 0x08) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F)
            return true;
    }
    return false;
}

// Returns the trimmed value when the pattern covers all of it, otherwise an empty string, which
// the caller takes as "leave this key out".
QString textRule(const QString& value, const char* pattern)
{
    const QRegularExpression rule = qv::wholeRegex(QString::fromLatin1(pattern));
    const QString trimmed = value.trimmed();
    return qv::wholeMatch(rule, trimmed) ? trimmed : QString();
}

} // namespace

// Builds a new object from a fixed list of keys instead of removing bad ones, so an unknown key
// can't pass through. A value of the wrong type or form is dropped silently and the others are
// kept. It serves both the diagnostics to be sent and those shown from received reports.
Json sanitizeBugReportDiagnostics(const Json& offered)
{
    Json clean = Json::object();
    if (!offered.is_object())
        return clean;
    const auto text = [&](const char* key, const char* pattern) {
        const Json& value = models::field(offered, key);
        if (!value.is_string())
            return;
        const QString kept = textRule(qv::toQString(value), pattern);
        if (!kept.isEmpty())
            clean[key] = toStd(kept);
    };
    const auto size = [&](const char* key) {
        const Json& value = models::field(offered, key);
        if (value.is_number_integer() || value.is_number_unsigned()) {
            const qint64 number = value.get<qint64>();
            // A window 1280 wide is kept; 0 or 20000 leaves the key out rather than being clamped.
            if (number >= 1 && number <= 16384)
                clean[key] = number;
        }
    };
    const char* routes = "(home|messages|chat|servers|settings|profile|friends|notifications|bugs|other)";
    text("version", "[0-9][0-9A-Za-z.+_-]{0,63}");
    // The system name may be followed by one space and a dotted number: "Windows 11" or "Windows
    // 10.0" is kept, "Windows Server" is dropped whole.
    text("os", "(Windows|Android|iOS|macOS|Linux|Web|Unknown)( [0-9][0-9.]{0,19})?");
    text("appRoute", routes);
    text("view", routes);
    size("width");
    size("height");
    return clean;
}

QString bugReportUuid()
{
    std::array<quint8, 16> bytes{};
    for (quint8& byte : bytes)
        byte = quint8(QRandomGenerator::system()->bounded(256));
    // These two bytes carry the version and variant of a random (version 4) UUID. With both bytes
    // at 0xFF, byte 6 becomes 0x4F and byte 8 becomes 0xBF, so the third group starts with 4 and
    // the fourth with 8, 9, a or b.
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), 16).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

// Turns the form's values, given in the order of kReportFields, into the report's text fields. The
// first one that breaks its rule throws the common refusal, so no partial result is returned. A
// value missing from the list counts as empty, which only the optional fields accept.
Json bugReportTexts(const QStringList& values)
{
    Json texts = Json::object();
    for (size_t i = 0; i < kReportFields.size(); ++i) {
        QString value = values.value(qsizetype(i));
        // Pairs go first: replacing single carriage returns before them would turn each "\r\n"
        // into two line breaks.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        value = value.trimmed();
        // Measured after trimming, so a title of "  Bug  " counts 3 characters and is refused
        // against the minimum of 5.
        const qsizetype length = codePointCount(value);
        if (length < kReportFields[i].minimum || length > kReportFields[i].maximum || holdsControlCharacter(value))
            throw QvApiException(kTextsRefused, 422);
        texts[kReportFields[i].key] = toStd(value);
    }
    return texts;
}

std::optional<QString> writeScreenshotCopy(const QString& folder, const QString& kind, const QByteArray& bytes)
{
    QFile copy(QDir(folder).filePath(QStringLiteral("screenshot.") + kind));
    // NewOnly: the file is made here or not at all; a file or link already in its place is never written.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    // A short write or a failed flush, for instance on a full disk, removes the partial file, so a
    // returned path always names a complete copy.
    if (copy.write(bytes) != bytes.size() || !copy.flush()) {
        copy.close();
        copy.remove();
        return std::nullopt;
    }
    copy.close();
    return copy.fileName();
}

// --- the panel

BugReportPanelModel::BugReportPanelModel(QObject* parent) : QObject(parent) {}

BugReportPanelModel::~BugReportPanelModel()
{
    dispose();
}

// Ends the panel once; later calls, including the destructor's, do nothing. Raising _generation
// makes running loads and submissions stale. The copy a submission is using is spared here,
// because the upload may still be reading it; submitting_ deletes it when it resumes.
void BugReportPanelModel::dispose()
{
    if (!_alive)
        return;
    _alive = false;
    ++_generation;
    // Loops over a copy of the list because deleteCopy erases from _copies, which would invalidate
    // the iterators.
    for (const ScreenshotPtr& copy : std::vector<ScreenshotPtr>(_copies))
        if (copy != _inUse)
            deleteCopy(copy);
}

// Replaces the services and asks for the list's first page at once. A running submission or load
// holds its own pointer to the earlier client and finishes with that one.
void BugReportPanelModel::setServices(Services services, bool isAdmin)
{
    _client = std::move(services.client);
    _pickScreenshot = std::move(services.pickScreenshot);
    _temporaryFolder = services.temporaryFolder.isEmpty() ? QDir::tempPath() : services.temporaryFolder;
    _isAdmin = isAdmin;
    load(false);
}

void BugReportPanelModel::setMemberId(qint64 id)
{
    // The view sets the member once it knows it; nothing is asked for nobody.
    if (id <= 0 || (id == _memberId && _client))
        return;
    _memberId = id;
    const AccountToolsAccess& access = AccountToolsAccess::current();
    setServices({access.bind ? access.bind(id) : nullptr, access.pickScreenshot, access.temporaryFolder}, _isAdmin);
}

void BugReportPanelModel::setAdmin(bool admin)
{
    if (admin == _isAdmin)
        return;
    _isAdmin = admin;
    emit changed();
}

// Fills the diagnostics once; later calls are ignored, so a resize doesn't alter what the member
// has already previewed. Offered values override the defaults key by key, and the merged result is
// sanitized. An override that fails its rule therefore removes the key instead of bringing the
// default back.
void BugReportPanelModel::resolveDiagnostics(const QVariantMap& offered, double windowWidth, double windowHeight)
{
    if (_diagnosticsResolved)
        return;
    _diagnosticsResolved = true;
    Json base = {{"os", "Windows"}, {"appRoute", "bugs"}, {"view", "bugs"},
                 {"width", qint64(std::llround(windowWidth))}, {"height", qint64(std::llround(windowHeight))}};
    const Json given = variantToJson(offered);
    if (given.is_object())
        for (const auto& [key, value] : given.items())
            base[key] = wholeNumberFromView(value);
    _diagnostics = sanitizeBugReportDiagnostics(base);
    emit changed();
}

QVariantMap BugReportPanelModel::fields() const
{
    QVariantMap map;
    for (size_t i = 0; i < kReportFields.size(); ++i)
        map.insert(QString::fromLatin1(kReportFields[i].key), _values[qsizetype(i)]);
    return map;
}

void BugReportPanelModel::setField(const QString& key, const QString& text)
{
    if (locked())
        return;
    for (size_t i = 0; i < kReportFields.size(); ++i) {
        if (key != QLatin1String(kReportFields[i].key))
            continue;
        // Too long a text is shortened here, counting code points so that a character outside the
        // basic plane isn't split. Minimums are checked only at submission, since a text being
        // typed may still be too short.
        const QString cut = cutCodePoints(text, kReportFields[i].maximum);
        if (cut == _values[qsizetype(i)])
            return;
        _values[qsizetype(i)] = cut;
        emit changed();
        return;
    }
}

QString BugReportPanelModel::headerLine() const
{
    const Json& version = models::field(_diagnostics, "version");
    return QStringLiteral(QV_AS_WRITTEN("Le signalement indique toujours la plateforme ")) + QStringLiteral("windows")
        + QStringLiteral(QV_AS_WRITTEN(" et la version "))
        + (version.is_string() ? qv::toQString(version) : QStringLiteral(QV_AS_WRITTEN("non renseignée")))
        + QStringLiteral(QV_AS_WRITTEN(". Le diagnostic détaillé ci-dessous reste facultatif."));
}

QString BugReportPanelModel::diagnosticsPreview() const
{
    if (_diagnostics.empty())
        return QStringLiteral("{}");
    return QString::fromUtf8(dumpJsonIndented(_diagnostics, 2));
}

void BugReportPanelModel::setConsent(bool on)
{
    if (on == _consent || locked())
        return;
    _consent = on;
    emit changed();
}

QUrl BugReportPanelModel::screenshotPreview() const
{
    return _current ? QUrl::fromLocalFile(_current->path) : QUrl();
}

QString BugReportPanelModel::submitText() const
{
    if (_submitting)
        return QStringLiteral(QV_AS_WRITTEN("Envoi en cours…"));
    if (_pending)
        return QStringLiteral(QV_AS_WRITTEN("Réessayer le même signalement"));
    return QStringLiteral(QV_AS_WRITTEN("Envoyer le signalement"));
}

QStringList BugReportPanelModel::screenshotCopies() const
{
    QStringList paths;
    for (const ScreenshotPtr& copy : _copies)
        paths << copy->path;
    return paths;
}

namespace {

// Deletes a copy's file, then its folder; failures of the file system are ignored.
void removeCopyFiles(const QString& path, const QString& folder)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        QDir(folder).removeRecursively();
}

} // namespace

// Forgets the copy and deletes its file and folder. The reference must not point into _copies
// itself, because the erase moves or destroys that element before its paths are read; the callers
// pass pointers of their own.
void BugReportPanelModel::deleteCopy(const ScreenshotPtr& copy)
{
    if (!copy)
        return;
    std::erase(_copies, copy);
    removeCopyFiles(copy->path, copy->folder);
}

void BugReportPanelModel::setNoticeFrom(std::exception_ptr failure)
{
    _notice = failureText(failure);
}

void BugReportPanelModel::pick()
{
    startQuietly(picking(), "bug report screenshot", lcUi());
}

// Asks for an image, checks it and makes a private copy, which becomes the current screenshot. It
// refuses to start while a report awaits a retry, since that report is already frozen with its
// screenshot. A cancelled choice changes nothing, and a failure leaves the earlier screenshot in
// place.
QCoro::Task<void> BugReportPanelModel::picking()
{
    if (_submitting || _reading || _pending)
        co_return;
    const QPointer<BugReportPanelModel> self(this);
    // The picker can stay open for a long time, so the panel may be disposed or destroyed
    // meanwhile; no member is touched after the await until this has been checked.
    const auto present = [self] { return self && self->_alive; };
    _reading = true;
    emit changed();
    std::optional<QString> chosen;
    std::exception_ptr failure;
    try {
        if (_pickScreenshot) {
            QCoro::Task<std::optional<QString>> asking = _pickScreenshot();
            chosen = co_await std::move(asking);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!present())
        co_return;
    QString folder;
    ScreenshotPtr made;
    if (!failure && chosen && !chosen->isEmpty()) {
        try {
            QFile file(*chosen);
            // The size is checked before reading so that a huge file isn't loaded. The loop below
            // checks again while it adds chunks, because the file can grow or report a size that
            // isn't what it yields.
            const qint64 length = QFileInfo(*chosen).size();
            if (length < 1 || length > screenshotLimit)
                throw QvApiException(kScreenshotTooLarge, 422);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable screenshot");
            QByteArray bytes;
            while (!file.atEnd()) {
                const QByteArray chunk = file.read(64 * 1024);
                if (chunk.isEmpty())
                    break;
                if (bytes.size() + chunk.size() > screenshotLimit)
                    throw QvApiException(kScreenshotTooLarge, 422);
                bytes += chunk;
            }
            if (bytes.isEmpty())
                throw QvApiException(kScreenshotTooLarge, 422);
            // The kind comes from the bytes, not from the chosen file's name, and also becomes the
            // copy's extension: PNG data named "photo.jpg" is copied as "screenshot.png".
            const std::optional<QString> kind = boundedClipboardImageExtension(bytes);
            if (!kind || (*kind != u"png" && *kind != u"jpg" && *kind != u"webp"))
                throw QvApiException(kScreenshotNotImage, 422);
            QTemporaryDir made_folder(QDir(_temporaryFolder).filePath(QStringLiteral("quorvane-bug-XXXXXX")));
            if (!made_folder.isValid())
                throw std::runtime_error("no temporary folder");
            // The folder must outlive this local object, whose destructor would otherwise delete
            // it at the end of the block. From here on the panel has to remove it, so its path is
            // noted before the copy is written and the failure branch below can clean up.
            made_folder.setAutoRemove(false);
            folder = made_folder.path();
            const std::optional<QString> path = writeScreenshotCopy(folder, *kind, bytes);
            if (!path)
                throw std::runtime_error("screenshot copy not written");
            made = std::make_shared<Screenshot>(Screenshot{*path, bytes, folder});
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        setNoticeFrom(failure);
    } else if (made) {
        const ScreenshotPtr replaced = _current;
        _copies.push_back(made);
        _current = made;
        _notice = QStringLiteral(QV_AS_WRITTEN("Vérifiez que la capture ne contient aucune information privée."));
        // The earlier copy goes only after the new one is in place, and not while a submission
        // uses it.
        if (replaced && replaced != _inUse)
            deleteCopy(replaced);
    }
    _reading = false;
    emit changed();
}

void BugReportPanelModel::removeScreenshot()
{
    if (!_current || locked())
        return;
    // _current is cleared before the file is deleted, so the preview can't name a deleted file
    // when changed() is emitted.
    const ScreenshotPtr removed = std::exchange(_current, nullptr);
    deleteCopy(removed);
    emit changed();
}

// Freezes the form into the report to send, and throws when a text is refused. The platform and
// version are sent in any case; the rest of the diagnostics go only with consent. The random
// client_report_id is drawn here, once per snapshot, so attempts that reuse the snapshot carry the
// same id.
Json BugReportPanelModel::snapshot() const
{
    Json report = bugReportTexts(_values);
    report["client_report_id"] = toStd(bugReportUuid());
    report["platform"] = "windows";
    const Json& version = models::field(_diagnostics, "version");
    report["app_version"] = version.is_string() ? version : Json("");
    report["consent_diagnostics"] = _consent;
    if (_consent)
        report["diagnostics"] = _diagnostics;
    return report;
}

void BugReportPanelModel::submit()
{
    startQuietly(submitting_(), "bug report", lcUi());
}

// Sends the pending report, making it first if there is none. It has four ends: the panel
// destroyed, the panel disposed, the report confirmed, or a failed or stale attempt. Only the
// confirmed end clears _pending and the form; after a failed or stale attempt the next submit
// sends the same report again.
QCoro::Task<void> BugReportPanelModel::submitting_()
{
    if (_submitting || _reading)
        co_return;
    // A retry skips the snapshot: a new one would carry another client_report_id, and the server
    // couldn't tell the repeated report from a second one.
    if (!_pending) {
        try {
            _pending = snapshot();
        } catch (...) {
            setNoticeFrom(std::current_exception());
            emit changed();
            co_return;
        }
    }
    const int generation = _generation;
    const QPointer<BugReportPanelModel> self(this);
    qv::StaleGuard guard(this);
    // loading_ raises _generation too, so a load that starts during the submission makes its
    // answer stale. The report then stays pending and the member can retry it.
    guard.require([this, generation] { return _alive && _generation == generation; });
    const std::shared_ptr<ApiChannel> client = _client;
    const ScreenshotPtr used = _current;
    _submitting = true;
    // Marks the copy as needed until the upload is over, so dispose() leaves the file alone.
    _inUse = used;
    emit changed();

    std::exception_ptr failure;
    std::optional<qint64> reportId;
    bool dropped = false;
    try {
        if (!client)
            throw std::runtime_error("no server");
        // The upload's path is stored in the pending report. If the upload succeeds but the
        // sending fails, the retry finds the path there and doesn't upload again.
        if (used && !_pending->contains("screenshot_path")) {
            AccountApi api(*client);
            QCoro::Task<QString> uploading = api.uploadBugReportScreenshot(used->path);
            const QString path = co_await std::move(uploading);
            if (!guard.stillCurrent()) {
                dropped = true;
            } else {
                // The reply must be the fixed prefix and exactly 48 lowercase hexadecimal digits;
                // otherwise nothing is stored, and a retry uploads again.
                if (!qv::wholeMatch(screenshotPathPattern(), path))
                    throw QvApiException(QStringLiteral(QV_AS_WRITTEN("La capture privée n’a pas été confirmée.")));
                (*_pending)["screenshot_path"] = toStd(path);
            }
        }
        if (!dropped) {
            const Json request = *_pending;
            QCoro::Task<Json> sending = client->action(QStringLiteral("submit_bug_report"), request);
            const Json reply = co_await std::move(sending);
            if (!guard.stillCurrent()) {
                dropped = true;
            } else {
                // Only a positive integer confirms the report: 12 or "12" does, while a missing
                // id, 0 or "x" is a failure that keeps the report pending.
                const std::optional<qint64> id = intFromTextForm(models::field(models::field(reply, "report"), "id"));
                if (!id || *id < 1)
                    throw QvApiException(QStringLiteral(
                        QV_AS_WRITTEN("Le serveur n’a pas confirmé le signalement. Réessayez sans le recréer.")));
                reportId = id;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self) {
        // The panel is gone; its disposal left this copy to the submission that used it.
        if (used)
            removeCopyFiles(used->path, used->folder);
        co_return;
    }
    _inUse.reset();
    // Disposed but not yet destroyed: dispose() skipped this copy because it was in use, so it is
    // deleted here.
    if (!_alive) {
        deleteCopy(used);
        co_return;
    }
    if (!dropped && reportId) {
        _pending.reset();
        // Cleared before deleteCopy below, so the preview doesn't point to a file that is gone.
        if (_current == used)
            _current.reset();
        _consent = false;
        for (QString& value : _values)
            value.clear();
        _notice = QStringLiteral(QV_AS_WRITTEN("Signalement #")) + QString::number(*reportId)
            + QStringLiteral(QV_AS_WRITTEN(" reçu."));
        deleteCopy(used);
        _submitting = false;
        emit changed();
        // A load already running would drop this reload: it runs once that load is over.
        if (_loading)
            _reloadPending = true;
        else
            load(false);
        co_return;
    }
    // A stale attempt ends without a notice. After a failure the notice is shown and the fields,
    // screenshot and pending report are kept.
    if (!dropped && failure && guard.stillCurrent())
        setNoticeFrom(failure);
    _submitting = false;
    emit changed();
}

// Drops the frozen report but keeps the texts and the screenshot. The next submit takes a new
// snapshot with a new client_report_id, so if the first attempt did arrive, the server gets a
// separate report; hence the warning in the notice.
void BugReportPanelModel::abandon()
{
    if (_submitting || !_pending)
        return;
    _pending.reset();
    _notice = QStringLiteral(QV_AS_WRITTEN(
        "Essai abandonné localement. Vérifiez vos signalements avant de le recréer : il a peut-être déjà été reçu."));
    emit changed();
}

// --- the list

QString BugReportPanelModel::statusLabel(const QString& status)
{
    if (status == u"new")
        return QStringLiteral(QV_AS_WRITTEN("Nouveau"));
    if (status == u"triaged")
        return QStringLiteral(QV_AS_WRITTEN("Examiné"));
    if (status == u"in_progress")
        return QStringLiteral(QV_AS_WRITTEN("En cours"));
    if (status == u"resolved")
        return QStringLiteral(QV_AS_WRITTEN("Résolu"));
    if (status == u"closed")
        return QStringLiteral(QV_AS_WRITTEN("Fermé"));
    return QStringLiteral(QV_AS_WRITTEN("État inconnu"));
}

QVariantList BugReportPanelModel::statusOptions()
{
    QVariantList options;
    for (const QString& key : kStatusKeys)
        options << QVariantMap{{QStringLiteral("label"), statusLabel(key)}, {QStringLiteral("value"), key}};
    return options;
}

// Builds the rows to display from the received reports. Each value is read tolerantly: a missing
// one becomes empty text, and an empty section is left out. A report with id 12, title "Crash",
// status "new", platform "windows" and version "1.4" gives "#12 — Crash" and "Nouveau · windows
// 1.4".
QVariantList BugReportPanelModel::reports() const
{
    QVariantList rows;
    for (const Json& report : _reports) {
        const auto textOf = [&](const char* key) {
            const Json& value = models::field(report, key);
            return value.is_null() ? QString() : qvTextForm(value);
        };
        QVariantList sections;
        const std::pair<const char*, const char*> labelled[] = {
            {"description", QV_AS_WRITTEN("Description")}, {"steps", QV_AS_WRITTEN("Étapes")},
            {"expected", QV_AS_WRITTEN("Résultat attendu")}, {"actual", QV_AS_WRITTEN("Résultat constaté")},
            {"admin_note", QV_AS_WRITTEN("Note de suivi")}};
        for (const auto& [key, label] : labelled) {
            const QString value = textOf(key);
            if (!value.isEmpty())
                sections << QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)}, {QStringLiteral("value"), value}};
        }
        const QString platform = textOf("platform");
        const QString version = textOf("app_version");
        QVariantMap row;
        row[QStringLiteral("report")] = jsonToVariant(report);
        row[QStringLiteral("heading")] = QStringLiteral("#") + textOf("id") + QStringLiteral(" — ") + textOf("title");
        row[QStringLiteral("statusLine")] = statusLabel(textOf("status")) + QStringLiteral(" · ")
            + (platform.isEmpty() ? QStringLiteral("unknown") : platform) + QStringLiteral(" ") + version;
        row[QStringLiteral("sections")] = sections;
        // Diagnostics are shown only when the consent flag is exactly true, and they go through
        // the same sanitizing as those sent, so a stored unknown key isn't displayed.
        const bool consented = isExactlyTrue(report, "consent_diagnostics");
        row[QStringLiteral("diagnostics")] = consented
            ? QString::fromUtf8(dumpJsonIndented(sanitizeBugReportDiagnostics(models::mapOrEmpty(models::field(report, "diagnostics"))), 2))
            : QString();
        const Json& path = models::field(report, "screenshot_path");
        // A path of another form gives an empty string, so only paths shaped like an upload's
        // confirmed one are passed on to the view.
        row[QStringLiteral("screenshotPath")] =
            path.is_string() && qv::wholeMatch(screenshotPathPattern(), qv::toQString(path)) ? qv::toQString(path) : QString();
        rows << row;
    }
    return rows;
}

void BugReportPanelModel::load(bool append)
{
    startQuietly(loading_(append), "bug reports", lcUi());
}

// Fetches one page of reports, replacing the list or adding to it. One load runs at a time: a call
// made during another returns without queuing, which is why submitting_ sets _reloadPending
// instead of calling it then.
QCoro::Task<void> BugReportPanelModel::loading_(bool append)
{
    if (_loading || !_alive)
        co_return;
    // Taken after the check above, so a refused call doesn't make the running load or a submission
    // stale.
    const int generation = ++_generation;
    const QPointer<BugReportPanelModel> self(this);
    qv::StaleGuard guard(this);
    guard.require([this, generation] { return _alive && _generation == generation; });
    const std::shared_ptr<ApiChannel> client = _client;
    _loading = true;
    emit changed();
    Json fields = Json::object();
    if (!_statusFilter.isEmpty())
        fields["status"] = toStd(_statusFilter);
    if (append && _cursor)
        fields["before_id"] = *_cursor;
    // Both flags are needed: if the administrator right is withdrawn while the administrators'
    // view is on, the next load asks for the member's own reports.
    const QString action = _adminView && _isAdmin ? QStringLiteral("admin_bug_reports") : QStringLiteral("my_bug_reports");
    std::exception_ptr failure;
    Json reply;
    try {
        if (!client)
            throw std::runtime_error("no server");
        QCoro::Task<Json> asking = client->action(action, std::move(fields));
        reply = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard.stillCurrent()) {
        // Overtaken by a newer load or the panel's end: that one, if any, clears the flag.
        if (self && !_alive)
            _loading = false;
        co_return;
    }
    if (failure) {
        // The reports already shown and the cursor stay as they were.
        setNoticeFrom(failure);
    } else {
        std::vector<Json> received = models::mapList(models::field(reply, "reports"));
        if (append)
            _reports.insert(_reports.end(), received.begin(), received.end());
        else
            _reports = std::move(received);
        // Becomes empty when the reply has no integer there, and the next request then carries no
        // before_id.
        _cursor = intFromTextForm(models::field(reply, "next_before_id"));
    }
    _loading = false;
    emit changed();
    // Must come after _loading is cleared, or the new load would return at once. The exchange
    // resets the request first, so it is served once.
    if (std::exchange(_reloadPending, false))
        load(false);
}

void BugReportPanelModel::toggleAdminView()
{
    if (!_isAdmin || _loading || _submitting)
        return;
    _adminView = !_adminView;
    emit changed();
    load(false);
}

void BugReportPanelModel::setStatusFilter(const QString& status)
{
    if (_loading || _submitting)
        return;
    // An unknown status clears the filter, and the request then carries no status at all.
    _statusFilter = isStatusKey(status) ? status : QString();
    emit changed();
    load(false);
}

// --- the follow-up of one report

BugReportFollowUpModel::BugReportFollowUpModel(QObject* parent) : QObject(parent) {}

BugReportFollowUpModel::~BugReportFollowUpModel()
{
    _open = false;
}

void BugReportFollowUpModel::setPanelObject(QObject* panel)
{
    _panel = qobject_cast<BugReportPanelModel*>(panel);
    emit changed();
}

// Loads the report into the form. A status outside the known keys is preselected as "new", so
// saving without touching it would send "new".
void BugReportFollowUpModel::setReport(const QVariantMap& report)
{
    _report = report;
    const QVariant note = report.value(QStringLiteral("admin_note"));
    _note = note.isNull() ? QString() : qvTextForm(variantToJson(note));
    const QString status = report.value(QStringLiteral("status")).toString();
    _status = isStatusKey(status) ? status : QStringLiteral("new");
    emit changed();
}

QString BugReportFollowUpModel::title() const
{
    // The id may have become a double in the view; converting it back gives "12" as the server
    // wrote it.
    return QStringLiteral(QV_AS_WRITTEN("Suivi du signalement #"))
        + qvTextForm(wholeNumberFromView(variantToJson(_report.value(QStringLiteral("id")))));
}

void BugReportFollowUpModel::setStatus(const QString& status)
{
    if (_saving || !isStatusKey(status))
        return;
    _status = status;
    emit changed();
}

void BugReportFollowUpModel::setNote(const QString& note)
{
    // The same length as the long optional fields of a report. The text is cut before the
    // comparison, so typing past the limit emits no change.
    const QString cut = cutCodePoints(note, 4000);
    if (_saving || cut == _note)
        return;
    _note = cut;
    emit changed();
}

void BugReportFollowUpModel::close()
{
    _open = false;
}

void BugReportFollowUpModel::save()
{
    startQuietly(saving_(), "bug report follow-up", lcUi());
}

// Sends the status and note of one report. The panel must exist and be in administrator mode when
// it starts. If the form is closed meanwhile, the request still finishes, but saved() isn't
// emitted, no error is shown and the panel isn't reloaded.
QCoro::Task<void> BugReportFollowUpModel::saving_()
{
    if (_saving || !_panel || !_panel->isAdmin())
        co_return;
    const QPointer<BugReportFollowUpModel> self(this);
    // Held in a local so that the reload at the end doesn't depend on this object, which a
    // listener of saved() may destroy.
    const QPointer<BugReportPanelModel> panel = _panel;
    const std::shared_ptr<ApiChannel> client = panel->client();
    _saving = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        if (!client)
            throw std::runtime_error("no server");
        // The id goes back as an integer when the view had turned it into a double.
        Json fields = {{"id", wholeNumberFromView(variantToJson(_report.value(QStringLiteral("id"))))}, {"status", toStd(_status)},
                       {"note", toStd(_note)}};
        QCoro::Task<Json> sending = client->action(QStringLiteral("update_bug_report"), std::move(fields));
        (void)co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!_open || !panel) {
        _saving = false;
        emit changed();
        co_return;
    }
    _saving = false;
    if (failure) {
        _error = failureText(failure);
        emit changed();
        co_return;
    }
    emit changed();
    emit saved();
    panel->load(false);
}

// --- the private screenshot viewer

BugReportCaptureModel::BugReportCaptureModel(QObject* parent) : QObject(parent) {}

BugReportCaptureModel::~BugReportCaptureModel()
{
    _alive = false;
}

void BugReportCaptureModel::setPanelObject(QObject* panel)
{
    _panel = qobject_cast<BugReportPanelModel*>(panel);
    start();
}

void BugReportCaptureModel::setPath(const QString& path)
{
    _path = path;
    start();
}

// The panel and the path may be set in either order; the fetch starts when both are there.
// _started is never reset, so one model fetches once and a path set later isn't loaded.
void BugReportCaptureModel::start()
{
    if (_started || !_panel || _path.isEmpty())
        return;
    _started = true;
    startQuietly(fetching(), "bug report screenshot view", lcUi());
}

// Ends in one of three states: "failed" when there is no client or the request throws,
// "unreadable" when the bytes arrive but don't decode as an image, and "shown" otherwise.
QCoro::Task<void> BugReportCaptureModel::fetching()
{
    const QPointer<BugReportCaptureModel> self(this);
    const std::shared_ptr<ApiChannel> client = _panel ? _panel->client() : nullptr;
    QByteArray bytes;
    bool fetched = false;
    try {
        if (client) {
            AccountApi api(*client);
            QCoro::Task<QByteArray> reading = api.bugReportScreenshotBytes(_path);
            bytes = co_await std::move(reading);
            fetched = true;
        }
    } catch (...) {
        fetched = false;
    }
    if (!self || !_alive)
        co_return;
    if (!fetched) {
        _state = QStringLiteral("failed");
    } else {
        QImage image = QImage::fromData(bytes);
        if (image.isNull()) {
            _state = QStringLiteral("unreadable");
        } else {
            // Wide captures are reduced once here, keeping their proportions: 2000 by 1500 becomes
            // 1000 by 750. Narrower ones keep their size.
            _image = image.width() > 1000 ? image.scaledToWidth(1000, Qt::SmoothTransformation) : image;
            _state = QStringLiteral("shown");
        }
    }
    emit changed();
}

BugReportImageItem::BugReportImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

// The implicit size follows the image, so a layout that sets no size shows it at its natural one;
// a null image gives 0 by 0.
void BugReportImageItem::setImage(const QImage& image)
{
    _image = image;
    setImplicitWidth(image.width());
    setImplicitHeight(image.height());
    update();
    emit imageChanged();
}

void BugReportImageItem::paint(QPainter* painter)
{
    if (_image.isNull() || width() <= 0)
        return;
    // The image shrinks to the item's width but is never enlarged: 1000 pixels in an item 500 wide
    // are drawn at 0.5, and in one 2000 wide at 1.0. Only the width counts, so the height follows
    // from the proportions.
    const double scale = std::min(1.0, width() / _image.width());
    const QRectF target(0, 0, _image.width() * scale, _image.height() * scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, _image);
}

} // namespace qv::account
