// The operations the screens call on the shared data, each reached here and done by the unit of the area it
// acts on (state/operations): one server action through the feature units, then the state brought up to date
// in one of a few fixed ways (the server list applied, a full refresh, the open room's messages refreshed, one
// list reloaded or replaced, the member updated) and the views told.
#include "state/app_controller.h"

#include "state/operations/community_statistics.h"
#include "state/operations/operation_units.h"

using qv::Json;

// --- servers and voice channels

QCoro::Task<void> AppController::createServer(QString name, QString description, std::optional<QString> iconPath,
                                              std::optional<QString> bannerPath, QString templateId)
{
    // Not a coroutine: it hands back the unit's own task, so awaiting it here is awaiting the
    // unit's work, and whatever that task throws reaches the caller directly. The parameters
    // arrive by value and are moved on, since nothing here reads them afterwards. The header only
    // forward-declares `OperationUnits`, so this access needs the full type from
    // operation_units.h. The other forwards below follow the same pattern.
    return _operations->servers.createServer(std::move(name), std::move(description), std::move(iconPath),
                                             std::move(bannerPath), std::move(templateId));
}

// An absent icon or banner path travels on as none, which stays distinct from an empty path. Both
// paths have the same type, so swapping them still compiles: the icon comes first, the banner
// second, as in `createServer`.
QCoro::Task<void> AppController::updateServer(qint64 serverId, QString name, QString description,
                                              std::optional<QString> iconPath, std::optional<QString> bannerPath)
{
    return _operations->servers.updateServer(serverId, std::move(name), std::move(description), std::move(iconPath),
                                             std::move(bannerPath));
}

QCoro::Task<void> AppController::deleteServer(qint64 serverId)
{
    return _operations->servers.deleteServer(serverId);
}

// The reply is the member's server list after the leave, so the workspace is brought up to date
// from it and not by removing one entry here.
QCoro::Task<void> AppController::leaveServer(qint64 serverId)
{
    return _operations->servers.leaveServer(serverId);
}

QCoro::Task<void> AppController::createServerCategory(qint64 serverId, QString name)
{
    return _operations->servers.createServerCategory(serverId, std::move(name));
}

// Server id first, category id second. Both are plain qint64, so the compiler does not notice a
// swap: (7, 3, name) renames category 3 of server 7.
QCoro::Task<void> AppController::updateServerCategory(qint64 serverId, qint64 categoryId, QString name)
{
    return _operations->servers.updateServerCategory(serverId, categoryId, std::move(name));
}

QCoro::Task<void> AppController::deleteServerCategory(qint64 serverId, qint64 categoryId)
{
    return _operations->servers.deleteServerCategory(serverId, categoryId);
}

// `channelType` and `name` come before the category here, while `updateServerChannel` puts them
// near the end. Several of these are neighbouring strings, so check each position when adding a
// parameter: a misplaced one still compiles.
QCoro::Task<void> AppController::createServerChannel(qint64 serverId, QString channelType, QString name,
                                                     std::optional<qint64> categoryId, QString icon,
                                                     QString accessMode, QList<qint64> memberIds,
                                                     std::optional<QString> channelKind, bool isNsfw,
                                                     std::optional<qint64> slowmodeSeconds)
{
    // The ids, the flag and the optional slow mode are cheap to copy and go as they are; only the
    // strings and the member list are moved. A caller that leaves out `slowmodeSeconds` passes
    // none, which is not the same as 0.
    return _operations->servers.createServerChannel(serverId, std::move(channelType), std::move(name), categoryId,
                                                    std::move(icon), std::move(accessMode), std::move(memberIds),
                                                    std::move(channelKind), isNsfw, slowmodeSeconds);
}

// The parameter order is its own and differs from `createServerChannel`: access mode and category
// come before the channel id, and the name follows the members. The defaults of `channelKind` and
// `options` are in the header's declaration; C++ does not allow them to be repeated here.
QCoro::Task<void> AppController::updateServerChannel(qint64 serverId, QString accessMode,
                                                     std::optional<qint64> categoryId, qint64 channelId, QString icon,
                                                     QList<qint64> memberIds, QString name, QString channelType,
                                                     std::optional<QString> channelKind, ServerChannelOptions options)
{
    return _operations->servers.updateServerChannel(serverId, std::move(accessMode), categoryId, channelId,
                                                    std::move(icon), std::move(memberIds), std::move(name),
                                                    std::move(channelType), std::move(channelKind), options);
}

