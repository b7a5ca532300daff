#pragma once
// The settings dialog of a group or a community room outside servers (QML `RoomSettingsState`): loads the
// room's details and the member directory, edits the name, the group icon, the room's visibility and the
// members allowed in, and saves everything in one request.
#include "ui/conversations/room/room_tools_rules.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace qv::conversations {

class RoomSettingsModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RoomSettingsState)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY changed)
    Q_PROPERTY(int nameLimit READ nameLimit NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString accessMode READ accessMode WRITE setAccessMode NOTIFY changed)
    Q_PROPERTY(bool official READ official NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QUrl avatarSource READ avatarSource NOTIFY changed)
    Q_PROPERTY(QString roomName READ roomName NOTIFY changed)
    Q_PROPERTY(QString profileColor READ profileColor NOTIFY changed)
    Q_PROPERTY(bool membersShown READ membersShown NOTIFY changed)
    Q_PROPERTY(QString membersCaption READ membersCaption NOTIFY changed)
    // [{id, name, ticked}]
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)

public:
    explicit RoomSettingsModel(QObject* parent = nullptr);

    bool isGroup() const { return _room.isGroup(); }
    QString title() const;
    QString nameLabel() const;
    int nameLimit() const { return roomNameLimit(_room); }
    const QString& name() const { return _values.name; }
    void setName(const QString& name);
    const QString& accessMode() const { return _values.accessMode; }
    // No value counts as "public"; the selection stays as it is.
    void setAccessMode(const QString& mode);
    bool official() const { return _values.official; }
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    QString error() const { return _error.value_or(QString()); }
    QUrl avatarSource() const;
    QString roomName() const { return _room.name(); }
    QString profileColor() const { return _room.profileColor(); }
    bool membersShown() const;
    QString membersCaption() const;
    QVariantList candidates() const;
    bool saveEnabled() const;
    const QList<qint64>& selection() const { return _values.selection; }

    // Opens the dialog for the member's room of this type and id and starts loading.
    Q_INVOKABLE void open(const QString& type, qint64 id);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setTicked(qint64 memberId, bool ticked);
    Q_INVOKABLE void save();
    Q_INVOKABLE void changeIcon();

    QCoro::Task<void> load();
    QCoro::Task<void> saveTask();
    QCoro::Task<void> changeIconTask();

signals:
    void changed();
    void closeRequested();

private:
    QvRoom _room;
    RoomSettingsValues _values;
    bool _loading = true;
    bool _saving = false;
    bool _loadedOnce = false;
    std::optional<QString> _error;
};

} // namespace qv::conversations
