/*
 * Turns each message operation into a named action on the shared channel: fields are gathered into
 * JSON, the call is awaited, and the reply is ignored, returned or reduced to the part the caller
 * needs. Reading a room goes through one helper that can take records from a worker-parsed
 * document or from plain JSON, and that can stop early when the reply repeats the last one.
 * Sending with media uploads the files first and only then posts the message that names the
 * resulting paths. Link previews are the one state kept between calls, in a bounded map shared by
 * concurrent callers.
 */
#include "services/api/messages/messages_api.h"

#include "l10n/translation_key.h"

#include "services/api/action_fields.h"
#include "services/api/transport/api_transport.h"

#include "core/whole_match.h"
#include "models/qv_readers.h"

#include <QHash>
#include <QPointer>
#include <exception>
#include <memory>
#include <optional>
#include <QRegularExpression>

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

const QString badSpoilers = QStringLiteral(QV_TR_KEY("Le masquage des images est invalide."));
const QString notConfirmed =
    QStringLiteral(QV_TR_KEY("Le serveur n’a pas confirmé cet envoi. Le message est conservé pour une nouvelle tentative."));

constexpr qint64 kStickerCap = 1'048'576;

} // namespace

// Result of one read. Both members stay empty when the reply repeated the last one, so callers
// must look at ReplyReading::sameAsLast before taking an empty list for an empty room.
struct MessagesApi::ListReading {
    std::vector<QvMessage> messages;
    // The reply's tree without its list, when the records came from its document.
    std::optional<Json> replyWithoutList;
};

// Sends the request with a callback that may build the records from the parsed document, then
// picks the source after the wait: nothing for a repeated reply, the callback's records if it ran,
// else the JSON tree.
QCoro::Task<MessagesApi::ListReading> MessagesApi::readList(QvRoom room, std::optional<qint64> contextMessageId,
                                                            std::shared_ptr<const ReplyMemo> last,
                                                            std::shared_ptr<ReplyReading> reading)
{
    Json fields = af::roomFields(room);
    if (contextMessageId)
        fields["context_message_id"] = *contextMessageId;
    // A large page is read on the transport's parsing worker, straight from the fast reader's document.
    struct Reading {
        std::vector<QvMessage> messages;
        // An error met while building records is parked here and rethrown after the wait, in the
        // coroutine that asked.
        std::exception_ptr failure;
    };
    // Shared with the callback, which keeps its own hold on it. It stays empty when the callback
    // never ran or gave up, and that emptiness selects the JSON path below.
    const auto fromDocument = std::make_shared<std::optional<Reading>>();
    ActionOptions options;
    options.documentLists = {"messages"};
    options.readDocument = [fromDocument](const qv::DocValue& reply) {
        Reading reading;
        try {
            const qv::DocValue* list = qv::models::DocMap(reply).find("messages");
            const std::vector<qv::DocValue> items = list ? list->items() : std::vector<qv::DocValue>();
            reading.messages.reserve(items.size());
            QvMessageAuthors authors;
            for (const qv::DocValue& message : items)
                if (message.isObject())
                    reading.messages.push_back(QvMessage::fromDocument(qv::models::DocMap(message), &authors));
        } catch (const qv::DocNotExact&) {
            // Let through without filling fromDocument, unlike other errors, so nothing built from
            // this document is used.
            throw;
        } catch (...) {
            reading.failure = std::current_exception();
        }
        *fromDocument = std::move(reading);
        return true;
    };
    options.lastReply = std::move(last);
    options.reading = reading;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("messages"), std::move(fields), std::move(options));
    Json reply = co_await sent;
    ListReading result;
    if (reading && reading->sameAsLast)
        co_return result;
    if (*fromDocument) {
        if ((*fromDocument)->failure)
            std::rethrow_exception((*fromDocument)->failure);
        result.messages = std::move((*fromDocument)->messages);
        result.replyWithoutList = std::move(reply);
        co_return result;
    }
    QvMessageAuthors authors;
    for (const Json& message : qv::api::maps(reply.value("messages", Json())))
        result.messages.push_back(QvMessage::fromJson(message, &authors));
    co_return result;
}

QCoro::Task<std::vector<QvMessage>> MessagesApi::messages(QvRoom room, std::optional<qint64> contextMessageId)
{
    QCoro::Task<ListReading> read = readList(std::move(room), contextMessageId, nullptr, nullptr);
    ListReading reading = co_await read;
    co_return std::move(reading.messages);
}