// The whole order goes as one list of ids, together with the type of the channels it orders. With
// [5, 2, 9], channel 5 is first and 9 last; nothing is sorted or checked for duplicates on the
// way.
QCoro::Task<void> AppController::reorderServerChannels(qint64 serverId, QList<qint64> channelIds, QString channelType)
{
    return _operations->servers.reorderServerChannels(serverId, std::move(channelIds), std::move(channelType));
}

// The server id comes before the member's id, both qint64. The role is text here, while
// `deleteServerRole` names a role by its number, so the two arguments are not interchangeable.
QCoro::Task<void> AppController::updateServerMemberRole(qint64 serverId, qint64 userId, QString role)
{
    return _operations->servers.updateServerMemberRole(serverId, userId, std::move(role));
}

QCoro::Task<void> AppController::deleteServerRole(qint64 serverId, qint64 roleId)
{
    return _operations->servers.deleteServerRole(serverId, roleId);
}

// The type goes along with the id because text and voice channels share this one entry. The unit
// also needs it to tell whether the deleted channel can be the voice channel the member is in.
QCoro::Task<void> AppController::deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId)
{
    return _operations->servers.deleteServerChannel(serverId, std::move(channelType), channelId);
}

// Creating, changing and deleting a voice channel belongs to the servers unit, not to the calls
// unit, which only joins one. A change to how channels are stored therefore goes there.
QCoro::Task<void> AppController::createVoiceChannel(QString name, QString accessMode, QList<qint64> memberIds,
                                                    qint64 memberLimit, bool official)
{
    return _operations->servers.createVoiceChannel(std::move(name), std::move(accessMode), std::move(memberIds),
                                                   memberLimit, official);
}

// No server id is passed, so whether the channel belongs to a server, and which actions apply, has
// to be worked out from the channel id behind this call.
QCoro::Task<void> AppController::updateVoiceChannel(qint64 channelId, QString accessMode, QList<qint64> memberIds,
                                                    qint64 memberLimit, QString name)
{
    return _operations->servers.updateVoiceChannel(channelId, std::move(accessMode), std::move(memberIds),
                                                   memberLimit, std::move(name));
}

QCoro::Task<void> AppController::deleteVoiceChannel(qint64 channelId)
{
    return _operations->servers.deleteVoiceChannel(channelId);
}

// --- rooms

QCoro::Task<void> AppController::toggleRoomNotifications()
{
    // No room is passed, so the target comes from the controller's state and not from the caller.
    // A screen that means a particular room must have it open when it calls this.
    return _operations->rooms.toggleRoomNotifications();
}

QCoro::Task<void> AppController::reorderChannels(QList<qint64> channelIds, QString channelType)
{
    return _operations->rooms.reorderChannels(std::move(channelIds), std::move(channelType));
}

QCoro::Task<void> AppController::startPrivateConversation(qint64 recipientId)
{
    return _operations->rooms.startPrivateConversation(recipientId);
}

QCoro::Task<void> AppController::createGroup(QString name, QList<qint64> memberIds)
{
    return _operations->rooms.createGroup(std::move(name), std::move(memberIds));
}

// `canCreatePublicRoom()` is not consulted on this path; it is a separate question that a screen
// can ask beforehand.
QCoro::Task<void> AppController::createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds,
                                                  bool official)
{
    return _operations->rooms.createPublicRoom(std::move(name), std::move(accessMode), std::move(memberIds), official);
}

// The two flags sit side by side and a swap compiles: (room, true, false) asks to close the room,
// (room, false, true) to leave it. The room is a copy, so a refresh that replaces the room lists
// does not change it under the running operation.
QCoro::Task<void> AppController::removeRoom(QvRoom room, bool close, bool leave)
{
    return _operations->rooms.removeRoom(std::move(room), close, leave);
}

QCoro::Task<void> AppController::updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name)
{
    return _operations->rooms.updateRoom(std::move(room), std::move(accessMode), std::move(memberIds),
                                         std::move(name));
}

// --- messages of the open room

QCoro::Task<void> AppController::updateMessage(qint64 messageId, QString body)
{
    // Only the message id is given; the room is the open one. A caller that waits before calling
    // should check that the member has not changed rooms in between.
    return _operations->messages.updateMessage(messageId, std::move(body));
}

