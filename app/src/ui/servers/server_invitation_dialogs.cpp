/*
 * Turns an invitation code into a preview and, once the member confirms, into a joined and
 * selected server. JoinServerDialogModel::submit parses the input, notes the member and session,
 * and hands the code to `openPreview`; the outcome comes back through previewClosed. In the
 * preview, load must have filled `_preview` before join does anything. Both coroutines test
 * `stillValid` after a wait, because the model may have been deleted, dismissed or left by its
 * member meanwhile.
 */
#include "ui/servers/server_invitation_dialogs.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "state/invitation_links.h"

#include <QPointer>

using qv::Json;

namespace {

// 0 stands for nobody signed in.
qint64 signedInMember(const ServerWorkspaceAccess& access)
{
    return access.signedInMemberId ? access.signedInMemberId() : 0;
}

qv::StaleGuard sessionGuard(const ServerWorkspaceAccess& access)
{
    return access.currentGuard ? access.currentGuard() : qv::StaleGuard(nullptr);
}

} // namespace

// The member and session are taken once, here. The initialisers read `*_access` because the
// parameter has already been moved from, so `_access` must stay declared before `_owner` and
// `_session`.
ServerInvitationPreviewModel::ServerInvitationPreviewModel(std::shared_ptr<const ServerWorkspaceAccess> access, QString code,
                                                           QObject* parent)
    : QObject(parent), _access(std::move(access)), _code(std::move(code)), _owner(signedInMember(*_access)),
      _session(sessionGuard(*_access))
{
    // name and memberLine translate at each read, so announcing a change is enough to show them in
    // the new language.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerInvitationPreviewModel::changed);
}

// The test against 0 is needed: with nobody signed in at either time, both sides of the comparison
// would be 0 and match.
bool ServerInvitationPreviewModel::current() const
{
    return _shown && _owner != 0 && signedInMember(*_access) == _owner && _session.stillCurrent();
}

QString ServerInvitationPreviewModel::text(const char* key) const
{
    return _preview ? qv::models::textOf(*_preview, key) : QString();
}

QString ServerInvitationPreviewModel::name() const
{
    const QString name = text("name");
    return name.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Serveur"))) : name;
}

QString ServerInvitationPreviewModel::description() const
{
    return text("description");
}

bool ServerInvitationPreviewModel::hasIcon() const
{
    return !text("icon_path").trimmed().isEmpty();
}

// Empty when the path is blank or there is no `mediaSource`. Trimming serves only the test; the
// path is passed on as received.
QUrl ServerInvitationPreviewModel::iconSource() const
{
    const QString path = text("icon_path");
    return path.trimmed().isEmpty() || !_access->mediaSource ? QUrl() : _access->mediaSource(path);
}

QUrl ServerInvitationPreviewModel::bannerSource() const
{
    const QString path = text("banner_path");
    return path.trimmed().isEmpty() || !_access->mediaSource ? QUrl() : _access->mediaSource(path);
}

// A `member_count` of 12 with `is_official` true fills in "12 membre(s) · Serveur officiel", in
// the member's language.
QString ServerInvitationPreviewModel::memberLine() const
{
    if (!_preview)
        return QString();
    const QVariantMap count{{QStringLiteral("count"), qvInt(qv::models::field(*_preview, "member_count"))}};
    return AppLanguage::current().text(qvBool(qv::models::field(*_preview, "is_official"))
                                           ? QStringLiteral(QV_TR_KEY("{count} membre(s) · Serveur officiel"))
                                           : QStringLiteral(QV_TR_KEY("{count} membre(s)")),
                                       count);
}

// Only the label depends on `already_member`; join takes the same steps in both cases.
QString ServerInvitationPreviewModel::joinLabel() const
{
    return _preview && qvBool(qv::models::field(*_preview, "already_member")) ? QStringLiteral(QV_TR_KEY("Ouvrir le serveur"))
                                                                               : QStringLiteral(QV_TR_KEY("Rejoindre le serveur"));
}