QCoro::Task<MessagesApi::RoomReading> MessagesApi::roomRefresh(QvRoom room, std::shared_ptr<const ReplyMemo> last)
{
    const auto replyReading = std::make_shared<ReplyReading>();
    QCoro::Task<ListReading> read = readList(std::move(room), std::nullopt, last, replyReading);
    ListReading list = co_await read;
    RoomReading result;
    if (replyReading->sameAsLast) {
        // The same memo goes back to the caller, so the next refresh still has something to
        // compare with.
        result.memo = std::move(last);
        result.unchanged = true;
        co_return result;
    }
    result.messages = std::move(list.messages);
    // Only a reply read from its document leaves a memo: its tree is then a few fields, not the whole list.
    if (!replyReading->digest.isEmpty() && list.replyWithoutList)
        result.memo = std::make_shared<const ReplyMemo>(ReplyMemo{replyReading->digest, std::move(*list.replyWithoutList)});
    // With no memo set, the next refresh has nothing to compare with and reads its reply in full.
    co_return result;
}

// Content and order come from `read`; only equal records are swapped for the shown ones. With 1,
// 2, 3 shown and 2, an edited 3 and 4 read, 2 keeps its shown record, 3 and 4 come from the
// reading and 1 disappears.
void MessagesApi::takeReading(std::vector<QvMessage>& shown, std::vector<QvMessage> read)
{
    // Holds pointers into `shown`, so that vector must not change before the final move.
    QHash<qint64, const QvMessage*> shownById;
    shownById.reserve(static_cast<qsizetype>(shown.size()));
    for (const QvMessage& message : shown)
        shownById.insert(message.id(), &message);
    for (QvMessage& message : read) {
        const auto before = shownById.constFind(message.id());
        if (before != shownById.cend() && **before == message)
            message = **before;
    }
    shown = std::move(read);
}

QCoro::Task<void> MessagesApi::updateMessage(qint64 messageId, QString body)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["body"] = af::trimmed(body);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> MessagesApi::deleteMessage(qint64 messageId)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_message"), std::move(fields));
    co_await sent;
}

// `pinned` is the present state, so true sends unpin_message and false sends pin_message.
QCoro::Task<void> MessagesApi::togglePin(qint64 messageId, bool pinned)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    QCoro::Task<Json> sent = _channel.action(pinned ? QStringLiteral("unpin_message") : QStringLiteral("pin_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<MessagesApi::MapList> MessagesApi::pinnedMessages(QvRoom room)
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("pinned_messages"), af::roomFields(room));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("messages", Json()));
}

// The flag goes out as given, unlike togglePin, which picks the opposite action from it.
QCoro::Task<void> MessagesApi::toggleSavedMessage(qint64 messageId, bool saved)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["saved"] = saved;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("toggle_saved_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<MessagesApi::MapList> MessagesApi::savedMessages()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("saved_messages"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("messages", Json()));
}

QCoro::Task<void> MessagesApi::toggleReaction(qint64 messageId, QString emoji)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["emoji"] = af::text(emoji);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("toggle_message_reaction"), std::move(fields));
    co_await sent;
}

QCoro::Task<MessagesApi::MapList> MessagesApi::messageReactions(qint64 messageId)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("message_reactions"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("reactions", Json()));
}

QCoro::Task<void> MessagesApi::votePoll(qint64 pollId, qint64 optionId)
{
    Json fields = Json::object();
    fields["poll_id"] = pollId;
    fields["option_id"] = optionId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("vote_poll"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> MessagesApi::createPoll(QvRoom room, QString question, QStringList options)
{
    Json fields = af::roomFields(room);
    fields["question"] = af::trimmed(question);
    fields["options"] = af::texts(options);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_poll"), std::move(fields));
    co_await sent;
}

QCoro::Task<Json> MessagesApi::messageTools()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("message_tools"));
    co_return co_await sent;
}

QCoro::Task<MessagesApi::MapList> MessagesApi::searchGifs(QString query)
{
    Json fields = Json::object();
    fields["query"] = af::trimmed(query);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("giphy_search"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("gifs", Json()));
}

