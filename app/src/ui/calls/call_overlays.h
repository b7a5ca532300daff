#pragma once
// The call screens of the home window: the incoming-call banner and the call dock, built from the call
// engine's state on each of its changes, and the actions their buttons start. Every action runs through
// one wrapper that turns a failure into a short notice and lets nothing escape.
#include "core/clock.h"
#include "core/json.h"
#include "ui/calls/call_dock_view.h"
#include "ui/calls/call_quality.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class CallManager;
struct GroupCallPresence;
class QQmlEngine;
class QJSEngine;

// What the screens need beyond the engine, given by start-up (the signed-in controller) or by a test.
struct CallOverlaySources
{
    CallManager* calls = nullptr;
    // Answers the incoming call and opens its conversation.
    std::function<QCoro::Task<void>()> acceptIncoming;
    // Adds the member's own pictures, the directory and the image addresses to a dock state.
    std::function<void(qv::calls::DockState&)> complete;
    std::function<void()> openSoundboard;
    // Voice channels: join (then the list reloads), the chat section's create, update and delete, a
    // server's channel delete; the member directory for the private member list.
    std::function<QCoro::Task<void>(qv::Json)> joinVoiceChannel;
    std::function<QCoro::Task<void>(QString, QString, QList<qint64>, qint64, bool)> createVoiceChannel;
    std::function<QCoro::Task<void>(qint64, QString, QList<qint64>, qint64, QString)> updateVoiceChannel;
    std::function<QCoro::Task<void>(qint64)> deleteVoiceChannel;
    std::function<QCoro::Task<void>(qint64 serverId, qint64 channelId)> deleteServerVoiceChannel;
    std::function<std::vector<qv::Json>()> directory;
    // Joins the ongoing group call of a conversation (the home page's card).
    std::function<QCoro::Task<void>(qint64 conversationId)> joinGroupCall;
    // The ongoing group call of the open conversation when it is a group, for the banner above its messages.
    std::function<std::optional<GroupCallPresence>()> openGroupCall;
};

class VoiceChannelDialogModel;
class ConferenceSpeakersDialogModel;
class VoiceTextChatDialogModel;
class ScreenSharePickerModel; // call video

class CallOverlays : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool incomingVisible READ incomingVisible NOTIFY changed)
    Q_PROPERTY(QVariantMap incoming READ incoming NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QObject* voiceDialog READ voiceDialog NOTIFY voiceDialogChanged)
    // The conference speakers and voice channel chat dialogs while open, else null.
    Q_PROPERTY(QObject* speakersDialog READ speakersDialog NOTIFY voiceDialogChanged)
    Q_PROPERTY(QObject* voiceChatDialog READ voiceChatDialog NOTIFY voiceDialogChanged)
    // The notice is one of the screens' own texts (translated), not a message of the engine or the server.
    Q_PROPERTY(bool noticeTranslated READ noticeTranslated NOTIFY changed)
    // The quality chip of the dock and its details dialog (see qualityChipView, qualityDetailsView).
    Q_PROPERTY(QVariantMap qualityChip READ qualityChip NOTIFY changed)
    Q_PROPERTY(QVariantMap qualityDetails READ qualityDetails NOTIFY changed)
    // ---- call video: the screen-share picker while open, else null ----
    Q_PROPERTY(QObject* screenPicker READ screenPicker NOTIFY screenPickerChanged)

