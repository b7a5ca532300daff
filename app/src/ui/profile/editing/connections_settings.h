#pragma once
// The "Connexions" panel: the member's links to outside platforms, one per platform, added and edited by hand
// in an editor dialog and saved with the whole profile; and the editor's rules (which platforms it offers,
// the advice shown for a platform, what a typed link becomes).
#include "models/profile_connection.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppController;

namespace qv::profile {

// The platform an added connection starts on: the first of the table that no connection uses, else "steam".
QString firstFreePlatform(const std::vector<QvProfileConnection>& connections);
// The platforms the editor offers, in table order: those no other connection uses, and the edited one's own.
QStringList offeredPlatforms(const std::vector<QvProfileConnection>& connections, const QString& editedPlatform);
// The advice under the link field for a platform.
QString connectionAdvice(const QString& platform);
// The list after an edit: every connection but those of the edited one's former platform and of the new
// connection's platform, then the new connection at the end.
std::vector<QvProfileConnection> connectionsAfterEdit(const std::vector<QvProfileConnection>& now,
                                                      const QString& formerPlatform, const QvProfileConnection& edited);

class ConnectionsSettingsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    // [{platform, label, url}] of the signed-in member, in list order.
    Q_PROPERTY(QVariantList connections READ connections NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

public:
    explicit ConnectionsSettingsState(QObject* parent = nullptr);
    ~ConnectionsSettingsState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    QVariantList connections() const;
    bool saving() const { return _saving; }
    bool canAdd() const;

    // The editor's starting values for an added connection ("" edited platform) or an edited one: {title,
    // platform, url, platforms: [{value, text}]}; an empty map while personal data is protected.
    Q_INVOKABLE QVariantMap editorFor(const QString& editedPlatform) const;
    Q_INVOKABLE QString advice(const QString& platform) const { return connectionAdvice(platform); }
    Q_INVOKABLE QString example(const QString& platform) const;
    // "Enregistrer" of the editor: the connection when the link is valid, else the platform's advice as error.
    Q_INVOKABLE QVariantMap check(const QString& platform, const QString& link) const;
    // The editor closed with a connection: for the member noted when it opened, the new list is saved.
    Q_INVOKABLE void finishEdit(qint64 openedFor, const QString& formerPlatform, const QString& platform, const QString& url);
    // The remove button of a row: the shown list without that platform.
    Q_INVOKABLE void remove(const QString& platform);
    Q_INVOKABLE qint64 memberId() const;

    void save(std::vector<QvProfileConnection> connections);

signals:
    void changed();
    void notice(const QString& text, int ms);

private:
    QCoro::Task<void> runSave(std::vector<QvProfileConnection> connections);
    std::vector<QvProfileConnection> current() const;

    QPointer<AppController> _controller;
    QMetaObject::Connection _controllerChanges;
    bool _saving = false;
};

} // namespace qv::profile
