/*
 * Fills a table of functions through which community screens reach the application, and keeps one
 * default table for the whole process. `over` holds the controller through a QPointer, and the
 * lambdas that need it test it at each call, so a table may outlive its controller: some calls
 * then throw the interrupted error, others do nothing or give an empty value. The account pin
 * copies the member and session generation out of such a table and later compares them with the
 * current ones. `leaveOnAccountChange` listens through the table's `watch`, and
 * `communityFailureText` turns a caught exception into text to show.
 */
#include "ui/communities/community_access.h"

#include "core/log.h"
#include "core/time_limit.h"
#include "file_picker.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "state/controller_readers.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>

namespace qv::communities {

namespace {

// Built at the first call, so it does not depend on the order in which other static objects are
// initialised.
CommunityAccess& communityDefaultAccess()
{
    static CommunityAccess access;
    return access;
}

} // namespace

void CommunityAccountPin::take(const CommunityAccess& access)
{
    // A table without this function pins 0, the same value as a signed-out member.
    _member = access.memberId ? access.memberId().value_or(0) : 0;
    _generation = access.sessionGeneration ? access.sessionGeneration() : 0;
}

bool CommunityAccountPin::holds(const CommunityAccess& access) const
{
    const std::optional<qint64> member = access.memberId ? access.memberId() : std::nullopt;
    const qint64 generation = access.sessionGeneration ? access.sessionGeneration() : 0;
    // Both parts must match: a pin of member 7 at generation 3 fails at generation 4, although the
    // member is the same.
    return member.value_or(0) == _member && generation == _generation;
}

void leaveOnAccountChange(QObject* receiver, const CommunityAccess& access, std::function<bool()> gone,
                          std::function<void()> leave)
{
    if (!access.watch)
        return;
    // The callbacks are copied into the listener, so the caller's own may go out of scope;
    // `access` is used only during this call.
    access.watch(receiver, [receiver, gone, leave] {
        if (!gone())
            return;
        // After the current frame, and only if the change still holds.
        QTimer::singleShot(0, receiver, [gone, leave] {
            // The timer has `receiver` as its context, so a receiver destroyed in between cancels
            // the call.
            if (gone())
                leave();
        });
    });
}

// `failure` must hold an exception, as rethrowing a null pointer is undefined. The handlers run
// from specific to general: a check failure is also a std::exception, so its handler has to come
// before that one or its text would be wrapped and redacted.
QString communityFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (const CommunityCheckFailure& error) {
        return QString::fromUtf8(error.what());
    } catch (const qv::TimeoutError&) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Le délai d’attente est dépassé. Réessayez.")));
    } catch (const std::exception& error) {
        // Not a text written for members: it may name local files.
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Une erreur est survenue : {detail}")),
                                           {{QStringLiteral("detail"), qv::redact(QString::fromUtf8(error.what()))}});
    } catch (...) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Erreur inconnue.")));
    }
}

void CommunityAccess::setDefault(CommunityAccess access)
{
    // References from `defaultAccess` see the new table; copies made earlier keep their old
    // functions.
    communityDefaultAccess() = std::move(access);
}

const CommunityAccess& CommunityAccess::defaultAccess()
{
    // Until `setDefault` has run, the functions are empty and the clock is null, so callers test a
    // function before calling it.
    return communityDefaultAccess();
}

CommunityAccess CommunityAccess::over(AppController* controller)
{
    QPointer<AppController> owner(controller);
    CommunityAccess access;
    access.memberId = qv::signedInMemberOf(owner);
    access.sessionGeneration = qv::sessionGenerationOf(owner);
    // A throw inside a coroutine is stored in its task, so the caller meets it on awaiting, not at
    // the call. The arguments are taken by value to live in the coroutine frame.
    access.action = [owner](QString name, Json fields) -> QCoro::Task<Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->server().transport().action(std::move(name), std::move(fields));
    };
    access.uploadMedia = [owner](QString path, bool audio, qint64 user) -> QCoro::Task<QString> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->server().community.uploadCommunityMedia(std::move(path), audio, user);
    };
    // With the controller gone this completes quietly: there is nothing left to refresh.
    access.refreshAll = [owner]() -> QCoro::Task<void> {
        if (owner)
            co_await owner->refreshAll();
    };
    access.selectServer = [owner](qint64 server) -> QCoro::Task<void> {
        if (owner)
            co_await owner->selectServer(server);
    };
    access.pickFiles = [](QStringList extensions) -> QCoro::Task<std::vector<std::optional<QString>>> {
        std::vector<std::string> allowed;
        for (const QString& extension : extensions)
            allowed.push_back(extension.toStdString());
        const QList<qv::files::PlatformFile> picked =
            co_await qv::files::FilePicker::pickFiles(qv::files::FileType::custom, std::move(allowed));
        // Entries without a path are kept, so the result has as many entries as files were picked.
        std::vector<std::optional<QString>> paths;
        for (const qv::files::PlatformFile& file : picked)
            paths.push_back(file.path());
        co_return paths;
    };
    access.mediaAddress = [owner](QString path) {
        return owner ? owner->server().transport().mediaUri(path).toString(QUrl::FullyEncoded) : QString();
    };
    access.mediaImage = [owner](QString path) {
        return owner ? qvMediaImageProvider(owner->server().transport(), path).toString() : QString();
    };
    access.serverBase = [owner] { return owner ? owner->server().transport().baseUri() : QUrl(); };
    access.players = qv::media::systemAudioPlayers();
    // A borrowed pointer: the table does not own the clock.
    access.clock = &qv::Clock::system();
    access.advertisements = [owner] { return owner ? owner->advertisements() : std::vector<Json>(); };
    access.contentAudiences = [owner] { return owner && owner->contentAudiencesEnabled(); };
    access.servers = [owner] { return owner ? owner->servers() : std::vector<Json>(); };
    access.recordAdvertisementView = [owner](qint64 id) -> QCoro::Task<void> {
        if (owner)
            co_await owner->recordAdvertisementView(id);
    };
    // Throws when the controller is gone, unlike the view count above, so an unsent form is not
    // taken for a sent one.
    access.createAdvertisement = [owner](Json fields) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_await owner->createAdvertisement(std::move(fields));
    };
    access.updateAdvertisement = [owner](qint64 id, Json fields) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_await owner->updateAdvertisement(id, std::move(fields));
    };
    access.deleteAdvertisement = [owner](qint64 id) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_await owner->deleteAdvertisement(id);
    };
    access.uploadAdvertisementMedia = [owner](QString path, bool banner) -> QCoro::Task<QString> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->uploadAdvertisementMedia(std::move(path), banner);
    };
    access.pickImage = []() -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<qv::files::PlatformFile>> picking = qv::files::FilePicker::pickFile(qv::files::FileType::image);
        const std::optional<qv::files::PlatformFile> picked = co_await std::move(picking);
        // A file without a local path gives none, just as no file does.
        co_return picked ? picked->path() : std::nullopt;
    };
    access.openExternal = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    access.watch = [owner](QObject* receiver, std::function<void()> onChange) {
        if (!owner)
            return;
        // Each connection ends when the controller or `receiver` is destroyed. One change may
        // raise both signals, so `onChange` can run twice for it.
        QObject::connect(owner, &AppController::changed, receiver, onChange);
        QObject::connect(owner, &AppController::phaseChanged, receiver, onChange);
    };
    return access;
}

} // namespace qv::communities
