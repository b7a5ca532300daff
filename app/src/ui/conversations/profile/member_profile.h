#pragma once
// The member profile dialog and the one way to open it. The dialog loads the member's profile once, through a
// client bound to the member who opened it (the plain client when nobody is signed in), and shows the header,
// names, presence, custom status, pronouns and the "À propos" text; a server scope asks the server for the
// member's profile on that server. The profile's own screens (badges, activity, links, statistics) are not built yet.
#include "core/json.h"
#include "ui/foundation/qv_navigator.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;
class QQmlComponent;

namespace qv::conversations {

class MemberProfileModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MemberProfileState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(qint64 serverId READ serverId WRITE setServerId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantMap profile READ profile NOTIFY changed)

public:
    explicit MemberProfileModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    qint64 userId() const { return _userId; }
    void setUserId(qint64 id);
    qint64 serverId() const { return _serverId; }
    void setServerId(qint64 id);
    bool loading() const { return _loading; }
    const QString& error() const { return _error; }
    const QVariantMap& profile() const { return _profile; }

    // Loads (again) the profile of `userId`; a reply for an earlier load or another member is dropped.
    Q_INVOKABLE void load();

    // What the dialog shows of a profile record: name ("Membre" when absent), handle (the account name, else
    // the name), colour ("#7e8ee7"), presence ("offline"), custom status, pronouns, bio, and the avatar
    // and banner through `media`.
    static QVariantMap profileView(const qv::Json& profile, const std::function<QUrl(QString)>& media);

signals:
    void changed();

private:
    QCoro::Task<void> loadFrom(int sequence);

    QPointer<AppController> _controller;
    qint64 _userId = 0;
    qint64 _serverId = 0;
    bool _loading = false;
    QString _error;
    QVariantMap _profile;
    int _sequence = 0;
};

// Opens the member profile dialog in the navigator of `context` for a member id above 0 (nothing for 0 or
// less); a server id above 0 scopes the profile to that server. `avatar` draws the member's picture (the home
// window's avatar); none draws initials. Returns the dialog's route, or none.
QvRoute* showMemberProfile(QObject* context, AppController* controller, qint64 userId,
                           std::optional<qint64> serverId = std::nullopt, QQmlComponent* avatar = nullptr);

// `showMemberProfile` for QML: MemberProfile.show(context, controller, userId, serverId, avatar).
class MemberProfileOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MemberProfile)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QvRoute* show(QObject* context, QObject* controller, qint64 userId, qint64 serverId = 0,
                              QQmlComponent* avatar = nullptr);
};

} // namespace qv::conversations