QCoro::Task<void> MessagesApi::sendGiphyGif(QvRoom room, QString gifId)
{
    Json fields = af::roomFields(room);
    fields["body"] = "";
    fields["giphy_id"] = af::text(gifId);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("send_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<Json> MessagesApi::linkPreview(QString url)
{
    const QString key = url.trimmed();
    std::shared_ptr<LinkPreviewEntry> entry;
    if (auto cached = _linkPreviews.find(key); cached != _linkPreviews.end()) {
        entry = cached->second;
    } else {
        // Room is made before inserting, so the map never holds more than 200 entries: with 200
        // stored, a new address drops the one with the lowest lastAsked.
        if (_linkPreviews.size() >= linkPreviewLimit) {
            // The address asked longest ago goes; a request under way still answers those who wait for it.
            auto oldest = _linkPreviews.begin();
            for (auto it = _linkPreviews.begin(); it != _linkPreviews.end(); ++it) {
                if (it->second->lastAsked < oldest->second->lastAsked)
                    oldest = it;
            }
            _linkPreviews.erase(oldest);
        }
        // Stored before anything is sent, so a second call for the same address joins this request.
        entry = std::make_shared<LinkPreviewEntry>();
        _linkPreviews[key] = entry;
        entry->preview = qv::SharedFuture<Json>(fetchLinkPreview(key));
    }
    // Raised on hits as well as on new entries, so asking again for an address moves it away from
    // removal.
    entry->lastAsked = ++_linkPreviewAsks;
    // The object may be destroyed during the wait; the handler touches the map only through this
    // guard.
    QPointer<MessagesApi> self(this);
    try {
        const qv::SharedFuture<Json> preview = entry->preview;
        co_return co_await preview;
    } catch (...) {
        // A failure is not remembered: the next call for the address asks again.
        if (self) {
            auto cached = self->_linkPreviews.find(key);
            // By now the key may hold a newer entry, for instance when another waiter removed the
            // failed one and a fresh request took its place. Comparing entries keeps that request
            // in the map.
            if (cached != self->_linkPreviews.end() && cached->second == entry)
                self->_linkPreviews.erase(cached);
        }
        throw;
    }
}

QCoro::Task<Json> MessagesApi::fetchLinkPreview(QString url)
{
    Json fields = Json::object();
    fields["url"] = af::text(url);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("link_preview"), std::move(fields));
    const Json reply = co_await sent;
    const Json preview = reply.value("preview", Json());
    // A preview that is missing or not an object becomes an empty object, which linkPreview
    // remembers as a success.
    co_return preview.is_object() ? preview : Json::object();
}

QCoro::Task<Json> MessagesApi::voiceNoteTranscription(qint64 messageId, QString filePath)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["file_path"] = af::text(filePath);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_note_transcription"), std::move(fields));
    co_return co_await sent;
}

QCoro::Task<void> MessagesApi::sendVoiceMessage(QString body)
{
    Json fields = Json::object();
    fields["body"] = af::trimmed(body);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("voice_send_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<Json> MessagesApi::translateMessage(qint64 messageId, QString targetLanguage,
                                                      QString expectedProvider)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["target_language"] = af::text(targetLanguage);
    // Sent as true on every call: nothing here asks the member, so the caller decides when a
    // translation may be requested.
    fields["consent"] = true;
    fields["expected_provider"] = af::text(expectedProvider);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("message_translate"), std::move(fields));
    co_return co_await sent;
}

QCoro::Task<QString> MessagesApi::revealMessageImage(qint64 messageId, qint64 imageId)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["image_id"] = imageId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("message_image_reveal"), std::move(fields));
    const Json reply = co_await sent;
    // The path is later fetched with the member's session: only our own chat uploads are accepted.
    static const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("uploads/chat/[a-f0-9]{48}\\.(jpg|png|gif|webp)"));
    const Json image = reply.value("image", Json());
    // Each step falls back to null, so a reply without an image object or with a url that is not
    // text ends in the 502 below.
    const Json url = image.is_object() ? image.value("url", Json()) : Json();
    if (url.is_string()) {
        const QString path = toQString(url);
        // "uploads/chat/", 48 characters of 0-9 or a-f and ".png" passes; a full address or a name
        // of 47 characters does not.
        if (qv::wholeMatch(pattern, path))
            co_return path;
    }
    throw QvApiException(QStringLiteral(QV_TR_KEY("Cette image est indisponible.")), 502);
}

