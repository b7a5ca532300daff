#pragma once
// The call engine as the application controller and the start-up see it: the active call or voice channel,
// the incoming call, the member's media switches, the incoming-call poll and leaving. Media capture and the
// peer connections belong to the call engine itself and are not part of this class.
#include "core/clock.h"
#include "core/json.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

// A call failure with one French message shown to the member unchanged.
class CallException : public std::runtime_error
{
public:
    explicit CallException(QString message) : std::runtime_error(message.toStdString()), _message(std::move(message)) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

// What the call engine sends to the server. Failures are the server client's exceptions; `statusOf` tells
// the HTTP status of one (none for other errors).
struct CallServer
{
    std::function<QCoro::Task<std::vector<qv::Json>>()> incomingCalls;
    std::function<QCoro::Task<void>(qint64 callId)> leaveCall;
    std::function<QCoro::Task<void>(qint64 channelId)> leaveVoiceChannel;
    std::function<std::optional<int>(std::exception_ptr)> statusOf;
};

class CallManager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 incomingPollMs = 3000;

    CallManager(CallServer server, qv::Clock& clock, QObject* parent = nullptr);
    ~CallManager() override;

    // The active call or voice channel as the server's map ("id", "server_id", "conversation_id"), or none.
    const std::optional<qv::Json>& call() const { return _call; }
    const std::optional<qv::Json>& incomingCall() const { return _incomingCall; }
    bool busy() const { return _busy; }
    bool muted() const { return _muted; }
    bool deafened() const { return _deafened; }
    bool cameraEnabled() const { return _cameraEnabled; }
    bool screenSharing() const { return _screenSharing; }
    // True while the current call's status is "ringing".
    bool waiting() const;
    bool microphoneUnavailable() const { return _microphoneUnavailable; }
    const std::optional<QString>& errorText() const { return _errorText; }
    // True when the active session is a voice channel.
    bool voiceMode() const { return _voiceMode; }
    // "Appel Quorvane" for a call; "Conférence · " or "Vocal · " and the channel name for a voice channel.
    QString title() const;
    std::vector<qv::Json> participants() const;

    void setCurrentUser(std::optional<qint64> userId);
    std::optional<qint64> currentUserId() const { return _currentUserId; }
    void beginIncomingPolling();
    void stopIncomingPolling();
    bool incomingPollingActive() const;
    // Tears the active session down locally, then tells the server when asked (404 ignored).
    QCoro::Task<void> leave(bool notifyServer = true);
    // Reads "call-preferences.json" from `folder`; a missing file or content that is not a map keeps the
    // defaults.
    QCoro::Task<void> initializePreferences(QString folder);
    const qv::Json& preferences() const { return _preferences; }
    void dispose();
    bool isDisposed() const { return _disposed; }

signals:
    void changed();

protected:
    // The call engine's own steps set the active session through this.
    void setSession(std::optional<qv::Json> call, bool voiceMode);

private:
    QCoro::Task<void> pollIncoming();

    CallServer _server;
    qv::Clock& _clock;
    std::unique_ptr<qv::Timer> _incomingTimer;
    std::optional<qv::Json> _call;
    std::optional<qv::Json> _incomingCall;
    std::set<qint64> _dismissedCallIds;
    std::optional<qint64> _currentUserId;
    std::optional<QString> _errorText;
    qv::Json _preferences = qv::Json::object();
    bool _busy = false;
    bool _muted = false;
    bool _deafened = false;
    bool _cameraEnabled = false;
    bool _screenSharing = false;
    bool _microphoneUnavailable = false;
    bool _voiceMode = false;
    bool _disposed = false;
    bool _polling = false;
};
