#pragma once
// The message composer as the application controller binds it: the account it works for, its drafts per
// room and the sends in progress per room. The store on disk and the outbox delivery build on this.
#include "models/qv_room.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

// The room key: type, ":" and id.
QString roomKey(const QvRoom& room);

class MessageDeliveryNotice
{
public:
    void begin(const QString& roomKey) { ++_pending[roomKey]; }
    void finish(const QString& roomKey);
    bool pending(const QString& roomKey) const { return _pending.count(roomKey) > 0; }

private:
    std::map<QString, int> _pending;
};

class MessageComposerController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Binds the composer to an account (none while nobody is signed in or a sign-out runs);
    // `forceNewSession` starts afresh even for the same account.
    void setAccount(std::optional<qint64> userId, bool forceNewSession = false);
    std::optional<qint64> account() const { return _account; }
    int sessionCount() const { return _sessionCount; }
    QCoro::Task<void> initialize();
    QCoro::Task<void> saveText(QvRoom room, QString text, std::optional<qint64> replyTo);
    QString textFor(const QvRoom& room) const;
    MessageDeliveryNotice& deliveryNotice() { return _deliveryNotice; }
    void dispose() { _disposed = true; }

signals:
    void changed();

private:
    std::optional<qint64> _account;
    std::map<qint64, std::map<QString, QString>> _texts;
    MessageDeliveryNotice _deliveryNotice;
    int _sessionCount = 0;
    bool _disposed = false;
};
