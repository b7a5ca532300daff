#pragma once
// The room list of the chat section: five collapsible sections filtered from the controller's rooms and
// voice channels, the banner of the last error, the empty state, the creation buttons within the member's
// rights and limit, drops that send the section's new order, and the server channel actions of a tile.
// Made for one list view and gone with it: the expansion flags start again with the next list. The sections
// are made again only when what they show from changed, and the views hear of a change only when there is one.
#include "ui/rooms/room_rules.h"
#include "ui/rooms/rooms_backend.h"
#include "ui/rooms/timed_notice.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <array>

namespace qv::rooms {

class WebRoomListModel : public QObject
{
    Q_OBJECT
    // Each section: {section, title (upper case), expanded, createTooltip (empty: no button), rooms, voices}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool workspace READ workspace NOTIFY changed)
    Q_PROPERTY(QObject* notice READ notice CONSTANT)
    // A dialog the list asks for: "public-room", "official-room", "voice", "official-voice", "channel-editor",
    // "channel-permissions"; empty when none. Its subject is `dialogRoom`.
    Q_PROPERTY(QString dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(QVariantMap dialogRoom READ dialogRoom NOTIFY dialogChanged)
    // The room whose deletion waits for the member's confirmation; empty when none.
    Q_PROPERTY(QVariantMap deletion READ deletion NOTIFY dialogChanged)
public:
    WebRoomListModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent = nullptr);

    QVariantList sections() const { return _sections; }
    QString error() const;
    bool refreshing() const;
    bool empty() const { return _empty; }
    QString emptyText() const;
    bool workspace() const;
    QObject* notice() const { return _notice; }
    QString dialog() const { return _dialog; }
    QVariantMap dialogRoom() const { return _dialogRoom; }
    QVariantMap deletion() const { return _deletion; }
    bool expanded(Section section) const { return _expanded[static_cast<int>(section)]; }

    Q_INVOKABLE void toggle(int section);
    Q_INVOKABLE void create(int section);
    Q_INVOKABLE void retry();
    // A tap on a tile: opens the room; `opened` follows once the controller has selected it.
    Q_INVOKABLE void openRoom(qint64 id);
    // A drop in a section: the toolkit's old and new index (the new one counts the dragged row); `voice`
    // for the section's voice rooms.
    Q_INVOKABLE void drop(int section, bool voice, int oldIndex, int newIndex);
    // The entries of a tile's server channel menu: empty (no menu) unless a managed server channel.
    Q_INVOKABLE QStringList menuEntries(qint64 id) const;
    // "edit", "permissions" or "delete" (asks first).
    Q_INVOKABLE void menuAction(qint64 id, const QString& value);
    Q_INVOKABLE void confirmDeletion();
    Q_INVOKABLE void closeDialog();

    QCoro::Task<void> open(qint64 id);
    QCoro::Task<void> reorder(Section section, bool voice, int oldIndex, int newIndex);
    QCoro::Task<void> deleteChannel(QvRoom room);

signals:
    void changed();
    void dialogChanged();
    void opened();

private:
    // What the sections were made from.
    struct Sources
    {
        std::vector<QvRoom> publicRooms;
        std::vector<qv::Json> voiceChannels;
        std::optional<QvRoom> current;
        std::optional<qint64> userId;
        bool official = false;
        qint64 createdRooms = 0;
        qint64 pictureGeneration = 0;
    };
    // The values the views read through `changed` besides the sections, as last told.
    struct Published
    {
        QString error;
        bool refreshing = false;
        QString emptyText;
        bool workspace = false;
        bool operator==(const Published&) const = default;
    };

    void follow();
    // The sections made again whatever their sources: a section's flag or the interface language changed.
    void remake();
    bool sourcesChanged() const;
    void rebuild();
    std::optional<QvRoom> roomOf(qint64 id) const;
    QVariantMap rowOf(const QvRoom& room, const std::optional<QvRoom>& current, std::optional<qint64> userId) const;
    QVariantMap channelEntry(const QvRoom& room) const;
    void askDialog(const QString& dialog, QVariantMap room = {});

    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    std::array<bool, sectionCount> _expanded{};
    RoomSections _rows;
    QVariantList _sections;
    bool _empty = false;
    QString _dialog;
    QVariantMap _dialogRoom;
    QVariantMap _deletion;
    std::optional<Sources> _sources;
    std::optional<Published> _published;
};

// A voice channel's row: the channel record as the server sent it, its id read as an integer.
QVariantMap voiceRow(const qv::Json& channel);

} // namespace qv::rooms