QCoro::Task<void> AppController::deleteMessage(qint64 messageId)
{
    return _operations->messages.deleteMessage(messageId);
}

QCoro::Task<void> AppController::reactToMessage(qint64 messageId, QString emoji)
{
    return _operations->messages.reactToMessage(messageId, std::move(emoji));
}

// `pinned` is passed on as given and not inverted here, so its meaning is settled in the messages
// unit alone.
QCoro::Task<void> AppController::togglePin(qint64 messageId, bool pinned)
{
    return _operations->messages.togglePin(messageId, pinned);
}

// Takes the whole message where its neighbours take an id, as a copy of its own, so the refresh of
// the message list cannot invalidate it.
QCoro::Task<void> AppController::toggleSavedMessage(QvMessage message)
{
    return _operations->messages.toggleSavedMessage(std::move(message));
}

// Poll first, option second, both qint64: (12, 3) votes for option 3 of poll 12.
QCoro::Task<void> AppController::votePoll(qint64 pollId, qint64 optionId)
{
    return _operations->messages.votePoll(pollId, optionId);
}

QCoro::Task<bool> AppController::createPoll(QString question, QStringList options)
{
    return _operations->messages.createPoll(std::move(question), std::move(options));
}

// The answer must reach the caller unchanged: on false the files were not sent and are still the
// caller's to keep. `replyTo` may be none, for a message that answers nothing.
QCoro::Task<bool> AppController::sendMessageWithMedia(QStringList files, std::optional<qint64> replyTo)
{
    return _operations->messages.sendMessageWithMedia(std::move(files), replyTo);
}

QCoro::Task<bool> AppController::sendGiphyGif(QString gifId)
{
    return _operations->messages.sendGiphyGif(std::move(gifId));
}

QCoro::Task<void> AppController::setTyping(bool typing)
{
    return _operations->messages.setTyping(typing);
}

// The draft belongs to the room given here, not to the open one, so a draft can still be saved for
// a room the member has just left. `draftFor` reads by the same key.
QCoro::Task<void> AppController::saveDraft(QvRoom room, QString text, std::optional<ComposerReply> reply)
{
    return _operations->messages.saveDraft(std::move(room), std::move(text), std::move(reply));
}

// Answers at once without a task, so a view can fill its input field while it switches rooms. The
// room is only read, hence the reference instead of a copy.
QString AppController::draftFor(const QvRoom& room)
{
    return _operations->messages.draftFor(room);
}

// --- community lists and stories

QCoro::Task<void> AppController::friendAction(QString actionName, qint64 userId)
{
    return _operations->lists.friendAction(std::move(actionName), userId);
}

QCoro::Task<void> AppController::sendFriendRequestByUsername(QString username)
{
    return _operations->lists.sendFriendRequestByUsername(std::move(username));
}

// The member comes first and the length in hours second, both qint64, so a swap compiles: (42, 24,
// mode, reason) is a ban of 24 hours for member 42.
QCoro::Task<void> AppController::setUserBan(qint64 userId, qint64 hours, QString mode, QString reason)
{
    return _operations->lists.setUserBan(userId, hours, std::move(mode), std::move(reason));
}

QCoro::Task<void> AppController::clearUserBan(qint64 userId)
{
    return _operations->lists.clearUserBan(userId);
}

QCoro::Task<void> AppController::uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience)
{
    return _operations->lists.uploadGalleryImage(std::move(filePath), std::move(caption), std::move(audience));
}

// The audience is optional here but required in `uploadGalleryImage`: a new image must have one,
// while a change may come without.
QCoro::Task<void> AppController::updateGalleryImage(qint64 imageId, QString caption, std::optional<QvContentAudience> audience)
{
    return _operations->lists.updateGalleryImage(imageId, std::move(caption), std::move(audience));
}

QCoro::Task<void> AppController::deleteGalleryImage(qint64 imageId)
{
    return _operations->lists.deleteGalleryImage(imageId);
}

QCoro::Task<void> AppController::createAdvertisement(Json advertisement)
{
    return _operations->lists.createAdvertisement(std::move(advertisement));
}

QCoro::Task<void> AppController::updateAdvertisement(qint64 advertisementId, Json advertisement)
{
    return _operations->lists.updateAdvertisement(advertisementId, std::move(advertisement));
}

