/*
 * Builds the view-models that QML views ask for, through one instance shared by C++ and the QML
 * engine. configure() has to run first: until then each factory method returns null. Each model
 * gets the same backend and notice, and the asking view as its parent.
 */
#include "ui/rooms/room_screens.h"

#include "ui/rooms/direct_messages_model.h"
#include "ui/rooms/friend_dialog_models.h"
#include "ui/rooms/member_directory_models.h"
#include "ui/rooms/web_room_list_model.h"

#include <QQmlEngine>

namespace qv::rooms {

RoomScreens& RoomScreens::instance()
{
    // Never deleted, so no destructor runs during static destruction, when the application object
    // may already be gone.
    static RoomScreens* screens = new RoomScreens;
    return *screens;
}

RoomScreens* RoomScreens::create(QQmlEngine*, QJSEngine*)
{
    // Without this the engine would own the singleton and delete it on its own shutdown, leaving
    // instance() with a dangling pointer.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void RoomScreens::configure(RoomsBackend* backend, Clock& clock)
{
    _backend = backend;
    // Destroys any earlier notice, whose address the models already made were given, so configure
    // before views ask for models.
    _notice = std::make_unique<TimedNotice>(clock);
    // Makes bindings on `available` and `notice` that were read before start-up read again.
    emit configured();
}

namespace {

// The view owns its model; QML must not collect it while the view lives.
template<class Model>
QObject* madeFor(QObject* view, RoomsBackend* backend, TimedNotice* notice)
{
    // _backend is a QPointer, so it is null again once the backend is destroyed.
    if (!backend || !notice)
        return nullptr;
    auto* model = new Model(backend, notice, view);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

} // namespace

QObject* RoomScreens::roomList(QObject* view)
{
    return madeFor<WebRoomListModel>(view, _backend, _notice.get());
}

QObject* RoomScreens::directMessages(QObject* view)
{
    return madeFor<DirectMessagesModel>(view, _backend, _notice.get());
}

QObject* RoomScreens::addFriendDialog(QObject* view)
{
    return madeFor<AddFriendDialogModel>(view, _backend, _notice.get());
}

QObject* RoomScreens::startDirectMessageDialog(QObject* view)
{
    return madeFor<StartDirectMessageModel>(view, _backend, _notice.get());
}

QObject* RoomScreens::groupDialog(QObject* view)
{
    return madeFor<GroupDialogModel>(view, _backend, _notice.get());
}

QObject* RoomScreens::publicRoomDialog(QObject* view, bool official)
{
    if (!_backend || !_notice)
        return nullptr;
    // Built here because madeFor has no place for the extra `official` argument.
    auto* model = new PublicRoomDialogModel(_backend, _notice.get(), official, view);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

QObject* RoomScreens::directoryDialog(QObject* view)
{
    return madeFor<DirectoryDialogModel>(view, _backend, _notice.get());
}

QObject* RoomScreens::banDialog(QObject* view, const QVariantMap& member, bool permanent)
{
    if (!_backend || !_notice)
        return nullptr;
    auto* model = new MemberBanDialogModel(_backend, _notice.get(), member, permanent, view);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

} // namespace qv::rooms
