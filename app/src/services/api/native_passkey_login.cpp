/*
 * Runs a browser passkey sign-in as two cooperating coroutines: login owns the result and its
 * cleanup, while perform does the requests and the polling. They meet in one shared future, which
 * perform, the overall timer or cancel may settle, and login waits on that alone. The attempt
 * counter ties them together: once it moves on, perform fails at its next check. The Attempt
 * object carries that check, so perform can outlive the client without touching its members.
 */
#include "services/api/native_passkey_login.h"

#include "l10n/translation_key.h"

#include "core/clock.h"
#include "core/strict_url.h"
#include "core/whole_match.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/http/http_types.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

const QString alreadyRunning = QStringLiteral(QV_TR_KEY("Une connexion par passkey est déjà en cours."));
const QString expired = QStringLiteral(QV_TR_KEY("La connexion par passkey a expiré. Recommencez."));
const QString cancelled = QStringLiteral(QV_TR_KEY("Connexion par passkey annulée."));
const QString abandoned = QStringLiteral(QV_TR_KEY("Connexion par passkey annulée ou expirée."));
const QString unavailable = QStringLiteral(QV_TR_KEY("La connexion par passkey n’est pas encore disponible sur ce serveur."));
const QString badNonce = QStringLiteral(QV_TR_KEY("Impossible de préparer la connexion sécurisée."));
const QString badLink = QStringLiteral(QV_TR_KEY("Le serveur a fourni un lien de connexion invalide."));
const QString noBrowser = QStringLiteral(QV_TR_KEY("Impossible d’ouvrir votre navigateur."));
const QString badReply = QStringLiteral(QV_TR_KEY("La réponse de connexion est invalide."));

// The page is opened in the member's browser: https, or plain http only on this machine, where a server on
// the loopback address (a developer's or the tests') has no certificate. It must also be the server's origin.
bool acceptedPageScheme(const QUrl& link)
{
    return qv::isHttpsUrl(link) || (qv::isHttpUrl(link) && qv::isLoopbackHost(link.host()));
}

}  // namespace

// What one sign-in shares with the work it started: a late `perform` reads it after the client is gone.
struct NativePasskeyLogin::Attempt
{
    QPointer<NativePasskeyLogin> owner;
    quint64 number = 0;
    std::function<bool()> stillValid;
    qv::Clock* clock = nullptr;
    qint64 deadlineMs = 0;

    bool current() const
    {
        // The owner is tested first because the counter is read through it. An empty stillValid
        // counts as no longer valid, and the deadline itself is already too late.
        return owner && owner->_attempt == number && stillValid && stillValid()
            && clock->monotonicMs() < deadlineMs;
    }
};

NativePasskeyLogin::NativePasskeyLogin(QUrl baseUri, SendAction sendAction, OpenBrowser openBrowser, qv::Clock* clock,
                                       std::function<QString()> newNonce, QObject* parent)
    : QObject(parent),
      _baseUri(std::move(baseUri)),
      _sendAction(std::move(sendAction)),
      _openBrowser(std::move(openBrowser)),
      _clock(clock ? clock : &qv::Clock::system()),
      _newNonce(newNonce ? std::move(newNonce) : std::function<QString()>(&NativePasskeyLogin::_secureNonce))
{
}

NativePasskeyLogin::~NativePasskeyLogin()
{
    // Runs while the members still exist, so a login that is still waiting ends with the cancelled
    // message instead of waiting forever.
    cancel();
}

QString NativePasskeyLogin::_secureNonce()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // The buffer is filled as eight 32-bit words, so its size must stay a multiple of 4. The 256
    // bits give 43 base64 characters at 6 bits each, the length isValidNonce demands.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool NativePasskeyLogin::isValidNonce(const QString& nonce)
{
    static const QRegularExpression pattern = qv::wholeRegex(QStringLiteral("[A-Za-z0-9_-]{43}"));
    return qv::wholeMatch(pattern, nonce);
}

void NativePasskeyLogin::ensureCurrent(const Attempt& attempt)
{
    if (!attempt.current())
        throw QvApiException(abandoned);
}