QCoro::Task<void> AppController::deleteAdvertisement(qint64 advertisementId)
{
    return _operations->lists.deleteAdvertisement(advertisementId);
}

// One entry serves a save with an id and one without, and the unit tells them apart by `postId`.
// Use none for a post that has no id yet, not 0, which would count as a given id.
QCoro::Task<void> AppController::saveServerPost(Json postFields, std::optional<qint64> postId)
{
    return _operations->lists.saveServerPost(std::move(postFields), postId);
}

QCoro::Task<void> AppController::deleteServerPost(qint64 postId)
{
    return _operations->lists.deleteServerPost(postId);
}

QCoro::Task<void> AppController::loadDirectory()
{
    return _operations->lists.loadDirectory();
}

// Event id first, then the reminder in minutes: (8, 30) joins event 8 with a reminder value of 30.
QCoro::Task<void> AppController::joinCommunityEvent(qint64 eventId, qint64 reminderMinutes)
{
    return _operations->lists.joinCommunityEvent(eventId, reminderMinutes);
}

QCoro::Task<void> AppController::leaveCommunityEvent(qint64 eventId)
{
    return _operations->lists.leaveCommunityEvent(eventId);
}

QCoro::Task<void> AppController::deleteCommunityEvent(qint64 eventId)
{
    return _operations->lists.deleteCommunityEvent(eventId);
}

QCoro::Task<void> AppController::saveCommunityEvent(Json event, std::optional<qint64> eventId)
{
    return _operations->lists.saveCommunityEvent(std::move(event), eventId);
}

QCoro::Task<void> AppController::saveCommunityTeam(Json team)
{
    return _operations->lists.saveCommunityTeam(std::move(team));
}

QCoro::Task<void> AppController::joinCommunityTeam(QStringList answers)
{
    return _operations->lists.joinCommunityTeam(std::move(answers));
}

// Takes no team id, unlike `deleteCommunityTeam`, whose id is text and not a number as elsewhere
// in this group.
QCoro::Task<void> AppController::leaveCommunityTeam()
{
    return _operations->lists.leaveCommunityTeam();
}

QCoro::Task<void> AppController::deleteCommunityTeam(QString teamId)
{
    return _operations->lists.deleteCommunityTeam(std::move(teamId));
}

// The media path is optional, so a story can be text alone. A failure is thrown to the caller and
// does not become the controller's `error`, so the screen that calls this has to show it.
QCoro::Task<void> AppController::createStory(QList<qint64> audienceServerIds, QString body, std::optional<QString> mediaPath,
                                             QString visibility)
{
    return _operations->lists.createStory(std::move(audienceServerIds), std::move(body), std::move(mediaPath),
                                             std::move(visibility));
}

QCoro::Task<void> AppController::deleteStory(qint64 storyId)
{
    return _operations->lists.deleteStory(storyId);
}

QCoro::Task<void> AppController::toggleStoryReaction(qint64 storyId, QString emoji)
{
    return _operations->lists.toggleStoryReaction(storyId, std::move(emoji));
}

QCoro::Task<void> AppController::recordStoryView(qint64 storyId)
{
    return _operations->lists.recordStoryView(storyId);
}

// --- the signed-in member

QCoro::Task<void> AppController::changePresence(QString status)
{
    // The unit is a friend of this class, which lets it reach private state such as the game
    // activity restore. Renaming those private members means changing the unit too.
    return _operations->profile.changePresence(std::move(status));
}

QCoro::Task<void> AppController::unlinkDiscord()
{
    return _operations->profile.unlinkDiscord();
}

QCoro::Task<void> AppController::uploadProfileMedia(QString filePath, bool avatar)
{
    return _operations->profile.uploadProfileMedia(std::move(filePath), avatar);
}

// The edited member is a copy, so typing on in the form does not alter a save under way.
// `saveProfile(user)` alone leaves both update flags false; connections and live activity have to
// be asked for explicitly.
QCoro::Task<void> AppController::saveProfile(QvUser edited, QString currentPassword, bool updateConnections,
                                             bool updateLiveActivity)
{
    return _operations->profile.saveProfile(std::move(edited), std::move(currentPassword), updateConnections,
                                            updateLiveActivity);
}

QCoro::Task<void> AppController::saveProfileTheme(std::optional<QvProfileTheme> theme)
{
    return _operations->profile.saveProfileTheme(std::move(theme));
}

