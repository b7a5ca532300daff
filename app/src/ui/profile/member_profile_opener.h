#pragma once
// The one way to open a member's profile, and the friend share dialog: each on the navigator of the caller's
// window. QML reaches them through the `MemberProfile` and `FriendShare` singletons.
#include "ui/foundation/qv_navigator.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppController;
class QQmlComponent;

namespace qv::profile {

// Opens the profile of `userId` (nothing for 0 or less); `serverId` shows it in that server's context (its
// roles; the request names the server only above 0). `avatar` draws the member's picture; none: the initials.
// Returns the dialog's route, or none.
QvRoute* showMemberProfile(QObject* context, AppController* controller, qint64 userId,
                           std::optional<qint64> serverId = std::nullopt, QQmlComponent* avatar = nullptr);
// Opens the share dialog of the account name `username`; returns its route, or none.
QvRoute* showFriendShareDialog(QObject* context, const QString& username);

class MemberProfileOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MemberProfile)
    QML_SINGLETON

public:
    using QObject::QObject;
    // A server id of 0 or less opens the profile outside any server.
    Q_INVOKABLE QvRoute* show(QObject* context, QObject* controller, qint64 userId, qint64 serverId = 0,
                              QQmlComponent* avatar = nullptr);
};

class FriendShareOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FriendShare)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QvRoute* show(QObject* context, const QString& username);
};

} // namespace qv::profile
