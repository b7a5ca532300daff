/*
 * Answers the session interface from plain public fields and constants, with no server behind it.
 * The caller writes fields such as workspace or ringing and then emits the matching signal itself,
 * because a field write alone notifies nobody; select does both for the open room. The root object
 * beside it passes the home object on and answers the view's other properties with fixed values.
 */
#pragma once
// A made-up signed-in member for the home window's preview tool and bench: the fields are set by the tool,
// and the root object carries what the home view reads of the root view. Test infrastructure.
#include "ui/shell/shell_session.h"

#include <QObject>

namespace qv::shell::preview {

class HomePreviewSession final : public ShellSession {
public:
    std::optional<OpenRoom> room;
    qint64 revision = 0;
    bool workspace = false;
    bool ringing = false;
    bool inCall = false;
    bool callWindow = false;
    QString presence = QStringLiteral("online");

    void select(qint64 id, QString type, bool forum = false)
    {
        room = OpenRoom{id, std::move(type), forum};
        // Grows on every call, even when the same room is chosen twice, so a reader that compares
        // revisions still sees a new selection.
        ++revision;
        emit changed();
    }
    ShellPhase phase() const override { return ShellPhase::signedIn; }
    std::optional<qint64> userId() const override { return 4; }
    std::optional<QString> userTheme() const override { return std::nullopt; }
    QString userDisplayName() const override { return QStringLiteral("camille"); }
    bool sessionRestoring() const override { return false; }
    QString startupError() const override { return {}; }
    bool accountDeletionPending() const override { return false; }
    // Null by design here: whatever is given this session has to cope with having no server
    // client.
    ServerClient* api() const override { return nullptr; }
    qint64 sessionGeneration() const override { return 1; }
    void setForeground(bool) override {}
    bool inCallOrVoiceChannel() const override { return inCall; }
    bool incomingCallRinging() const override { return ringing; }
    bool sending() const override { return false; }
    void refreshGameActivity() override {}
    void loadResourceSaving() override {}
    QString visibleError() const override { return {}; }
    bool refreshing() const override { return false; }
    void refreshAll() override {}
    void setMessageViewVisible(bool) override {}
    bool serverWorkspaceEnabled() const override { return workspace; }
    std::optional<OpenRoom> openRoom() const override { return room; }
    qint64 roomSelectionRevision() const override { return revision; }
    // Closes a private conversation and leaves a room of another type open, so after select(12,
    // "private") openRoom() becomes empty.
    void showServerOverview() override
    {
        if (room && room->type == QLatin1String("private"))
            room.reset();
    }
    QString presenceStatus() const override { return presence; }
    bool callWindowOpen() const override { return callWindow; }
    // The account tasks finish at once, since phase() is signedIn from the start and there is
    // nothing to wait for.
    QCoro::Task<void> bootstrap() override { co_return; }
    QCoro::Task<void> login(QString, QString, bool) override { co_return; }
    QCoro::Task<void> registerAccount(QString, QString, QString, QString) override { co_return; }
    QCoro::Task<void> loginWithDiscord(QString, QString, bool) override { co_return; }
    QCoro::Task<void> loginWithPasskey(qv::Json) override { co_return; }
};

// What the home view reads of the root view.
class HomePreviewRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* home READ home CONSTANT)
    Q_PROPERTY(QString homeError READ homeError CONSTANT)
    Q_PROPERTY(bool homeRefreshing READ homeRefreshing CONSTANT)
    Q_PROPERTY(QObject* composer READ composer CONSTANT)
public:
    // Stores the bare pointer without taking ownership, so the home object must outlive this one.
    explicit HomePreviewRoot(QObject* home) : _home(home) {}
    QObject* home() const { return _home; }
    QString homeError() const { return {}; }
    bool homeRefreshing() const { return false; }
    QObject* composer() const { return nullptr; }
signals:
    void globalSearchRequested();

private:
    QObject* _home;
};

} // namespace qv::shell::preview