// Handled by the profile unit although the header lists it with the session, because that unit
// keeps the display preferences. The size is a double, like the stored font size.
QCoro::Task<void> AppController::setMessageDisplayPreferences(QString family, double size)
{
    return _operations->profile.setMessageDisplayPreferences(std::move(family), size);
}

// --- queries and uploads

QCoro::Task<std::vector<Json>> AppController::loadMentionSuggestions(QString query)
{
    // The answer exists only in the returned task: the controller stores nothing and emits no
    // `changed()` for it, so the caller must await the task to get the suggestions. The same holds
    // for the other queries.
    return _operations->queries.loadMentionSuggestions(std::move(query));
}

QCoro::Task<std::vector<Json>> AppController::pinnedMessages()
{
    return _operations->queries.pinnedMessages();
}

QCoro::Task<std::vector<Json>> AppController::savedMessages()
{
    return _operations->queries.savedMessages();
}

QCoro::Task<std::vector<Json>> AppController::messageReactions(qint64 messageId)
{
    return _operations->queries.messageReactions(messageId);
}

QCoro::Task<std::vector<Json>> AppController::searchGifs(QString query)
{
    return _operations->queries.searchGifs(std::move(query));
}

QCoro::Task<Json> AppController::globalSearch(QString query)
{
    return _operations->queries.globalSearch(std::move(query));
}

// Grouped with the queries because the advertisements held by the controller stay as they are; the
// count of a view is the server's matter.
QCoro::Task<void> AppController::recordAdvertisementView(qint64 advertisementId)
{
    return _operations->queries.recordAdvertisementView(advertisementId);
}

QCoro::Task<QString> AppController::uploadServerMedia(QString filePath, bool banner)
{
    return _operations->queries.uploadServerMedia(std::move(filePath), banner);
}

// The only upload here that also names a server. The returned text is not remembered by the
// controller, so the caller has to put it into the post fields it later saves.
QCoro::Task<QString> AppController::uploadServerPostMedia(QString filePath, bool banner, qint64 serverId)
{
    return _operations->queries.uploadServerPostMedia(std::move(filePath), banner, serverId);
}

QCoro::Task<QString> AppController::uploadAdvertisementMedia(QString filePath, bool banner)
{
    return _operations->queries.uploadAdvertisementMedia(std::move(filePath), banner);
}

QCoro::Task<QString> AppController::uploadCommunityEventMedia(QString filePath, bool banner)
{
    return _operations->queries.uploadCommunityEventMedia(std::move(filePath), banner);
}

QCoro::Task<QString> AppController::uploadCommunityTeamIcon(QString filePath)
{
    return _operations->queries.uploadCommunityTeamIcon(std::move(filePath));
}

// --- calls and voice channels

QCoro::Task<void> AppController::startCall(QvRoom room, QString mediaType, std::optional<qint64> expectedCallId)
{
    // `expectedCallId` is none unless the caller has a particular call in mind. It is handed on
    // untouched, so none and a given id stay distinguishable for the calls unit.
    return _operations->calls.startCall(std::move(room), std::move(mediaType), expectedCallId);
}

QCoro::Task<void> AppController::acceptIncomingCall()
{
    return _operations->calls.acceptIncomingCall();
}

// Takes the channel's whole JSON entry, the element type of `voiceChannels()`, and not just its
// id.
QCoro::Task<void> AppController::joinVoiceChannel(Json channel)
{
    return _operations->calls.joinVoiceChannel(std::move(channel));
}

// --- read-only figures

std::vector<std::pair<QString, qint64>> AppController::communityStatistics() const
{
    // The `qv::` is needed: without it the name finds this member, which takes no arguments.
    // Servers and voice channels have one type and the two room lists another, so a swap within a
    // pair compiles. The rooms of `outsideRooms()` are not among the inputs.
    return qv::communityStatistics(servers(), publicRooms(), voiceChannels(), privateRooms());
}

qint64 AppController::userCreatedRoomCount() const
{
    // Signed out there is no member to compare with, so the check comes before `member()` is read
    // and the count is 0. `canCreatePublicRoom()` builds on this: a count of 2 still allows a
    // room, 3 does not.
    return _session ? qv::userCreatedRoomCount(publicRooms(), _session->member().id()) : 0;
}
