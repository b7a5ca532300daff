#pragma once

#include "core/json.h"
#include "core/shared_future.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qv {
class Clock;
}

// Signs the member in with a passkey through the external browser: asks whether the server offers
// passkeys, starts a ticket, opens the server's passkey page for it, then polls until the browser's
// ceremony has produced a session. One sign-in at a time; `cancel` or the end of a sign-in abandons
// whatever still runs for it.
class NativePasskeyLogin : public QObject
{
    Q_OBJECT
public:
    // name, fields, continuation predicate → the reply map (SessionApi::passkeyAuthAction).
    using SendAction = std::function<QCoro::Task<qv::Json>(QString name, qv::Json fields, std::function<bool()> current)>;
    // Opens an address in the external browser; answers whether it was opened.
    using OpenBrowser = std::function<QCoro::Task<bool>(QUrl address)>;

    static constexpr qint64 overallLimitMs = 300 * 1000;
    static constexpr qint64 pollPeriodMs = 2000;
    static constexpr int maxCompletionRequests = 150;

    // The clock runs the overall timer, the deadline (on its monotonic time) and the pause between polls.
    NativePasskeyLogin(QUrl baseUri, SendAction sendAction, OpenBrowser openBrowser, qv::Clock* clock = nullptr,
                       std::function<QString()> newNonce = {}, QObject* parent = nullptr);
    ~NativePasskeyLogin() override;

    // The complete reply of the completion request that carried the session. `stillValid` answers whether
    // the caller still waits for this sign-in.
    QCoro::Task<qv::Json> login(std::function<bool()> stillValid, bool remember);
    void cancel();
    bool isActive() const { return _active; }

    // 32 bytes of the system's secure random source in base64url without padding (43 characters).
    static QString _secureNonce();
    static bool isValidNonce(const QString& nonce);

private:
    struct Attempt;
    QCoro::Task<qv::Json> perform(std::shared_ptr<Attempt> attempt, bool remember);
    static void ensureCurrent(const Attempt& attempt);

    QUrl _baseUri;
    SendAction _sendAction;
    OpenBrowser _openBrowser;
    qv::Clock* _clock;
    std::function<QString()> _newNonce;
    quint64 _attempt = 0;
    bool _active = false;
    std::optional<qv::SharedFuture<qv::Json>> _cancelSignal;
    quint64 _cancelSignalAttempt = 0;
};
