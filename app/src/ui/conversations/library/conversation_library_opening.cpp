/*
 * Ties a media library to the member, session and room it was opened for, and supplies the
 * functions it works with. open takes the snapshot and makes an account binding, current compares
 * the snapshot with the controller's present state, and access packs the functions around a weak
 * pointer to the opening and shared ownership of the binding. Results come back as signals: an
 * image to show, a notice, or a message fetched by openMessage and flattened by messageView. open
 * has to succeed before access is called, since access captures the binding of that moment.
 */
#include "ui/conversations/library/conversation_library_opening.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/conversations/conversation_text.h"
#include "ui/conversations/library/library_rules.h"
#include "ui/conversations/media/message_media_access.h"
#include "ui/conversations/room/room_tools_context.h"

#include <QDesktopServices>

namespace qv::conversations::library {

namespace {

QVariantList libraryVariants(const std::vector<Json>& values)
{
    QVariantList list;
    for (const Json& value : values)
        list.append(qv::jsonToVariant(value));
    return list;
}

} // namespace

ConversationLibraryOpening::ConversationLibraryOpening(QObject* parent) : QObject(parent)
{
    // The controller is looked up once; without one at construction, its changes are not
    // forwarded.
    if (AppController* app = roomTools().controller.data())
        connect(app, &AppController::changed, this, &ConversationLibraryOpening::changed);
}

ConversationLibraryOpening::~ConversationLibraryOpening() = default;

// Returns false when nobody is signed in or the room is not found, and in that case leaves an
// earlier snapshot untouched.
bool ConversationLibraryOpening::open(const QString& type, qint64 id)
{
    AppController* app = roomTools().controller.data();
    if (!app || app->phase() != AppPhase::signedIn || !app->user())
        return false;
    const std::optional<QvRoom> room = roomToolsFindRoom(type, id);
    if (!room)
        return false;
    // Room, member and generation are stored together, as current() checks all three against the
    // live state.
    _room = room;
    _memberId = app->user()->id();
    _generation = app->server().transport().sessionGeneration();
    // Every request of the library carries the member's id and stops once the opening no longer stands.
    QPointer<ConversationLibraryOpening> self(this);
    // The callback holds the opening weakly because the binding can outlive it: the functions
    // given out by access() share its ownership. Once the opening is destroyed the callback
    // answers false.
    _binding = std::make_shared<AccountBinding>(app->server().transport(), _memberId,
                                                [self] { return self && self->current(); });
    emit changed();
    return true;
}

bool ConversationLibraryOpening::current() const
{
    const AppController* app = roomTools().controller.data();
    // The null checks precede the dereferences. Comparing the generation as well as the member's
    // id catches a new session of the same member.
    if (!_room || !app || app->phase() != AppPhase::signedIn || !app->user() || app->user()->id() != _memberId ||
        app->server().transport().sessionGeneration() != _generation)
        return false;
    // The room is looked up afresh on each call, so the opening ends when the room is no longer
    // found, even if the session continues.
    return roomToolsFindRoom(_room->type(), _room->id()).has_value();
}

ConversationLibraryAccess ConversationLibraryOpening::access()
{
    QPointer<ConversationLibraryOpening> self(this);
    std::shared_ptr<AccountBinding> binding = _binding;
    ConversationLibraryAccess access;
    access.clock = &roomToolsClock();
    access.current = [self] { return self && self->current(); };
    // Reads the generation live from the transport, so the library can compare it with the value
    // it stored; -1 stands for no binding.
    access.sessionGeneration = [binding]() -> qint64 {
        return binding ? binding->transport().sessionGeneration() : -1;
    };
    // Serves as an identity for comparison. Each successful open() makes a new binding, so the
    // library sees a different client and starts again.
    access.client = binding.get();
    access.loadPage = [binding](Json request) -> QCoro::Task<Json> {
        // This lambda is no coroutine, so the exception leaves the call itself, inside the
        // library's try block, where status 401 also empties the list.
        if (!binding)
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Cette session a changé."))), 401);
        return binding->action(QStringLiteral("conversation_media_library"), std::move(request));
    };
    access.imageSource = [binding](const QString& address) {
        return binding ? qvMediaImageProvider(binding->transport(), address) : QUrl();
    };
    const auto download = [self, binding](Json item) {
        const QString address = conversationLibraryItemUrl(item);
        if (!self || !binding || !self->current() || address.isEmpty())
            return;
        media::MessageMediaAccess files = media::MessageMediaAccess::current();
        // Replaces just the download function of the copied media access, so the file is fetched
        // through this opening's binding. The api object stays in the coroutine's frame until the
        // awaited download ends.
        files.downloadMediaFile = [binding](QString path, QString fileName) -> QCoro::Task<AttachmentDownload> {
            MediaApi api(*binding);
            QCoro::Task<AttachmentDownload> downloading = api.downloadMediaFile(path, fileName);
            co_return co_await downloading;
        };
        // The download may finish after the opening is destroyed; the notice is then dropped.
        const auto tell = [self](QString text) {
            if (self)
                emit self->notice(text);
        };
        qv::startDetached(media::downloadRemoteFile(files, self.data(), address, conversationLibraryFilename(item), tell));
    };
    access.download = download;
    // Expects the accepted address in url, where the library put it. A link goes to the desktop's
    // handler, an image is announced by signal, and any other kind is downloaded.
    access.open = [self, download](Json item) {
        const QString address = qv::models::textOf(item, "url");
        if (!self || !self->current() || address.isEmpty())
            return;
        const QString kind = qv::models::textOf(item, "kind");
        if (kind == u"link")
            QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
        else if (kind == u"image")
            emit self->imageRequested(address);
        else
            download(std::move(item));
    };
    access.openMessage = [self](qint64 messageId) {
        if (self)
            qv::startDetached(self->openMessage(messageId));
    };
    return access;
}

QCoro::Task<void> ConversationLibraryOpening::openMessage(qint64 messageId)
{
    if (!current() || !_binding || !_room)
        co_return;
    QPointer<ConversationLibraryOpening> self(this);
    // Binding and room are held locally across the co_await, because the opening may be destroyed
    // or opened for another room meanwhile.
    std::shared_ptr<AccountBinding> binding = _binding;
    const QvRoom room = *_room;
    try {
        MessagesApi messages(*binding);
        QCoro::Task<std::vector<QvMessage>> loading = messages.messages(room, messageId);
        const std::vector<QvMessage> around = co_await loading;
        if (!self || !self->current())
            co_return;
        const auto found = std::find_if(around.begin(), around.end(),
                                        [messageId](const QvMessage& message) { return message.id() == messageId; });
        // The loaded messages may not include the requested one; this throw lands in the catch
        // below and becomes a notice like a server failure.
        if (found == around.end())
            throw QvApiException(
                AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Ce message n’est plus accessible."))), 404);
        emit self->messageReady(self->messageView(*found));
    } catch (const QvApiException& failure) {
        // A failure that arrives after the opening has ended stays silent.
        if (self && self->current())
            emit self->notice(failure.message());
    }
}

QVariantMap ConversationLibraryOpening::messageView(const QvMessage& message) const
{
    const AppController* app = roomTools().controller.data();
    QVariantList attachments;
    for (const Json& file : message.attachments()) {
        const QString name = qv::models::textOf(file, "name");
        QString address = qv::models::textOf(file, "url");
        // An address with a scheme is kept as it is. With a base path of /app/, the relative
        // files/a.pdf becomes /app/files/a.pdf.
        const QUrl parsed(address, QUrl::StrictMode);
        // A relative path is the server's: resolved against the client's base address.
        if (!address.isEmpty() && (!parsed.isValid() || parsed.scheme().isEmpty()) && _binding)
            address = _binding->transport().baseUri().resolved(QUrl(address)).toString(QUrl::FullyEncoded);
        attachments.append(QVariantMap{{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Document") : name},
                                       {QStringLiteral("size"), qvNullableInt(qv::models::field(file, "size")).value_or(0)},
                                       {QStringLiteral("address"), address}});
    }
    QString gif;
    if (message.gifPath() && !message.gifPath()->isEmpty() && _binding)
        gif = _binding->transport().mediaUri(*message.gifPath()).toString(QUrl::FullyEncoded);
    const std::optional<QString> family = authorMessageFontValue(message.messageFontFamily());
    // Missing values get plain defaults so QML finds every key: an empty font family or gif, and
    // without a controller member id 0 and font size 14.
    return QVariantMap{
        {QStringLiteral("title"), AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Message · {name}")),
                                                              {{QStringLiteral("name"), roomName()}})},
        {QStringLiteral("line"), message.author() + QStringLiteral(" · ") + messageTime(message.createdAt())},
        {QStringLiteral("id"), message.id()},
        {QStringLiteral("memberId"), app && app->user() ? app->user()->id() : qint64(0)},
        {QStringLiteral("body"), message.body()},
        {QStringLiteral("mentions"), libraryVariants(message.mentions())},
        {QStringLiteral("fontFamily"), family.value_or(QString())},
        {QStringLiteral("fontSize"), app ? app->messageFontSize() : 14.0},
        {QStringLiteral("images"), libraryVariants(message.images())},
        {QStringLiteral("gif"), gif},
        {QStringLiteral("attachments"), attachments},
    };
}

} // namespace qv::conversations::library
