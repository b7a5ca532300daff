/*
 * Builds the set of functions through which the media views reach the application, and runs a file
 * download over such a set. The functions that need the controller hold a guarded pointer and
 * allow for its being gone, by an empty value, a session error or a null transport. One default
 * set lives in a static that start-up fills and QML-made views read. A download fetches the bytes,
 * then opens the save dialog, and reports through the caller's callback.
 */
#include "ui/conversations/media/message_media_access.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "file_picker.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/foundation/qv_foundation.h"

#include <QPointer>

namespace qv::conversations::media {

namespace {

// Created on first use, so it does not depend on the order of static initialisation. Until
// `setDefault` runs its functions are empty, and calling an empty one throws.
MessageMediaAccess& defaultMediaAccess()
{
    static MessageMediaAccess access;
    return access;
}

QCoro::Task<QString> revealOverBinding(QPointer<AppController> controller, qint64 memberId,
                                       std::function<bool()> stillValid, qint64 messageId, qint64 imageId)
{
    // This is a coroutine, so the exception is kept in the task and reaches the caller at its
    // co_await.
    if (!controller)
        throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
    // The member's own client: the server checks "expected_user_id", and the request stops with the session.
    AccountBinding binding(controller->server().transport(), memberId, stillValid);
    // The API object is built on the local binding. Both live in this coroutine's frame, so the
    // reveal is awaited here; handing its task back instead would destroy them while the request
    // is still running.
    MessagesApi messages(binding);
    QCoro::Task<QString> revealing = messages.revealMessageImage(messageId, imageId);
    co_return co_await revealing;
}

QCoro::Task<std::optional<QUrl>> saveWithPicker(QByteArray bytes, QString title, QString fileName)
{
    QCoro::Task<std::optional<QString>> saving = qv::files::FilePicker::saveFile(bytes, title, fileName);
    const std::optional<QString> saved = co_await saving;
    // No saved path becomes an empty result, which `downloadRemoteFile` treats as a quiet end.
    if (!saved)
        co_return std::nullopt;
    co_return QUrl(*saved);
}

} // namespace

MessageMediaAccess MessageMediaAccess::over(AppController* owner)
{
    // Each function below captures its own copy of this pointer, which turns null when the
    // controller is destroyed, so the set may outlive the controller.
    QPointer<AppController> controller(owner);
    MessageMediaAccess access;
    access.imageSource = [controller](const QString& path) {
        return controller && !path.isEmpty() ? qvMediaImageProvider(controller->server().transport(), path) : QUrl();
    };
    access.address = [controller](const QString& path) {
        return controller && !path.isEmpty()
            ? controller->server().transport().mediaUri(path).toString(QUrl::FullyEncoded)
            : QString();
    };
    access.serverBase = [controller] { return controller ? controller->server().transport().baseUri() : QUrl(); };
    access.memberId = [controller] { return controller && controller->user() ? controller->user()->id() : qint64(0); };
    // -1 stands for no controller, as 0 stands for no member above.
    access.sessionGeneration = [controller] {
        return controller ? controller->server().transport().sessionGeneration() : qint64(-1);
    };
    // Only the address is given, without its type: enough to tell whether the client is still the
    // same one, not to call it.
    access.client = [controller]() -> const void* { return controller ? &controller->server() : nullptr; };
    access.imageBytes = [controller](QString address) {
        return qvMediaImageBytes(controller ? &controller->server().transport() : nullptr, address);
    };
    // This lambda has no co_await or co_return, so it is a plain function: the exception leaves at
    // the call itself, not at the await. Callers need both inside their try block, as
    // `downloadRemoteFile` has.
    access.downloadMediaFile = [controller](QString address, QString fileName) -> QCoro::Task<AttachmentDownload> {
        if (!controller)
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
        return controller->server().media.downloadMediaFile(address, fileName);
    };
    access.revealMessageImage = [controller](qint64 memberId, std::function<bool()> stillValid, qint64 messageId,
                                             qint64 imageId) {
        return revealOverBinding(controller, memberId, std::move(stillValid), messageId, imageId);
    };
    access.linkPreview = [controller](QString address) -> QCoro::Task<qv::Json> {
        if (!controller)
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
        return controller->server().messages.linkPreview(address);
    };
    access.saveFile = [](QByteArray bytes, QString title, QString fileName) { return saveWithPicker(bytes, title, fileName); };
    // Streamer mode is asked at each call, so switching it takes effect without building the set
    // again.
    access.privateMasked = [] { return QvStreamerMode::instance().protects(QvStreamerMode::Private); };
    return access;
}

void MessageMediaAccess::setDefault(MessageMediaAccess access)
{
    defaultMediaAccess() = std::move(access);
}

const MessageMediaAccess& MessageMediaAccess::current()
{
    // The reference is to the shared default, so a later `setDefault` changes what it shows. Copy
    // it to keep today's functions.
    return defaultMediaAccess();
}

// The arguments are taken by value because they must last through the download and the save
// dialog, long after the caller's own variables may be gone.
QCoro::Task<void> downloadRemoteFile(MessageMediaAccess access, QPointer<QObject> context, QString address,
                                     QString fileName, std::function<void(QString)> notify)
{
    if (address.isEmpty())
        co_return;
    const QString clean = AndroidDownloadService::sanitizeFileName(fileName);
    // `context` is tested at each notice because it can disappear during either wait. Its loss
    // silences the notices but does not stop the download or the saving.
    const auto tell = [&](const QString& text) {
        if (context && notify)
            notify(text);
    };
    try {
        QCoro::Task<AttachmentDownload> downloading = access.downloadMediaFile(address, clean);
        const AttachmentDownload download = co_await downloading;
        // A name that is empty after cleaning is replaced only for the dialog; the download
        // request above was given the empty one.
        const QString proposed = clean.isEmpty() ? AndroidDownloadService::fallbackFileName : clean;
        const QString title = AppLanguage::current().text(kSaveFileTitle);
        QCoro::Task<std::optional<QUrl>> saving = access.saveFile(download.bytes, title, proposed);
        const std::optional<QUrl> saved = co_await saving;
        if (!saved)
            co_return;
        tell(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Téléchargement terminé."))));
    } catch (const AttachmentDownloadException& failure) {
        // A download failure carries its own text for the member, so it is caught ahead of the
        // general case, which shows one fixed sentence.
        tell(failure.message());
    } catch (...) {
        tell(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible d’enregistrer ce fichier."))));
    }
}

} // namespace qv::conversations::media
