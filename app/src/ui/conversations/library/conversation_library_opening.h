#pragma once
// One opening of a conversation's media library from the room menu (QML `ConversationLibraryOpening`): it
// notes the member and the session of the moment, makes the member's own client for them, and answers
// whether the opening still stands. It outlives the library while a viewer or a message it opened shows;
// the message of an item is fetched here and handed to the message dialog.
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "ui/conversations/library/conversation_library_access.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AccountBinding;

namespace qv::conversations::library {

class ConversationLibraryOpening : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationLibraryOpening)
    Q_PROPERTY(QString roomType READ roomType NOTIFY changed)
    Q_PROPERTY(qint64 roomId READ roomId NOTIFY changed)
    Q_PROPERTY(QString roomName READ roomName NOTIFY changed)
    Q_PROPERTY(bool privateRoom READ privateRoom NOTIFY changed)
    // Re-read at every change of the application.
    Q_PROPERTY(bool current READ current NOTIFY changed)

public:
    explicit ConversationLibraryOpening(QObject* parent = nullptr);
    ~ConversationLibraryOpening() override;

    const QString& roomType() const { return _room ? _room->type() : _noType; }
    qint64 roomId() const { return _room ? _room->id() : 0; }
    QString roomName() const { return _room ? _room->name() : QString(); }
    bool privateRoom() const { return roomType() == u"private"; }

    // Opens for the member's room of this type and id: false (and nothing done) when no member is signed in
    // or the room is not theirs.
    Q_INVOKABLE bool open(const QString& type, qint64 id);
    bool current() const;
    ConversationLibraryAccess access();

    // Fetches the message around itself and hands it to `messageReady`; a refusal becomes a notice.
    QCoro::Task<void> openMessage(qint64 messageId);
    // The message dialog's contents: {title, line, body, mentions, fontFamily, images, gif, attachments}.
    QVariantMap messageView(const QvMessage& message) const;

signals:
    void changed();
    // An accepted image address to show in the media viewer.
    void imageRequested(const QString& address);
    void messageReady(const QVariantMap& message);
    void notice(const QString& text);

private:
    std::optional<QvRoom> _room;
    qint64 _memberId = 0;
    qint64 _generation = -1;
    std::shared_ptr<AccountBinding> _binding;
    inline static const QString _noType;
};

} // namespace qv::conversations::library