QCoro::Task<void> MessagesApi::sendMessageWithMedia(QvRoom room, QString body, QStringList attachmentFiles,
                                                  QStringList imageFiles, std::optional<qint64> replyToMessageId,
                                                  SendMediaOptions options)
{
    // Checked before any upload, so a wrong index costs no transfer. With two images, 0 and 1 pass
    // and 2 throws 422.
    for (const int index : options.spoilerImageIndices) {
        if (index < 0 || index >= imageFiles.size())
            throw QvApiException(badSpoilers, 422);
    }
    QPointer<MessagesApi> self(this);
    const std::function<bool()> shouldContinue = options.shouldContinue;

    // Images first, then attachments, one file at a time.
    QStringList imagePaths;
    QStringList attachmentPaths;
    for (int pass = 0; pass < 2; ++pass) {
        const bool images = pass == 0;
        // These references point into the coroutine's own parameters, which live in its frame and
        // so stay valid across the waits below.
        const QStringList& files = images ? imageFiles : attachmentFiles;
        const QStringList& names = images ? options.imageNames : options.attachmentNames;
        const std::map<int, QString>& uploaded = images ? options.uploadedImages : options.uploadedAttachments;
        QStringList& paths = images ? imagePaths : attachmentPaths;
        for (int i = 0; i < files.size(); ++i) {
            // Repeated for every file, because the caller may have withdrawn or this object gone
            // away while the previous one was uploading.
            ApiTransport::requireContinuation(shouldContinue);
            if (!self)
                throw QvApiException(ApiTransport::interruptedMessage);
            // Resuming an earlier attempt: with three images and a known path for index 0, only 1
            // and 2 are uploaded. onMediaUploaded is not called for a path taken from here.
            if (const auto known = uploaded.find(i); known != uploaded.end()) {
                paths.append(known->second);
                continue;
            }
            UploadOptions upload;
            upload.filename = i < names.size() ? std::optional<QString>(names[i]) : std::nullopt;
            upload.cancelToken = options.cancelToken;
            upload.shouldContinue = shouldContinue;
            const QString kind = images ? QStringLiteral("chat_image") : QStringLiteral("chat_attachment");
            const QString field = images ? QStringLiteral("image") : QStringLiteral("file");
            const QString path = co_await self->_channel.upload(kind, files[i], field, upload);
            // Awaited before the next file starts, so the caller can note the path and pass it
            // back as already uploaded if a later step fails.
            if (options.onMediaUploaded)
                co_await options.onMediaUploaded(images, i, path);
            // Both ways through the loop add exactly one path, so paths[i] always belongs to
            // files[i]; the spoiler selection relies on that.
            paths.append(path);
        }
    }
    // Covers the last upload, and the case of no files at all, before the message is sent.
    ApiTransport::requireContinuation(shouldContinue);
    if (!self)
        throw QvApiException(ApiTransport::interruptedMessage);

    auto textList = [](const QStringList& list) {
        qv::Json array = qv::Json::array();
        for (const QString& item : list)
            array.push_back(qv::toStd(item));
        return array;
    };
    qv::Json fields = qv::Json::object();
    fields["type"] = qv::toStd(room.type());
    fields["room_id"] = room.id();
    fields["body"] = qv::toStd(body.trimmed());
    fields["image_paths"] = textList(imagePaths);
    // Indices become paths: images a, b, c with index 2 give a list holding only c. The field is
    // left out when nothing is hidden.
    if (!options.spoilerImageIndices.empty()) {
        QStringList spoilers;
        for (int i = 0; i < imagePaths.size(); ++i) {
            if (options.spoilerImageIndices.count(i))
                spoilers.append(imagePaths[i]);
        }
        fields["spoiler_image_paths"] = textList(spoilers);
    }
    fields["attachment_paths"] = textList(attachmentPaths);
    if (replyToMessageId)
        fields["reply_to_message_id"] = *replyToMessageId;
    if (options.clientMessageId)
        fields["client_message_id"] = qv::toStd(*options.clientMessageId);

    ActionOptions action;
    action.cancelToken = options.cancelToken;
    action.shouldContinue = shouldContinue;
    const QString name =
        options.spoilerImageIndices.empty() ? QStringLiteral("send_message") : QStringLiteral("send_message_spoiler");
    const qv::Json reply = co_await self->_channel.action(name, std::move(fields), std::move(action));
    // Without a client id, a call that did not throw counts as sent; with one, the server must
    // also name the stored message.
    if (!options.clientMessageId)
        co_return;
    std::optional<qint64> id;
    // The id is read from message_id if that key exists, otherwise from message.id; a present
    // message_id is never overruled by the nested one.
    if (const auto messageId = reply.find("message_id"); messageId != reply.end()) {
        id = qvNullableInt(*messageId);
    } else if (const auto message = reply.find("message"); message != reply.end() && message->is_object()) {
        if (const auto inner = message->find("id"); inner != message->end())
            id = qvNullableInt(*inner);
    }
    // Only ids from 1 up count: 0 or a negative number is treated like no id, and the caller gets
    // an error instead of a false success.
    if (!id || *id < 1)
        throw QvApiException(notConfirmed);
}

// Goes to its own upload address instead of the action call, with the pack and name beside the
// file.
QCoro::Task<Json> MessagesApi::uploadSticker(QString filePath, QString name, qint64 packId)
{
    Json fields = Json::object();
    fields["pack_id"] = packId;
    fields["name"] = qv::toStd(name);
    QCoro::Task<Json> sent = _channel.featureUpload(QStringLiteral("sticker-upload.php"), filePath, std::move(fields), kStickerCap);
    co_return co_await sent;
}
