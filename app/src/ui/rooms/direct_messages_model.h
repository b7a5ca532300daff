#pragma once
// The private messages page and the navigation pane beside an open private conversation: the pending
// friend requests with their answers, the member's conversations and groups with their subtitles, badges
// and ongoing group calls, and the header's actions. Each change of the state is followed as far as it goes:
// the rooms reach the views as a diff (a list of a thousand rooms keeps its scroll position and creates only
// the rows on screen), a row is made again only when what it shows from changed, and a change that leaves
// the page as it was tells the views nothing.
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
    // What a shown row was made from, next to the row: the private list is compared with these, and a room
    // equal to the one its row was made from keeps its row.
    struct MadeRow
    {
        QvRoom room;
        std::optional<GroupCallPresence> call;
        bool selected = false;
        KeyedListModel::Row row;
    };
    // The values the views read through `changed`, as last told.
    struct Published
    {
        bool qrEnabled = false;
        QString userName;
        bool refreshing = false;
        bool operator==(const Published&) const = default;
    };

    void follow();
    // Everything made again: the interface language changed.
    void remake();
    bool followRequests();
    void followRooms();
    QUrl pictureOf(const std::optional<QString>& path) const;

    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    QVariantList _received;
    QVariantList _sent;
    PrivateRoomRowsModel _rows;
    std::optional<std::vector<qv::Json>> _madeDirectory;
    std::vector<MadeRow> _made;
    qint64 _madeGeneration = 0;
    std::optional<Published> _published;
};

} // namespace qv::rooms
