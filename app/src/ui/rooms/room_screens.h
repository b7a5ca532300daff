#pragma once
// Hands the room views their view-models: each view asks for its own when it is made (parented to the
// view, gone with it) over the backend start-up gives once. The snack bar is shared by all of them, so a
// notice shown as a dialog closes stays on screen.
#include "core/clock.h"
#include "ui/rooms/rooms_backend.h"
#include "ui/rooms/timed_notice.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace qv::rooms {

class RoomScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* notice READ notice NOTIFY configured)
    Q_PROPERTY(bool available READ available NOTIFY configured)
public:
    static RoomScreens& instance();
    static RoomScreens* create(QQmlEngine*, QJSEngine*);

    // The backend is owned by the caller (start-up, a test, the preview) and outlives the views.
    void configure(RoomsBackend* backend, Clock& clock);
    bool available() const { return bool(_backend); }
    QObject* notice() const { return _notice.get(); }

    Q_INVOKABLE QObject* roomList(QObject* view);
    Q_INVOKABLE QObject* directMessages(QObject* view);
    Q_INVOKABLE QObject* addFriendDialog(QObject* view);
    Q_INVOKABLE QObject* startDirectMessageDialog(QObject* view);
    Q_INVOKABLE QObject* groupDialog(QObject* view);
    Q_INVOKABLE QObject* publicRoomDialog(QObject* view, bool official);
    Q_INVOKABLE QObject* directoryDialog(QObject* view);
    Q_INVOKABLE QObject* banDialog(QObject* view, const QVariantMap& member, bool permanent);

signals:
    void configured();

private:
    RoomScreens() = default;
    QPointer<RoomsBackend> _backend;
    std::unique_ptr<TimedNotice> _notice;
};

} // namespace qv::rooms
