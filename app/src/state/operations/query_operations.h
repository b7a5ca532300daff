#pragma once
// Queries and uploads: the answer as the server gives it; nothing of the state changes.
#include "core/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

class AppController;

namespace qv {

class QueryOperations
{
public:
    explicit QueryOperations(AppController& app) : _app(app) {}

    // Nothing asked without an open room or with an empty query; errors are the caller's alone.
    QCoro::Task<std::vector<Json>> loadMentionSuggestions(QString query);
    // Nothing asked without an open room.
    QCoro::Task<std::vector<Json>> pinnedMessages();
    QCoro::Task<std::vector<Json>> savedMessages();
    QCoro::Task<std::vector<Json>> messageReactions(qint64 messageId);
    QCoro::Task<std::vector<Json>> searchGifs(QString query);
    QCoro::Task<Json> globalSearch(QString query);
    // A view that could not be counted is not the member's concern: a server error is swallowed.
    QCoro::Task<void> recordAdvertisementView(qint64 advertisementId);
    QCoro::Task<QString> uploadServerMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadServerPostMedia(QString filePath, bool banner, qint64 serverId);
    QCoro::Task<QString> uploadAdvertisementMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityEventMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityTeamIcon(QString filePath);

private:
    AppController& _app;
};

} // namespace qv
