#pragma once
// The private messages page and the navigation pane beside an open private conversation: the pending
// friend requests with their answers, the member's conversations and groups with their subtitles, badges
// and ongoing group calls, and the header's actions. Keeps no data: each change of the state rebuilds it.
#include "ui/rooms/rooms_backend.h"
#include "ui/rooms/timed_notice.h"

#include <QPointer>
#include <QVariantList>

namespace qv::rooms {

class DirectMessagesModel : public QObject
{
    Q_OBJECT
    // Each request: {id, name, profileColor, avatar}.
    Q_PROPERTY(QVariantList received READ received NOTIFY changed)
    Q_PROPERTY(QVariantList sent READ sent NOTIFY changed)
    Q_PROPERTY(bool requestCard READ requestCard NOTIFY changed)
    // Page cards: {id, name, isGroup, subtitle, callLabel, counter, profileColor, avatar}.
    Q_PROPERTY(QVariantList conversations READ conversations NOTIFY changed)
    // Pane rows: {id, name, subtitle, counter, selected, profileColor, avatar}.
    Q_PROPERTY(QVariantList navigation READ navigation NOTIFY changed)
    Q_PROPERTY(bool qrEnabled READ qrEnabled NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QObject* notice READ notice CONSTANT)
public:
    static constexpr double wideHeaderWidth = 640;

    DirectMessagesModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent = nullptr);

    QVariantList received() const { return _received; }
    QVariantList sent() const { return _sent; }
    bool requestCard() const { return !_received.isEmpty() || !_sent.isEmpty(); }
    QVariantList conversations() const { return _conversations; }
    QVariantList navigation() const { return _navigation; }
    bool qrEnabled() const;
    QString userName() const;
    bool refreshing() const;
    QObject* notice() const { return _notice; }

    // The header keeps title and buttons on one row from 640 logical pixels.
    Q_INVOKABLE bool wideHeader(double width) const { return width >= wideHeaderWidth; }
    // "Accepter" sends "accept_friend"; "Refuser" and "Annuler" send "remove_friend".
    Q_INVOKABLE void answer(qint64 memberId, bool accept);
    Q_INVOKABLE void openConversation(qint64 roomId);
    Q_INVOKABLE void refresh();

    QCoro::Task<void> sendAnswer(qint64 memberId, bool accept);
    QCoro::Task<void> open(qint64 roomId);

signals:
    void changed();
    // The conversation is selected: the page hands over to the shell, the pane closes its drawer.
    void opened();

private:
    void rebuild();
    QUrl pictureOf(const std::optional<QString>& path) const;

    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    QVariantList _received;
    QVariantList _sent;
    QVariantList _conversations;
    QVariantList _navigation;
};

} // namespace qv::rooms