public:
    static constexpr qint64 noticeMs = 4000;

    explicit CallOverlays(qv::Clock& clock, QObject* parent = nullptr);
    ~CallOverlays() override;
    static CallOverlays& instance();
    static CallOverlays* create(QQmlEngine*, QJSEngine*);

    void configure(CallOverlaySources sources);

    int revision() const { return _revision; }
    bool incomingVisible() const;
    // {title, subtitle, video, busy}
    QVariantMap incoming() const;
    // A call or voice channel is active.
    bool active() const;
    QString notice() const { return _notice; }
    bool noticeTranslated() const { return _noticeTranslated; }

    // Views computed from the engine take `revision`, unused: a binding that passes it (or any counter that
    // grows with it) depends on it and is
    // evaluated again at every change. (A bare read of `revision` in a binding is dropped when QML bindings
    // are compiled ahead of time, and the view would never refresh.)
    // The dock for a window of that size (see dockView).
    Q_INVOKABLE QVariantMap dock(double windowWidth, double windowHeight, bool collapsed, bool poppedOut,
                                 int revision = 0) const;
    qv::calls::DockState dockState() const;

    // A voice channel row for the channel record (see voiceTileView).
    Q_INVOKABLE QVariantMap voiceTile(const QVariantMap& channel, int revision = 0) const;
    // Joins the channel unless it is the one already joined.
    Q_INVOKABLE void joinVoice(const QVariantMap& channel);
    // The row's menus: "edit", "delete" or "permissions".
    Q_INVOKABLE void voiceMenu(const QVariantMap& channel, const QString& value);
    // The voice channel dialog: `channel` empty to create (official when asked).
    Q_INVOKABLE void openVoiceDialog(const QVariantMap& channel, bool official);
    Q_INVOKABLE void closeVoiceDialog();
    QObject* voiceDialog() const;
    QObject* speakersDialog() const;
    QObject* voiceChatDialog() const;
    ConferenceSpeakersDialogModel* speakersDialogModel() const { return _speakersDialog.get(); }
    VoiceTextChatDialogModel* voiceChatDialogModel() const { return _voiceChatDialog.get(); }
    // "speakers" or "voiceChat".
    Q_INVOKABLE void closeCallDialog(const QString& which);
    VoiceChannelDialogModel* voiceDialogModel() const { return _voiceDialog.get(); }
    QCoro::Task<void> joinVoiceChannel(qv::Json channel);
    QCoro::Task<void> deleteVoiceChannel(qv::Json channel);

    // The group-call presence views and the call event card, from the server's maps: a presence
    // ("participants", "status"...), a home call ("conversation_id", "name", "participants", "status") and a
    // message.
    Q_INVOKABLE QVariantMap presenceBanner(const QVariantMap& presence, bool inCall, bool canJoin) const;
    Q_INVOKABLE QString presenceLabel(const QVariantMap& presence) const;
    Q_INVOKABLE QVariantMap groupCallCard(const QVariantMap& call, int revision = 0) const;
    Q_INVOKABLE QVariantMap callEvent(const QVariantMap& message) const;
    QVariantMap qualityChip() const;
    QVariantMap qualityDetails() const;
    qv::calls::QualityReading qualityReading() const;
    // The open conversation's group call: {} without one, else {presence, inCall, canJoin}; a join is
    // possible only while no call or voice channel is active and the engine is not busy.
    Q_INVOKABLE QVariantMap openRoomGroupCall(int revision = 0) const;
    // The card's join: one at a time per conversation; failures become a notice.
    Q_INVOKABLE void joinGroupCall(qint64 conversationId);
    QCoro::Task<void> joinGroupCallTask(qint64 conversationId);

    Q_INVOKABLE void answer();
    Q_INVOKABLE void decline();
    // A control bar button by its key ("mute", "deafen", "leave", "speak", "soundboard"...).
    Q_INVOKABLE void trigger(const QString& key);
    // A remote tile's menu value ("0", ".25", "sound:.5", "moderate"...).
    Q_INVOKABLE void tileChoice(qint64 userId, const QString& value);
    // A row of the moderation sheet, as `moderationRequested` gave it.
    Q_INVOKABLE void moderate(qint64 userId, const QVariantMap& row);

    QCoro::Task<void> answerCall();
    // Awaits the action; shows the failure's text unless the session it belonged to has ended.
    QCoro::Task<void> runAction(QCoro::Task<void> action);
    void showNotice(const QString& text, bool translated = false);

    // ---- call video ----
    QObject* screenPicker() const;
    // Lists the sources and opens the picker, or shows why it cannot.
    QCoro::Task<void> selectScreenShare();
    // The picker's result: a source id starts or switches the share; empty closes it without one.
    Q_INVOKABLE void finishScreenPicker(const QString& sourceId);
    Q_INVOKABLE void toggleScreenVisibility(qint64 userId);
    // ---- end call video ----

signals:
    void changed();
    void screenPickerChanged();
    // The dock asks the home window to move the call into the separate window (or back).
    void popOutRequested();
    // Entries of the conference speakers dialog and the voice channel chat.
    void conferenceSpeakersRequested();
    void voiceChatRequested();
    // The tile asks for the moderation sheet of a participant.
    void moderationRequested(qint64 userId, const QVariantList& rows, const QString& username);
    void voiceDialogChanged();
    // A server's voice channel is edited in the server channel dialogs.
    void serverChannelEditRequested(qint64 serverId, const QVariantMap& channel);
    void serverChannelPermissionsRequested(qint64 serverId, qint64 channelId);

private:
    void _engineChanged();
    qv::Json _participant(qint64 userId) const;

    qv::Clock& _clock;
    CallOverlaySources _sources;
    QPointer<CallManager> _calls;
    QMetaObject::Connection _connection;
    QMetaObject::Connection _languageConnection;
    std::unique_ptr<qv::Timer> _noticeTimer;
    QString _notice;
    bool _noticeTranslated = false;
    int _revision = 0;
    std::unique_ptr<VoiceChannelDialogModel> _voiceDialog;
    std::unique_ptr<ConferenceSpeakersDialogModel> _speakersDialog;
    std::unique_ptr<VoiceTextChatDialogModel> _voiceChatDialog;
    std::set<qint64> _joiningGroupCalls;
    std::unique_ptr<ScreenSharePickerModel> _screenPicker; // call video
};
