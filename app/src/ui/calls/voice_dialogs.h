#pragma once
// The two dialogs the dock opens in a voice channel: the conference speakers (who speaks, who asks to,
// who listens, and the moves between speakers and audience) and the channel's temporary text chat. Both
// follow the call engine's state; neither polls the server itself.
#include "core/clock.h"
#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class CallManager;

// What the dialogs read and do, filled from the call engine (or by a test).
struct VoiceDialogsEngine
{
    std::function<bool()> canModerateConference;
    std::function<std::vector<qv::Json>()> participants;
    std::function<std::vector<qv::Json>()> messages;
    // "voice_set_speaker" then a poll; fails with QvApiException.
    std::function<QCoro::Task<void>(qint64 userId, bool approved)> setSpeaker;
    // "voice_send_message" then a poll; does nothing outside a voice channel.
    std::function<QCoro::Task<void>(QString body)> sendMessage;

    static VoiceDialogsEngine over(CallManager* calls);
};

// A dialog's short message: the server's text, gone after 4 seconds.
class VoiceDialogBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    static constexpr qint64 noticeMs = 4000;
    VoiceDialogBase(VoiceDialogsEngine engine, qv::Clock& clock, QObject* parent);
    ~VoiceDialogBase() override;
    QString notice() const { return _notice; }
    // The engine changed: the dialog rebuilds.
    void refresh() { emit changed(); }

signals:
    void changed();

protected:
    void showNotice(const QString& text);
    VoiceDialogsEngine _engine;

private:
    std::unique_ptr<qv::Timer> _noticeTimer;
    QString _notice;
};

class ConferenceSpeakersDialogModel : public VoiceDialogBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the call dock.")
    Q_PROPERTY(bool canModerate READ canModerate NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    ConferenceSpeakersDialogModel(VoiceDialogsEngine engine, qv::Clock& clock, QObject* parent = nullptr);
    bool canModerate() const;
    // Every participant in the server's order: {userId, name, status, speaker, tooltip}.
    QVariantList rows() const;
    // The row's button: a speaker goes to the audience, anyone else may speak.
    Q_INVOKABLE void toggleSpeaker(qint64 userId);
    QCoro::Task<void> toggleSpeakerTask(qint64 userId);
};

class VoiceTextChatDialogModel : public VoiceDialogBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the call dock.")
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
public:
    VoiceTextChatDialogModel(VoiceDialogsEngine engine, qv::Clock& clock, QObject* parent = nullptr);
    // {name, body} in the server's order.
    QVariantList messages() const;
    QString text() const { return _text; }
    void setText(const QString& text);
    bool sending() const { return _sending; }
    // Posts the trimmed input; blank or while a send runs: nothing.
    Q_INVOKABLE void send();
    QCoro::Task<void> sendTask();

private:
    QString _text;
    bool _sending = false;
};
