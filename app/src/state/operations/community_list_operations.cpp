/*
 * Runs community actions on the server and brings the session's matching list up to date. There
 * are two paths: some actions are followed by a second request that reloads the list, while for
 * events, teams and stories the reply to the action is itself the new content. Either way a guard
 * is taken before awaiting, and the store is written only if the guard is still current. Each
 * successful update ends with sessionChanged(), so that the new content is announced.
 */
#include "state/operations/community_list_operations.h"

#include "services/api/server_client.h"
#include "state/operations/operation_support.h"

namespace qv {

// Awaits an action, then fetches the chosen list and swaps it in whole. If the action fails, the
// exception leaves here and no reload is sent. A friend action therefore costs two requests,
// against one for joining an event.
QCoro::Task<void> CommunityListOperations::thenReload(QCoro::Task<void> call, List list)
{
    const StaleGuard current = _app.currentGuard();
    co_await reportedVoid(_app, std::move(call));
    // Checked once here, to avoid a reload for a session that is gone, and again after the reload,
    // because the session can also change during that second wait.
    if (!current.stillCurrent())
        co_return;
    // The first action has taken effect; a failed reload keeps the list as it was and is the error reported.
    ServerClient& server = _app.server();
    // Held locally until the last check has passed, so the stored list is never seen half updated.
    std::vector<Json> reloaded;
    switch (list) {
    case List::directory:
        reloaded = co_await reported(_app, server.community.directory());
        break;
    case List::gallery:
        reloaded = co_await reported(_app, server.community.gallery());
        break;
    case List::advertisements:
        reloaded = co_await reported(_app, server.community.advertisements());
        break;
    case List::serverPosts:
        reloaded = co_await reported(_app, server.servers.serverPosts());
        break;
    }
    if (!current.stillCurrent())
        co_return;
    // The session is looked up after the check, not before the awaits, so that no reference to its
    // store is held while the coroutine is suspended.
    CommunityFeedStore& feed = _app.session()->community();
    // This choice must agree with the switch above. The last branch takes any other value as
    // serverPosts, so a new list kind needs an entry in both places; otherwise an empty result
    // would replace the server posts.
    std::vector<Json>& target = list == List::directory        ? feed.directory
                                : list == List::gallery        ? feed.gallery
                                : list == List::advertisements ? feed.advertisements
                                                               : feed.serverPosts;
    target = std::move(reloaded);
    _app.sessionChanged();
}

QCoro::Task<void> CommunityListOperations::friendAction(QString actionName, qint64 userId)
{
    // Awaiting the task here, instead of returning it, keeps the by-value parameters alive in this
    // coroutine's frame until the action and the reload are over. The other actions below rely on
    // the same thing.
    co_await thenReload(_app.server().account.friendAction(actionName, userId), List::directory);
}

QCoro::Task<void> CommunityListOperations::sendFriendRequestByUsername(QString username)
{
    co_await thenReload(_app.server().account.sendFriendRequestByUsername(username), List::directory);
}

QCoro::Task<void> CommunityListOperations::setUserBan(qint64 userId, qint64 hours, QString mode, QString reason)
{
    // Bans are reloaded through the directory, as are friend actions, because the member list is
    // what gets replaced.
    co_await thenReload(_app.server().servers.setUserBan(userId, hours, mode, reason), List::directory);
}

QCoro::Task<void> CommunityListOperations::clearUserBan(qint64 userId)
{
    co_await thenReload(_app.server().servers.clearUserBan(userId), List::directory);
}

QCoro::Task<void> CommunityListOperations::uploadGalleryImage(QString filePath, QString caption,
                                                              QvContentAudience audience)
{
    co_await thenReload(_app.server().community.uploadGalleryImage(filePath, caption, audience), List::gallery);
}

// The audience is optional and is passed on as it is, so an absent value reaches the server unit
// as absent.
QCoro::Task<void> CommunityListOperations::updateGalleryImage(qint64 imageId, QString caption,
                                                              std::optional<QvContentAudience> audience)
{
    co_await thenReload(_app.server().community.updateGalleryImage(imageId, caption, audience), List::gallery);
}

QCoro::Task<void> CommunityListOperations::deleteGalleryImage(qint64 imageId)
{
    co_await thenReload(_app.server().community.deleteGalleryImage(imageId), List::gallery);
}

QCoro::Task<void> CommunityListOperations::createAdvertisement(Json advertisement)
{
    co_await thenReload(_app.server().community.createAdvertisement(std::move(advertisement)), List::advertisements);
}

QCoro::Task<void> CommunityListOperations::updateAdvertisement(qint64 advertisementId, Json advertisement)
{
    co_await thenReload(_app.server().community.updateAdvertisement(advertisementId, std::move(advertisement)),
                        List::advertisements);
}

QCoro::Task<void> CommunityListOperations::deleteAdvertisement(qint64 advertisementId)
{
    co_await thenReload(_app.server().community.deleteAdvertisement(advertisementId), List::advertisements);
}

// Serves posts with and without an id through one call; in both cases the whole list of posts is
// then reloaded.
QCoro::Task<void> CommunityListOperations::saveServerPost(Json postFields, std::optional<qint64> postId)
{
    co_await thenReload(_app.server().servers.saveServerPost(std::move(postFields), postId), List::serverPosts);
}

QCoro::Task<void> CommunityListOperations::deleteServerPost(qint64 postId)
{
    co_await thenReload(_app.server().servers.deleteServerPost(postId), List::serverPosts);
}

// The reload half of thenReload() on its own, for when no action comes first. A failure leaves the
// current directory in place.
QCoro::Task<void> CommunityListOperations::loadDirectory()
{
    const StaleGuard current = _app.currentGuard();
    std::vector<Json> list = co_await reported(_app, _app.server().community.directory());
    if (!current.stillCurrent())
        co_return;
    _app.session()->community().directory = std::move(list);
    _app.sessionChanged();
}

// Expects a call whose reply is the complete list of events, since it replaces the stored one
// without merging. A call that returned only the changed event would wipe out the others.
QCoro::Task<void> CommunityListOperations::replaceEvents(QCoro::Task<std::vector<Json>> call)
{
    const StaleGuard current = _app.currentGuard();
    std::vector<Json> list = co_await reported(_app, std::move(call));
    if (!current.stillCurrent())
        co_return;
    _app.session()->community().communityEvents = std::move(list);
    _app.sessionChanged();
}

QCoro::Task<void> CommunityListOperations::joinCommunityEvent(qint64 eventId, qint64 reminderMinutes)
{
    co_await replaceEvents(_app.server().community.joinCommunityEvent(eventId, reminderMinutes));
}

QCoro::Task<void> CommunityListOperations::leaveCommunityEvent(qint64 eventId)
{
    co_await replaceEvents(_app.server().community.leaveCommunityEvent(eventId));
}

QCoro::Task<void> CommunityListOperations::deleteCommunityEvent(qint64 eventId)
{
    co_await replaceEvents(_app.server().community.deleteCommunityEvent(eventId));
}

QCoro::Task<void> CommunityListOperations::saveCommunityEvent(Json event, std::optional<qint64> eventId)
{
    co_await replaceEvents(_app.server().community.saveCommunityEvent(std::move(event), eventId));
}

// Same path as for events, but the teams are kept as a single JSON value and not as a vector of
// items.
QCoro::Task<void> CommunityListOperations::replaceTeams(QCoro::Task<Json> call)
{
    const StaleGuard current = _app.currentGuard();
    Json teams = co_await reported(_app, std::move(call));
    if (!current.stillCurrent())
        co_return;
    // Reached only if the call succeeded and the guard still holds; otherwise the previous teams
    // stay.
    _app.session()->community().communityTeams = std::move(teams);
    _app.sessionChanged();
}

QCoro::Task<void> CommunityListOperations::saveCommunityTeam(Json team)
{
    co_await replaceTeams(_app.server().community.saveCommunityTeam(std::move(team)));
}

QCoro::Task<void> CommunityListOperations::joinCommunityTeam(QStringList answers)
{
    co_await replaceTeams(_app.server().community.joinCommunityTeam(answers));
}

QCoro::Task<void> CommunityListOperations::leaveCommunityTeam()
{
    co_await replaceTeams(_app.server().community.leaveCommunityTeam());
}

QCoro::Task<void> CommunityListOperations::deleteCommunityTeam(QString teamId)
{
    co_await replaceTeams(_app.server().community.deleteCommunityTeam(teamId));
}

// Unlike events and teams, the call is awaited directly and not through reported(), so a failure
// goes straight to the caller, who has to handle it. The stored stories then stay unchanged.
QCoro::Task<void> CommunityListOperations::replaceStories(QCoro::Task<std::vector<Json>> call)
{
    const StaleGuard current = _app.currentGuard();
    std::vector<Json> list = co_await std::move(call);
    if (!current.stillCurrent())
        co_return;
    _app.session()->community().stories = std::move(list);
    _app.sessionChanged();
}

QCoro::Task<void> CommunityListOperations::createStory(QList<qint64> audienceServerIds, QString body,
                                                       std::optional<QString> mediaPath, QString visibility)
{
    co_await replaceStories(_app.server().community.createStory(audienceServerIds, body, mediaPath, visibility));
}

QCoro::Task<void> CommunityListOperations::deleteStory(qint64 storyId)
{
    co_await replaceStories(_app.server().community.deleteStory(storyId));
}

QCoro::Task<void> CommunityListOperations::toggleStoryReaction(qint64 storyId, QString emoji)
{
    co_await replaceStories(_app.server().community.toggleStoryReaction(storyId, emoji));
}

// Recording a view also replaces the whole list of stories and signals a session change, so views
// that react to that signal are refreshed while a story is open.
QCoro::Task<void> CommunityListOperations::recordStoryView(qint64 storyId)
{
    co_await replaceStories(_app.server().community.recordStoryView(storyId));
}

} // namespace qv
