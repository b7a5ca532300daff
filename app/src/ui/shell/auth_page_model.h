#pragma once
// The state of the sign-in and registration card: the four fields, the mode, the field messages shown after
// a submit, and the four ways in (password, registration, Discord through the browser, passkey through the
// browser). Every start is refused while busy; every outcome ends idle with the fields kept.
#include "core/clock.h"
#include "core/json.h"
#include "ui/shell/shell_session.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qv::shell {

class DiscordReturnListener;
class DiscordReturnWait;

// What the card needs outside the application state; tests replace each piece.
struct SignInServices {
    // SessionApi::startNativeDiscordLogin of the session's server client.
    std::function<QCoro::Task<QUrl>(QString nonce, int port)> startDiscord;
    // Opens an address in the external browser; answers whether it opened.
    std::function<QCoro::Task<bool>(QUrl address)> openBrowser;
    // NativePasskeyLogin::login and ::cancel of the card's passkey engine.
    std::function<QCoro::Task<qv::Json>(std::function<bool()> stillWanted, bool remember)> passkeyLogin;
    std::function<void()> cancelPasskey;
    std::function<QString()> newNonce;
    std::function<std::unique_ptr<DiscordReturnListener>()> newListener;
    Clock* clock = nullptr;

    // The real pieces over the session's server client (passkey engine made at first use).
    static SignInServices forSession(ShellSession& session);
};

class AuthPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString invitationCode READ invitationCode WRITE setInvitationCode NOTIFY changed)
    Q_PROPERTY(bool registerMode READ registerMode NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool discordInProgress READ discordInProgress NOTIFY changed)
    Q_PROPERTY(bool passkeyInProgress READ passkeyInProgress NOTIFY changed)
    // French keys of the field messages (empty = none); the view translates them.
    Q_PROPERTY(QString userNameError READ userNameError NOTIFY changed)
    Q_PROPERTY(QString invitationCodeError READ invitationCodeError NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
public:
    // French keys of the notices; each notice is sent in the interface language.
    static const QString discordExpiredMessage;
    static const QString discordListenerMessage;
    static const QString discordBrowserMessage;
    static const QString discordWaitingMessage;
    static const QString passkeyFailedMessage;

    AuthPageModel(ShellSession* session, SignInServices services, QObject* parent = nullptr);
    ~AuthPageModel() override;

    QString userName() const { return _userName; }
    QString email() const { return _email; }
    QString password() const { return _password; }
    QString invitationCode() const { return _invitationCode; }
    void setUserName(const QString& v) { setField(_userName, v); }
    void setEmail(const QString& v) { setField(_email, v); }
    void setPassword(const QString& v) { setField(_password, v); }
    void setInvitationCode(const QString& v) { setField(_invitationCode, v); }
    bool registerMode() const { return _registerMode; }
    bool remember() const { return _remember; }
    void setRemember(bool v);
    bool busy() const { return _busy; }
    bool discordInProgress() const { return _discordInProgress; }
    bool passkeyInProgress() const { return _passkeyInProgress; }
    QString userNameError() const { return _userNameError; }
    QString invitationCodeError() const { return _invitationCodeError; }
    QString emailError() const { return _emailError; }
    QString passwordError() const { return _passwordError; }

    // Checks the fields of the current mode and sets their messages; true when all pass.
    bool validate();

    QCoro::Task<void> submit();
    QCoro::Task<void> loginWithDiscord();
    QCoro::Task<void> loginWithPasskey();

    // For the view: start without waiting.
    Q_INVOKABLE void submitNow();
    Q_INVOKABLE void loginWithDiscordNow();
    Q_INVOKABLE void loginWithPasskeyNow();
    Q_INVOKABLE void cancelDiscordLogin();
    Q_INVOKABLE void cancelPasskeyLogin();
    // Flips between sign-in and registration; what was typed stays.
    Q_INVOKABLE void toggleMode();

signals:
    void changed();
    // A transient bar at the bottom of the window; the text is shown as written.
    void notice(const QString& text);

private:
    void setField(QString& field, const QString& value);
    void setBusy(bool busy);

    QPointer<ShellSession> _session;
    SignInServices _services;
    QString _userName, _email, _password, _invitationCode;
    QString _userNameError, _invitationCodeError, _emailError, _passwordError;
    bool _registerMode = false;
    bool _remember = true;
    bool _busy = false;
    bool _discordInProgress = false;
    bool _passkeyInProgress = false;
    QPointer<DiscordReturnWait> _discordWait;
};

} // namespace qv::shell