QCoro::Task<void> ServerInvitationPreviewModel::load()
{
    // The coroutine can outlive the model. `self` becomes null on deletion, and `access` is copied
    // so that it stays usable without `this`.
    QPointer<ServerInvitationPreviewModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const std::function<bool()> stillValid = [self] { return self && self->current(); };
    if (!current() || !access->serverInvitePreview)
        co_return;
    try {
        Json invitation = co_await access->serverInvitePreview(_code, _owner, stillValid);
        if (!stillValid())
            co_return;
        // A reply that is not an object becomes an empty one, so the preview still counts as
        // loaded and the getters use their fallbacks.
        self->_preview = invitation.is_object() ? std::move(invitation) : Json::object();
        emit self->changed();
    } catch (const QvApiException& error) {
        // An error for a member who has left is dropped. Otherwise the text also ends loading(),
        // which needs it empty.
        if (stillValid()) {
            self->_errorText = error.message();
            emit self->changed();
        }
    } catch (const std::exception&) {
        if (stillValid()) {
            self->_errorText = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible de consulter cette invitation.")));
            emit self->changed();
        }
    }
}

void ServerInvitationPreviewModel::joinNow()
{
    qv::startDetached(join());
}

QCoro::Task<void> ServerInvitationPreviewModel::join()
{
    // `_joining` turns away a second click, and without a loaded preview there is nothing to
    // confirm.
    if (_joining || !_preview || !current())
        co_return;
    _joining = true;
    _errorText.clear();
    emit changed();
    QPointer<ServerInvitationPreviewModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const std::function<bool()> stillValid = [self] { return self && self->current(); };
    // Read before the first wait, while `_preview` is certain to exist.
    const qint64 serverId = qvInt(qv::models::field(*_preview, "server_id"));
    try {
        co_await access->joinServerInvite(_code, _owner, stillValid);
        if (!stillValid())
            co_return;
        // The refresh comes before the selection, so that the newly joined server can be in the
        // list when it is selected.
        co_await access->refreshAll();
        if (!stillValid())
            co_return;
        // Without a server id nothing is selected.
        if (serverId > 0)
            co_await access->selectServer(serverId);
        if (!stillValid())
            co_return;
        // Both flags change before the signal, so a close or accountChanged called from its
        // handler does not emit a second result.
        self->_joining = false;
        self->_shown = false;
        emit self->finished(1);
        co_return;
    } catch (const QvApiException& error) {
        if (stillValid())
            self->_errorText = error.message();
    } catch (const std::exception&) {
        if (stillValid())
            self->_errorText =
                AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible de rejoindre ce serveur. Réessayez.")));
    }
    // Reached after an error. It tests `_shown` and not `stillValid`, so the button is released
    // even if the session changed during the wait.
    if (self && self->_shown) {
        self->_joining = false;
        emit self->changed();
    }
}

// While joining, the result is left to join, which emits 1 itself on success.
void ServerInvitationPreviewModel::close(bool result)
{
    if (_joining || !_shown)
        return;
    _shown = false;
    emit finished(result ? 1 : 0);
}

// Unlike close, this also works while joining. The later replies then find `_shown` false and
// stop.
void ServerInvitationPreviewModel::accountChanged()
{
    if (!_shown || current())
        return;
    _shown = false;
    emit finished(-1);
}

JoinServerDialogModel::JoinServerDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

QString JoinServerDialogModel::submitLabel() const
{
    return _busy ? QStringLiteral(QV_TR_KEY("Connexion…")) : QStringLiteral(QV_TR_KEY("Rejoindre"));
}

void JoinServerDialogModel::submit(const QString& input)
{
    if (_busy || !_shown)
        return;
    const std::optional<QString> code = parseServerInvite(input, true);
    if (!code) {
        emit notice(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Ajoutez un lien Quorvane ou un code d’invitation valide."))));
        return;
    }
    // Taken at each submission, so previewClosed compares with the member who sent this code.
    _owner = signedInMember(*_access);
    _session = sessionGuard(*_access);
    // Set before `openPreview` runs, because previewClosed ignores a result that arrives while
    // `_busy` is false.
    _busy = true;
    emit changed();
    if (openPreview)
        openPreview(*code);
}

// Each awaited result frees the dialog, but only 1 from the same member and session closes it.
// After 0 or -1 it stays open for another code.
void JoinServerDialogModel::previewClosed(int result)
{
    if (!_busy || !_shown)
        return;
    _busy = false;
    emit changed();
    if (result == 1 && _owner != 0 && signedInMember(*_access) == _owner && _session && _session->stillCurrent()) {
        _shown = false;
        emit finished();
    }
}
