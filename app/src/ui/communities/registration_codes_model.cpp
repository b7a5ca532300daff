/*
 * Lists, creates and revokes registration invitation codes for a dialog. The public entry points
 * start the load, create and revoke coroutines without waiting; these call the functions held in
 * `_access` and replace `_codes` with the list that comes back. Each change is announced by
 * changed(), after which codes() rebuilds the rows. After every wait the model checks that it
 * still exists and is still shown before it touches its state. API failures reach the user through
 * notice().
 */
#include "ui/communities/registration_codes_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/private_clipboard.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/preferences/streamer_mode_service.h"
#include "state/app_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

namespace qv::communities {

namespace {

RegistrationCodesAccess& registrationCodesDefault()
{
    // Built on first use, so it does not depend on the order in which other static objects are
    // initialised.
    static RegistrationCodesAccess access;
    return access;
}

// A value "as sent": a text as it is, a number in its digits; `fallback` when absent or null.
QString shownAsSent(const Json& value, const QString& fallback)
{
    if (value.is_null())
        return fallback;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // A number is printed by the JSON library itself, so 3 reads "3" whatever the language's
    // number format.
    return QString::fromStdString(value.dump());
}

} // namespace

RegistrationCodesAccess RegistrationCodesAccess::over(AppController* controller)
{
    // The closures may outlive the controller. The weak pointer turns empty when it is destroyed,
    // and the three requests then throw an API exception, which the model shows as a notice.
    QPointer<AppController> owner(controller);
    RegistrationCodesAccess access;
    access.codes = [owner]() -> QCoro::Task<std::vector<Json>> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->server().servers.registrationInviteCodes();
    };
    access.create = [owner](QString label, qint64 uses) -> QCoro::Task<Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->server().servers.createRegistrationInviteCode(std::move(label), uses);
    };
    access.revoke = [owner](qint64 id) -> QCoro::Task<std::vector<Json>> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->server().servers.revokeRegistrationInviteCode(id);
    };
    // Asked afresh at each call and never stored, which is what allows create() to check again
    // after its wait.
    access.invitesProtected = [] { return StreamerModeService::instance().protects(StreamerSensitiveKind::invites); };
    access.copySecret = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setMimeData(qv::privateClipboardText(text).release());
    };
    access.siteAdmin = [owner] { return owner && owner->user() && owner->user()->role() == u"admin"; };
    access.watch = [owner](QObject* receiver, std::function<void()> onChange) {
        // The receiver is the context of the connection, so the callback is dropped when the
        // receiver is destroyed.
        if (owner)
            QObject::connect(owner, &AppController::changed, receiver, std::move(onChange));
    };
    return access;
}

void RegistrationCodesAccess::setDefault(RegistrationCodesAccess access)
{
    // Affects only models built later: each model takes its own copy of the access when it is
    // constructed.
    registrationCodesDefault() = std::move(access);
}

const RegistrationCodesAccess& RegistrationCodesAccess::defaultAccess()
{
    return registrationCodesDefault();
}

RegistrationCodesModel::RegistrationCodesModel(QObject* parent)
    : RegistrationCodesModel(RegistrationCodesAccess::defaultAccess(), parent)
{
}

