#pragma once
// The private messages page and the navigation pane beside an open private conversation: the pending
// friend requests with their answers, the member's conversations and groups with their subtitles, badges
// and ongoing group calls, and the header's actions. Keeps no data of its own: each change of the state
// rebuilds the lists, and the rooms reach the views as a diff, so a list of a thousand rooms keeps its
// scroll position and creates only the rows on screen.
#include "state/list_models/keyed_list_model.h"
#include "ui/rooms/rooms_backend.h"
#include "ui/rooms/timed_notice.h"

#include <QPointer>
#include <QVariantList>

namespace qv::rooms {

// One row per private room, in the controller's order, keyed by room id. The page's cards read `subtitle`,
// `callLabel` and `isGroup`; the pane's rows read `navigationSubtitle` and `selected`.
class PrivateRoomRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit PrivateRoomRowsModel(QObject* parent = nullptr);
};

class DirectMessagesModel : public QObject
{
    Q_OBJECT
    // Each request: {id, name, profileColor, avatar}.
    Q_PROPERTY(QVariantList received READ received NOTIFY changed)
    Q_PROPERTY(QVariantList sent READ sent NOTIFY changed)
    Q_PROPERTY(bool requestCard READ requestCard NOTIFY changed)
    // The rooms: roles roomId, name, isGroup, subtitle, callLabel, groupCall, counter, profileColor, avatar,
    // navigationSubtitle, selected.
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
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
    PrivateRoomRowsModel* rows() { return &_rows; }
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
    PrivateRoomRowsModel _rows;
};

} // namespace qv::rooms
