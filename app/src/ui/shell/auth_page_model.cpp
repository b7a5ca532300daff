/*
 * Runs the sign-in card: it checks the typed fields, then carries out one attempt at a time by
 * password, registration, Discord or passkey. Each attempt is a coroutine that sets the busy flag,
 * copies what it needs, suspends on the services or the session, and resets the flag at the end.
 * The card can be destroyed during any suspension, so members are touched afterwards only once a
 * stale guard confirms it still exists. SignInServices carries the outside pieces, and forSession
 * binds them to a live session through guarded pointers.
 */
#include "ui/shell/auth_page_model.h"

#include "core/log.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/server_client.h"
#include "services/api/native_passkey_login.h"
#include "services/api/qv_api_exception.h"
#include "ui/shell/discord_return_listener.h"

#include <QDesktopServices>

namespace qv::shell {

const QString AuthPageModel::discordExpiredMessage =
    QStringLiteral(QV_TR_KEY("La connexion Discord a expiré. Recommencez si besoin."));
const QString AuthPageModel::discordListenerMessage =
    QStringLiteral(QV_TR_KEY("Impossible de préparer le retour sécurisé de Discord."));
const QString AuthPageModel::discordBrowserMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’ouvrir Discord dans votre navigateur."));
const QString AuthPageModel::discordWaitingMessage =
    QStringLiteral(QV_TR_KEY("Terminez la connexion Discord dans votre navigateur."));
const QString AuthPageModel::passkeyFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible de terminer la connexion par passkey."));

namespace {

// Gives a usable client or throws the unreachable-server error. Within the coroutines below the
// exception travels in the task and reaches the caller at its co_await, where the card shows it as
// a notice.
ServerClient& requireApi(const QPointer<ShellSession>& session)
{
    ServerClient* api = session ? session->api() : nullptr;
    if (!api) {
        throw QvApiException(ApiTransport::unreachableMessage);
    }
    return *api;
}

// Shared by the login and cancel functions of one SignInServices, including its copies, so a
// cancel reaches the same engine the login is using.
struct PasskeyHolder {
    QPointer<ShellSession> session;
    std::unique_ptr<NativePasskeyLogin> engine;
};

QCoro::Task<qv::Json> sendPasskeyAction(QPointer<ShellSession> session, QString name, qv::Json fields,
                                        std::function<bool()> current)
{
    auto task = requireApi(session).session.passkeyAuthAction(name, fields, current);
    qv::Json reply = co_await std::move(task);
    co_return reply;
}

QCoro::Task<bool> openInBrowser(QUrl address)
{
    co_return QDesktopServices::openUrl(address);
}

// Keeps the passkey engine alive until its sign-in has returned, even when the card goes first.
QCoro::Task<qv::Json> runPasskey(std::shared_ptr<PasskeyHolder> holder, std::function<bool()> stillWanted,
                                 bool remember)
{
    // Built once, at the first sign-in, and reused by later ones; the base address is therefore
    // read only at that moment.
    if (!holder->engine) {
        ServerClient& api = requireApi(holder->session);
        // The lambda captures the session rather than the holder. Capturing the holder would make
        // the engine own its own owner, and neither would ever be freed.
        const QPointer<ShellSession> session = holder->session;
        holder->engine = std::make_unique<NativePasskeyLogin>(
            api.transport().baseUri(),
            [session](QString name, qv::Json fields, std::function<bool()> current) {
                return sendPasskeyAction(session, std::move(name), std::move(fields), std::move(current));
            },
            [](QUrl address) { return openInBrowser(std::move(address)); }, &Clock::system(),
            [] { return NativePasskeyLogin::_secureNonce(); });
    }
    auto task = holder->engine->login(stillWanted, remember);
    qv::Json reply = co_await std::move(task);
    co_return reply;
}

QCoro::Task<QUrl> startDiscordOn(QPointer<ShellSession> session, QString nonce, int port)
{
    auto task = requireApi(session).session.startNativeDiscordLogin(nonce, port);
    QUrl url = co_await std::move(task);
    co_return url;
}

} // namespace

SignInServices SignInServices::forSession(ShellSession& session)
{
    const QPointer<ShellSession> target(&session);
    auto passkey = std::make_shared<PasskeyHolder>();
    passkey->session = target;
    SignInServices services;
    services.startDiscord = [target](QString nonce, int port) { return startDiscordOn(target, std::move(nonce), port); };
    services.openBrowser = [](QUrl address) { return openInBrowser(std::move(address)); };
    services.passkeyLogin = [passkey](std::function<bool()> stillWanted, bool remember) {
        return runPasskey(passkey, std::move(stillWanted), remember);
    };
    services.cancelPasskey = [passkey] {
        // Before the first passkey sign-in there is no engine, and cancelling does nothing.
        if (passkey->engine) {
            passkey->engine->cancel();
        }
    };
    services.newNonce = [] { return NativePasskeyLogin::_secureNonce(); };
    services.newListener = [] { return std::make_unique<DiscordReturnListener>(); };
    services.clock = &Clock::system();
    return services;
}

AuthPageModel::AuthPageModel(ShellSession* session, SignInServices services, QObject* parent)
    : QObject(parent), _session(session), _services(std::move(services))
{
    // Only the clock, the nonce source and the listener factory have defaults. startDiscord and
    // openBrowser must be supplied before a Discord sign-in, while a missing passkeyLogin simply
    // makes that way in do nothing.
    if (!_services.clock) {
        _services.clock = &Clock::system();
    }
    if (!_services.newNonce) {
        _services.newNonce = [] { return NativePasskeyLogin::_secureNonce(); };
    }
    if (!_services.newListener) {
        _services.newListener = [] { return std::make_unique<DiscordReturnListener>(); };
    }
}

// Cancels what is still waiting. The suspended coroutines finish on their own copies and skip this
// object, because their guard is then stale.
AuthPageModel::~AuthPageModel()
{
    if (_services.cancelPasskey) {
        _services.cancelPasskey();
    }
    if (_discordWait) {
        _discordWait->cancel();
    }
}

void AuthPageModel::setField(QString& field, const QString& value)
{
    if (field != value) {
        field = value;
        emit changed();
    }
}

void AuthPageModel::setRemember(bool value)
{
    if (_remember != value) {
        _remember = value;
        emit changed();
    }
}

void AuthPageModel::setBusy(bool busy)
{
    if (_busy != busy) {
        _busy = busy;
        emit changed();
    }
}

void AuthPageModel::toggleMode()
{
    // The mode stays fixed during an attempt, so the card keeps showing the form that was
    // submitted.
    if (_busy) {
        return;
    }
    _registerMode = !_registerMode;
    // The registration-only fields are hidden with their messages; typed texts stay.
    _userNameError.clear();
    _invitationCodeError.clear();
    emit changed();
}

bool AuthPageModel::validate()
{
    // Cleared in both modes, since the result below tests all four messages and a leftover
    // registration message would block a sign-in.
    _userNameError.clear();
    _invitationCodeError.clear();
    if (_registerMode) {
        // Surrounding spaces do not count: " a " trims to one character, which is below two, and
        // is refused.
        if (codePointCount(_userName.trimmed()) < 2) {
            _userNameError = QStringLiteral(QV_TR_KEY("Deux caractères minimum."));
        }
        if (codePointCount(_invitationCode.trimmed()) < 6) {
            _invitationCodeError = QStringLiteral(QV_TR_KEY("Un code d’invitation est requis."));
        }
    }
    // Only the presence of @ is tested, so "a@" passes here.
    _emailError = _email.contains(QLatin1Char('@')) ? QString() : QStringLiteral(QV_TR_KEY("Adresse e-mail invalide."));
    // The password is not trimmed, so spaces count towards the eight characters.
    _passwordError = codePointCount(_password) >= 8 ? QString() : QStringLiteral(QV_TR_KEY("Huit caractères minimum."));
    emit changed();
    return _userNameError.isEmpty() && _invitationCodeError.isEmpty() && _emailError.isEmpty() &&
           _passwordError.isEmpty();
}

QCoro::Task<void> AuthPageModel::submit()
{
    // Busy is tested first, so a second submit during an attempt leaves the field messages as they
    // are.
    if (_busy || !validate()) {
        co_return;
    }
    const qv::StaleGuard alive(this);
    const QPointer<ShellSession> session = _session;
    if (!session) {
        co_return;
    }
    const bool registering = _registerMode;
    // The fields can be edited, or the card destroyed, while the request is suspended; the attempt
    // goes on with the values it was started with.
    const QString userName = _userName, email = _email, password = _password, code = _invitationCode;
    const bool remember = _remember;
    setBusy(true);
    std::exception_ptr other;
    try {
        if (registering) {
            auto task = session->registerAccount(userName, email, password, code);
            co_await std::move(task);
        } else {
            auto task = session->login(email, password, remember);
            co_await std::move(task);
        }
    } catch (const QvApiException& error) {
        if (alive.stillCurrent()) {
            emit notice(error.message());
        }
    } catch (...) {
        // Held back until the busy flag is reset; rethrowing here would leave the card refusing
        // every further start.
        other = std::current_exception();
    }
    if (alive.stillCurrent()) {
        setBusy(false);
    }
    if (other) {
        std::rethrow_exception(other);
    }
}

QCoro::Task<void> AuthPageModel::loginWithDiscord()
{
    if (_busy) {
        co_return;
    }
    const qv::StaleGuard alive(this);
    const QPointer<ShellSession> session = _session;
    // A copy, so that the functions and the clock pointer remain reachable if the card is
    // destroyed while this coroutine is suspended.
    const SignInServices services = _services;
    const bool remember = _remember;
    // The attempt's nonce belongs to its wait: a ticket is only ever sent with the nonce of the attempt
    // whose listener received it.
    std::unique_ptr<DiscordReturnListener> listener = services.newListener();
    const QString nonce = services.newNonce();
    auto* wait = new DiscordReturnWait(*listener, *services.clock, nonce);
    // Stored before the first suspension so that cancelDiscordLogin and the destructor can find
    // the wait from then on.
    _discordWait = wait;
    // Set directly rather than through setBusy, so that both flags change under one signal and no
    // view sees busy without the Discord state.
    _busy = true;
    _discordInProgress = true;
    emit changed();

    std::exception_ptr other;
    try {
        // Must come before the start request, which sends the listener's port.
        if (!listener->listen()) {
            throw DiscordListenError();
        }
        auto start = services.startDiscord(nonce, listener->port());
        const QUrl url = co_await std::move(start);
        auto open = services.openBrowser(url);
        const bool opened = co_await std::move(open);
        if (!opened) {
            throw QvApiException(AppLanguage::current().text(discordBrowserMessage));
        }
        if (alive.stillCurrent()) {
            emit notice(AppLanguage::current().text(discordWaitingMessage));
        }
        auto result = wait->result();
        const DiscordReturn received = co_await std::move(result);
        // The browser step can take long enough for the session to disappear, so it is tested
        // again just before use.
        if (!session) {
            throw QvApiException(ApiTransport::unreachableMessage);
        }
        auto complete = session->loginWithDiscord(received.ticket, received.nonce, remember);
        co_await std::move(complete);
    } catch (const DiscordTimeout&) {
        if (alive.stillCurrent()) {
            emit notice(AppLanguage::current().text(discordExpiredMessage));
        }
    } catch (const QvApiException& error) {
        if (alive.stillCurrent()) {
            emit notice(error.message());
        }
    } catch (const DiscordListenError&) {
        if (alive.stillCurrent()) {
            emit notice(AppLanguage::current().text(discordListenerMessage));
        }
    } catch (...) {
        other = std::current_exception();
    }
    // Closed in every outcome; freed from the event loop since a timer or socket signal may be running.
    listener->close();
    // Ownership leaves the unique_ptr here, otherwise its destructor would delete the listener a
    // second time.
    listener.release()->deleteLater();
    wait->cancel();
    wait->deleteLater();
    if (alive.stillCurrent()) {
        _discordWait.clear();
        _busy = false;
        _discordInProgress = false;
        emit changed();
    }
    if (other) {
        std::rethrow_exception(other);
    }
}

void AuthPageModel::cancelDiscordLogin()
{
    // Only ends the wait. The suspended loginWithDiscord then does the cleanup and resets the
    // flags itself, so the card stays busy until it has resumed.
    if (_discordWait && _discordWait->isPending()) {
        _discordWait->cancel();
    }
}

QCoro::Task<void> AuthPageModel::loginWithPasskey()
{
    if (_busy || !_services.passkeyLogin) {
        co_return;
    }
    const qv::StaleGuard alive(this);
    const QPointer<ShellSession> session = _session;
    const auto services = _services;
    _busy = true;
    _passkeyInProgress = true;
    emit changed();
    // The guard is tested first because _passkeyInProgress is read through this, which may be
    // gone. The phase test drops the attempt once the session has left the signed-out state by
    // another route.
    auto wanted = [alive, this, session] {
        return alive.stillCurrent() && _passkeyInProgress && session && session->phase() == ShellPhase::signedOut;
    };
    try {
        auto login = services.passkeyLogin(wanted, _remember);
        const qv::Json reply = co_await std::move(login);
        // Asked again after the suspension: a reply that arrives after a cancel is discarded and
        // never reaches the session.
        if (wanted()) {
            auto accept = session->loginWithPasskey(reply);
            co_await std::move(accept);
        }
    } catch (const QvApiException& error) {
        // A cancelled attempt has already cleared the flag, so its error stays silent.
        if (alive.stillCurrent() && _passkeyInProgress) {
            emit notice(error.message());
        }
    } catch (...) {
        qCWarning(lcUi) << "passkey sign-in failed";
        if (alive.stillCurrent() && _passkeyInProgress) {
            emit notice(AppLanguage::current().text(passkeyFailedMessage));
        }
    }
    if (alive.stillCurrent()) {
        // After a cancel, busy remains set until this point, so a new attempt cannot overlap an
        // engine call that has not returned yet.
        _busy = false;
        _passkeyInProgress = false;
        emit changed();
    }
}

void AuthPageModel::cancelPasskeyLogin()
{
    if (_services.cancelPasskey) {
        _services.cancelPasskey();
    }
    // Clearing the flag makes the running attempt's wanted() false at once; busy is left for
    // loginWithPasskey to reset.
    if (_passkeyInProgress) {
        _passkeyInProgress = false;
        emit changed();
    }
}

void AuthPageModel::submitNow()
{
    // A QCoro task starts when called and keeps running after its handle is dropped, so the view
    // need not hold it.
    auto task = submit();
    Q_UNUSED(task);
}

void AuthPageModel::loginWithDiscordNow()
{
    auto task = loginWithDiscord();
    Q_UNUSED(task);
}

void AuthPageModel::loginWithPasskeyNow()
{
    auto task = loginWithPasskey();
    Q_UNUSED(task);
}

} // namespace qv::shell
