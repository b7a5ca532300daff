#pragma once
// Messages inside a room: the timeline, sending with media, edits, pins, saved messages, reactions, polls,
// GIFs, link previews, voice notes, translation, revealed images and stickers.
#include "services/api/native_api_media_types.h"
#include "services/api/transport/api_channel.h"
#include "services/api/transport/reply_readers.h"

#include "core/shared_future.h"
#include "models/qv_message.h"
#include "models/qv_room.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class MessagesApi : public QObject
{
public:
    using MapList = qv::api::MapList;
    explicit MessagesApi(ApiChannel& channel) : _channel(channel) {}

    QCoro::Task<std::vector<QvMessage>> messages(QvRoom room, std::optional<qint64> contextMessageId = std::nullopt);
    // The open room's whole list as its refresh reads it again and again ("messages" without a context message).
    struct RoomReading {
        // The messages read (none when unchanged).
        std::vector<QvMessage> messages;
        // What this reply leaves to know the next one again (none for a small reply).
        std::shared_ptr<const ReplyMemo> memo;
        // The reply was the one `last` read: the messages shown stay as they are.
        bool unchanged = false;
    };
    // `last` is what the previous reading of the same room left (none at first). A reply identical to the last one
    // is not read again, and nothing of the shown list is copied for it: the room's refresh comes every few seconds
    // and nearly every one brings the same ten thousand messages.
    QCoro::Task<RoomReading> roomRefresh(QvRoom room, std::shared_ptr<const ReplyMemo> last);
    // Puts a changed reading in place of `shown`: a message read again as it was keeps the record already shown, so
    // that the store and the lists showing it hold one record each.
    static void takeReading(std::vector<QvMessage>& shown, std::vector<QvMessage> read);
    // Uploads a message's images, then its attachments, one at a time, then sends the message.
    QCoro::Task<void> sendMessageWithMedia(QvRoom room, QString body, QStringList attachmentFiles,
                                           QStringList imageFiles, std::optional<qint64> replyToMessageId,
                                           SendMediaOptions options = {});
    QCoro::Task<void> updateMessage(qint64 messageId, QString body);
    QCoro::Task<void> deleteMessage(qint64 messageId);
    QCoro::Task<void> togglePin(qint64 messageId, bool pinned);
    QCoro::Task<MapList> pinnedMessages(QvRoom room);
    QCoro::Task<void> toggleSavedMessage(qint64 messageId, bool saved);
    QCoro::Task<MapList> savedMessages();
    QCoro::Task<void> toggleReaction(qint64 messageId, QString emoji);
    QCoro::Task<MapList> messageReactions(qint64 messageId);
    QCoro::Task<void> votePoll(qint64 pollId, qint64 optionId);
    QCoro::Task<void> createPoll(QvRoom room, QString question, QStringList options);
    QCoro::Task<qv::Json> messageTools();
    QCoro::Task<MapList> searchGifs(QString query);
    QCoro::Task<void> sendGiphyGif(QvRoom room, QString gifId);
    // One request per address at a time; a success is remembered, a failure is not. The previews of the
    // last linkPreviewLimit addresses asked are kept, the one asked longest ago going first.
    static constexpr std::size_t linkPreviewLimit = 200;
    QCoro::Task<qv::Json> linkPreview(QString url);
    QCoro::Task<qv::Json> voiceNoteTranscription(qint64 messageId, QString filePath);
    QCoro::Task<void> sendVoiceMessage(QString body);
    QCoro::Task<qv::Json> translateMessage(qint64 messageId, QString targetLanguage, QString expectedProvider);
    QCoro::Task<QString> revealMessageImage(qint64 messageId, qint64 imageId);
    QCoro::Task<qv::Json> uploadSticker(QString filePath, QString name, qint64 packId);

private:
    struct LinkPreviewEntry {
        qv::SharedFuture<qv::Json> preview;
        quint64 lastAsked = 0;
    };
    QCoro::Task<qv::Json> fetchLinkPreview(QString url);
    struct ListReading;
    // One "messages" action; the records come from the reply's document when it was read on the worker.
    QCoro::Task<ListReading> readList(QvRoom room, std::optional<qint64> contextMessageId,
                                      std::shared_ptr<const ReplyMemo> last, std::shared_ptr<ReplyReading> reading);

    ApiChannel& _channel;
    std::map<QString, std::shared_ptr<LinkPreviewEntry>> _linkPreviews;
    quint64 _linkPreviewAsks = 0;
};