RegistrationCodesModel::RegistrationCodesModel(RegistrationCodesAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
    // The rows contain translated words, so a change of language must make the view read them
    // again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &RegistrationCodesModel::changed);
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

QVariantList RegistrationCodesModel::codes() const
{
    QVariantList rows;
    AppLanguage& language = AppLanguage::current();
    for (const Json& code : _codes) {
        const Json& revokedAt = qv::models::field(code, "revoked_at");
        // Any value other than null counts as revoked; the date itself is not read.
        const bool revoked = !revokedAt.is_null();
        const QString label = qv::models::textOf(code, "label");
        // A label "Amis" with 2 uses out of 5 gives "Amis · 2/5". Without counts it becomes "Amis
        // · 0/∞". A label that is text but empty stays empty, since the replacement wording is for
        // a label that is not text.
        QString line = (qv::models::field(code, "label").is_string() ? label : language.text(QStringLiteral(QV_TR_KEY("Sans libellé")))) +
                       QStringLiteral(" · ") + shownAsSent(qv::models::field(code, "uses_count"), QStringLiteral("0")) + u'/' +
                       shownAsSent(qv::models::field(code, "max_uses"), QStringLiteral("∞"));
        if (revoked)
            line += language.text(QStringLiteral(QV_TR_KEY(" · révoqué")));
        rows.push_back(QVariantMap{{QStringLiteral("id"), qvInt(qv::models::field(code, "id"))},
                                   {QStringLiteral("code"), qv::models::textOf(code, "code")},
                                   {QStringLiteral("line"), line},
                                   {QStringLiteral("revoked"), revoked}});
    }
    return rows;
}

void RegistrationCodesModel::setLabel(const QString& label)
{
    // Setting the same text again is silent, which keeps a field bound in both directions from
    // looping.
    if (_label != label) {
        _label = label;
        emit changed();
    }
}

void RegistrationCodesModel::setUses(const QString& uses)
{
    if (_uses != uses) {
        _uses = uses;
        emit changed();
    }
}

// There are three outcomes. "12" and "+3" give their number; an empty text, "abc" or "2.5" gives
// 0; "-1" or a number above maxUses gives none, which makes create() do nothing.
std::optional<qint64> RegistrationCodesModel::usesOf(const QString& text)
{
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return 0;
    bool fits = false;
    const qint64 uses = trimmed.toLongLong(&fits);
    // Digits beyond the integer range are a number too, far out of range.
    if (!fits || uses < 0 || uses > maxUses)
        return std::nullopt;
    return uses;
}

void RegistrationCodesModel::open()
{
    startQuietly(load(), "registration codes", lcUi());
}

void RegistrationCodesModel::createCode()
{
    startQuietly(create(), "registration code creation", lcUi());
}

void RegistrationCodesModel::revokeCode(qint64 codeId)
{
    startQuietly(revoke(codeId), "registration code revocation", lcUi());
}

QCoro::Task<void> RegistrationCodesModel::load()
{
    if (!_access.codes)
        co_return;
    // Taken before the wait, while the model surely exists. Afterwards it is tested before
    // `_shown`, because reading a member of a destroyed model would be invalid.
    const StaleGuard alive(this);
    try {
        std::vector<Json> codes = co_await _access.codes();
        if (!alive.stillCurrent() || !_shown)
            co_return;
        _codes = std::move(codes);
        _loading = false;
        emit changed();
    } catch (const QvApiException& failure) {
        if (!alive.stillCurrent() || !_shown)
            co_return;
        // The codes already listed are kept when a reload fails.
        _loading = false;
        emit changed();
        emit notice(failure.message());
    }
}

QCoro::Task<void> RegistrationCodesModel::create()
{
    const std::optional<qint64> uses = usesOf(_uses);
    // Silently nothing while busy, while invitations are hidden or for uses out of range.
    if (_busy || !_access.create || (_access.invitesProtected && _access.invitesProtected()) || !uses)
        co_return;
    // Nothing is awaited between the test of `_busy` and this line, so a second click cannot start
    // another creation.
    _busy = true;
    emit changed();
    const StaleGuard alive(this);
    try {
        const Json reply = co_await _access.create(_label, *uses);
        if (!alive.stillCurrent() || !_shown)
            co_return;
        // The reply carries the complete list under "codes" and the new code alone under "code".
        _codes = qv::models::mapList(qv::models::field(reply, "codes"));
        // The fields are emptied only after a success, so a refused creation leaves the entries
        // ready for another try.
        _label.clear();
        _uses.clear();
        emit changed();
        // Streamer mode may have come on meanwhile: the code is then not copied.
        if (!(_access.invitesProtected && _access.invitesProtected()) && _access.copySecret)
            _access.copySecret(qv::models::textOf(reply, "code"));
        emit notice(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Code d’invitation créé."))));
    } catch (const QvApiException& failure) {
        if (alive.stillCurrent() && _shown)
            emit notice(failure.message());
    } catch (...) {
        // Any other failure goes on, but never leaves the dialog busy.
        if (alive.stillCurrent()) {
            _busy = false;
            emit changed();
        }
        throw;
    }
    // Reached after a success and after an API failure alike. The guard is tested again because a
    // receiver of the signals above may have deleted the model.
    if (alive.stillCurrent()) {
        _busy = false;
        emit changed();
    }
}

QCoro::Task<void> RegistrationCodesModel::revoke(qint64 codeId)
{
    if (!_access.revoke)
        co_return;
    const StaleGuard alive(this);
    try {
        std::vector<Json> codes = co_await _access.revoke(codeId);
        if (!alive.stillCurrent() || !_shown)
            co_return;
        // The reply is the whole list after the revocation, so no row has to be found and edited
        // here.
        _codes = std::move(codes);
        emit changed();
    } catch (const QvApiException& failure) {
        // A failed revocation leaves the list as it was and only reports the message.
        if (alive.stillCurrent() && _shown)
            emit notice(failure.message());
    }
}

} // namespace qv::communities