void NativePasskeyLogin::cancel()
{
    // Advances before the signal is completed, so the work behind the login is already out of date
    // when the login resumes.
    ++_attempt;
    if (_cancelSignal && !_cancelSignal->isReady()) {
        // A copy: completing it resumes the running login, which clears the member.
        auto signal = *_cancelSignal;
        signal.setException(std::make_exception_ptr(QvApiException(cancelled)));
    }
}

QCoro::Task<qv::Json> NativePasskeyLogin::login(std::function<bool()> stillValid, bool remember)
{
    // A second call fails here before it changes anything, so the running sign-in keeps its
    // number, timer and signal.
    if (_active)
        throw QvApiException(alreadyRunning);
    _active = true;
    const quint64 number = ++_attempt;
    QPointer<NativePasskeyLogin> self(this);

    // The first of the sign-in's own outcome, the overall timer and `cancel` settles the result.
    qv::SharedFuture<qv::Json> outcome;
    // Shares its state with outcome, which is how cancel can settle the result this coroutine
    // awaits.
    _cancelSignal = outcome;
    _cancelSignalAttempt = number;
    std::unique_ptr<qv::Timer> timer = _clock->createTimer();
    QObject::connect(timer.get(), &qv::Timer::timeout, timer.get(),
                     [outcome]() mutable { outcome.setException(std::make_exception_ptr(QvApiException(expired))); });
    timer->start(overallLimitMs, true);

    auto attempt = std::make_shared<Attempt>();
    attempt->owner = self;
    attempt->number = number;
    attempt->stillValid = std::move(stillValid);
    attempt->clock = _clock;
    // The timer settles login, while this deadline stops perform. Started at 10000 ms, the attempt
    // is current up to 309999 and over at 310000.
    attempt->deadlineMs = _clock->monotonicMs() + overallLimitMs;

    // Runs on its own; once the attempt has ended, it stops at its next check and nobody reads its outcome.
    auto run = [](qv::SharedFuture<qv::Json> outcome, QCoro::Task<qv::Json> work) -> QCoro::Task<void> {
        try {
            qv::Json value = co_await work;
            outcome.setValue(std::move(value));
        } catch (...) {
            outcome.setException(std::current_exception());
        }
    };
    // The lambda captures nothing and takes its inputs as parameters, which are kept in the
    // coroutine's frame, so the work can go on after the lambda and login are gone.
    run(outcome, perform(attempt, remember));

    // The failure is kept rather than thrown at once, so that success, error, timeout and
    // cancellation all pass through the same cleanup.
    std::exception_ptr failure;
    qv::Json reply;
    try {
        reply = co_await outcome;
    } catch (const HttpError& error) {
        // A request that timed out is reported like the overall limit; other HTTP errors reach the
        // caller unchanged.
        failure = error.isTimeout() ? std::make_exception_ptr(QvApiException(expired)) : std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }

    // The timer may be inside its own timeout emission: delete it once that has unwound.
    timer->stop();
    timer.release()->deleteLater();
    // The client may have been destroyed during the wait; from here its members are touched only
    // if it still exists.
    if (self) {
        // Ends the attempt for work that is still running. If the timer settled attempt 1, the
        // counter goes to 2; if cancel already made it 2, it stays there.
        if (_attempt == number)
            ++_attempt;
        _active = false;
        if (_cancelSignalAttempt == number)
            _cancelSignal.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return reply;
}

QCoro::Task<qv::Json> NativePasskeyLogin::perform(std::shared_ptr<Attempt> attempt, bool remember)
{
    ensureCurrent(*attempt);
    const std::function<bool()> current = [attempt] { return attempt->current(); };
    // Everything this coroutine needs of the client is copied before its first wait.
    const SendAction send = _sendAction;
    const OpenBrowser openBrowser = _openBrowser;
    const QUrl baseUri = _baseUri;
    qv::Clock* clock = _clock;
    const std::function<QString()> newNonce = _newNonce;

    const qv::Json status = co_await send(QStringLiteral("passkey_status"), qv::Json::object(), current);
    ensureCurrent(*attempt);
    const auto available = status.find("available");
    // Only a real boolean true counts; the text "true" or the number 1 is treated as unavailable.
    if (available == status.end() || !available->is_boolean() || !available->get<bool>())
        throw QvApiException(unavailable);

    const QString nonce = newNonce();
    // The generator can be supplied from outside, so its result is checked before it is sent. The
    // same nonce then accompanies the start request and each completion request.
    if (!isValidNonce(nonce))
        throw QvApiException(badNonce);
    qv::Json startFields = qv::Json::object();
    startFields["nonce"] = qv::toStd(nonce);
    const qv::Json start = co_await send(QStringLiteral("native_passkey_login_start"), startFields, current);
    ensureCurrent(*attempt);

    const auto ticketValue = start.find("ticket");
    const auto urlValue = start.find("url");
    const QString ticket =
        ticketValue != start.end() && ticketValue->is_string() ? qv::toQString(*ticketValue) : QString();
    const std::optional<QUrl> link =
        urlValue != start.end() && urlValue->is_string() ? qv::parseStrictUrl(qv::toQString(*urlValue)) : std::nullopt;
    // Resolved as a relative address: a base path of /app/ gives /app/passkey.html, but /app
    // without the slash gives /passkey.html.
    const QUrl page = baseUri.resolved(QUrl(QStringLiteral("passkey.html")));
    // A missing or non-text ticket has become an empty string and is refused here. A ticket of 200
    // characters passes, one of 201 does not.
    bool valid = ticketValue != start.end() && ticketValue->is_string() && !ticket.isEmpty() && ticket.size() <= 200
        && link && acceptedPageScheme(*link) && !qv::hasUserInfo(*link) && qv::sameOrigin(*link, baseUri)
        && link->path() == page.path() && !link->hasFragment();
    if (valid) {
        // The query must hold the ticket from the same reply and nothing else, so an extra or
        // repeated parameter is refused. Values are compared decoded: a%2Bb matches the ticket
        // a+b.
        const QUrlQuery query(*link);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        valid = items.size() == 1 && items.first().first == QLatin1String("ticket") && items.first().second == ticket;
    }
    if (!valid)
        throw QvApiException(badLink);

    const bool opened = co_await openBrowser(*link);
    if (!opened)
        throw QvApiException(noBrowser);
    ensureCurrent(*attempt);

    for (int i = 0;; ++i) {
        // Requests 0 to 149 are sent and the next round fails. The 150 pauses of 2000 ms alone
        // fill the 300000 ms limit, so the deadline normally comes first.
        if (i >= maxCompletionRequests)
            throw QvApiException(expired);
        ensureCurrent(*attempt);
        qv::Json fields = qv::Json::object();
        fields["ticket"] = qv::toStd(ticket);
        fields["nonce"] = qv::toStd(nonce);
        fields["remember"] = remember;
        qv::Json reply = co_await send(QStringLiteral("native_passkey_login_complete"), fields, current);
        ensureCurrent(*attempt);
        const auto user = reply.find("user");
        const auto csrf = reply.find("csrf");
        // The key is tested before at(), which throws when it is missing. An id that is null, zero
        // or negative does not count as signed in.
        const bool signedIn = user != reply.end() && user->is_object() && user->contains("id")
            && qvNullableInt(user->at("id")).value_or(0) > 0 && csrf != reply.end() && csrf->is_string()
            && !csrf->get<std::string>().empty();
        if (signedIn)
            co_return reply;
        const auto pending = reply.find("pending");
        // A reply with neither a session nor pending set to true ends the sign-in at once instead
        // of being polled again.
        if (pending == reply.end() || !pending->is_boolean() || !pending->get<bool>())
            throw QvApiException(badReply);
        // Uses the local copy of the clock, since the client may be gone by now. The check at the
        // top of the loop then catches an attempt that ended during the pause.
        co_await clock->sleep(pollPeriodMs);
    }
}
