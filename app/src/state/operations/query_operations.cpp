/*
 * Forwards questions and uploads to the server client and returns the answers without storing
 * them. Most calls run through reported, which hands a server error to the controller and throws
 * it again. Mention suggestions bypass that step, and a failed advertisement view is dropped.
 * Queries about the open room return an empty list, without a request, when there is none.
 */
#include "state/operations/query_operations.h"

#include "services/api/server_client.h"
#include "state/operations/operation_support.h"

namespace qv {

QCoro::Task<std::vector<Json>> QueryOperations::loadMentionSuggestions(QString query)
{
    if (!_app.session() || !_app.currentRoom() || query.isEmpty())
        co_return std::vector<Json>();
    // A copy held in the coroutine's frame, so opening another room while waiting does not disturb
    // the running request.
    const QvRoom room = *_app.currentRoom();
    co_return co_await _app.server().rooms.mentionSuggestions(room, query);
}

QCoro::Task<std::vector<Json>> QueryOperations::pinnedMessages()
{
    // The caller cannot tell this empty list from that of a room without pins.
    if (!_app.session() || !_app.currentRoom())
        co_return std::vector<Json>();
    const QvRoom room = *_app.currentRoom();
    co_return co_await reported(_app, _app.server().messages.pinnedMessages(room));
}

QCoro::Task<std::vector<Json>> QueryOperations::savedMessages()
{
    co_return co_await reported(_app, _app.server().messages.savedMessages());
}

QCoro::Task<std::vector<Json>> QueryOperations::messageReactions(qint64 messageId)
{
    // The message id alone names the target, so no open room is required.
    co_return co_await reported(_app, _app.server().messages.messageReactions(messageId));
}

QCoro::Task<std::vector<Json>> QueryOperations::searchGifs(QString query)
{
    co_return co_await reported(_app, _app.server().messages.searchGifs(query));
}

QCoro::Task<Json> QueryOperations::globalSearch(QString query)
{
    co_return co_await reported(_app, _app.server().account.globalSearch(query));
}

QCoro::Task<void> QueryOperations::recordAdvertisementView(qint64 advertisementId)
{
    // Only QvApiException is swallowed; any other exception still reaches the caller.
    try {
        co_await _app.server().community.recordAdvertisementView(advertisementId);
    } catch (const QvApiException&) {
    }
}

QCoro::Task<QString> QueryOperations::uploadServerMedia(QString filePath, bool banner)
{
    co_return co_await reported(_app, _app.server().servers.uploadServerMedia(filePath, banner));
}

QCoro::Task<QString> QueryOperations::uploadServerPostMedia(QString filePath, bool banner, qint64 serverId)
{
    co_return co_await reported(_app, _app.server().servers.uploadServerPostMedia(filePath, banner, serverId));
}

QCoro::Task<QString> QueryOperations::uploadAdvertisementMedia(QString filePath, bool banner)
{
    co_return co_await reported(_app, _app.server().community.uploadAdvertisementMedia(filePath, banner));
}

QCoro::Task<QString> QueryOperations::uploadCommunityEventMedia(QString filePath, bool banner)
{
    co_return co_await reported(_app, _app.server().community.uploadCommunityEventMedia(filePath, banner));
}

QCoro::Task<QString> QueryOperations::uploadCommunityTeamIcon(QString filePath)
{
    co_return co_await reported(_app, _app.server().community.uploadCommunityTeamIcon(filePath));
}

} // namespace qv
