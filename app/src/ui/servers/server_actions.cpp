/*
 * Carries out the two actions as coroutines that answer a translated notice, or nothing when there
 * is nothing to say. Both take a guard before the request and check it, along with `shown`, after
 * it, so a reply that arrives too late stays silent. Copying also checks invitation privacy on
 * both sides of the wait.
 */
#include "ui/servers/server_actions.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "state/invitation_links.h"

namespace qv::servers {

const QString kInvitesHidden = QStringLiteral(QV_TR_KEY("Les invitations sont masquées par le mode streamer."));
const QString kInviteCopied = QStringLiteral(QV_TR_KEY("Lien d’invitation copié."));
const QString kInviteUnusable = QStringLiteral(QV_TR_KEY("Le lien d’invitation reçu est invalide."));
const QString kReportSent = QStringLiteral(QV_TR_KEY("Signalement envoyé."));

std::optional<QUrl> invitationLinkFor(const QUrl& baseUri, const Json& reply)
{
    return qvServerInviteShareUri(baseUri, reply);
}

// The access is taken by value, so the coroutine keeps its own copy of the callbacks while it is
// suspended.
QCoro::Task<std::optional<QString>> copyServerInvite(ServerWorkspaceAccess access, qint64 serverId,
                                                     std::function<bool()> shown)
{
    // Checked before the request, so no invitation is created while invitations are hidden.
    if (access.invitesProtected())
        co_return AppLanguage::current().text(kInvitesHidden);
    // Taken before the wait; a guard made afterwards could not notice a change during it.
    const StaleGuard current = access.currentGuard();
    Json reply;
    try {
        reply = co_await access.createServerInvite(serverId);
    } catch (const QvApiException& error) {
        // An API error is subject to the same silence as a late success. Other exceptions pass on
        // to the awaiting caller.
        if (shown() && current.stillCurrent())
            co_return error.message();
        co_return std::nullopt;
    }
    // Streamer mode switched on meanwhile: nothing is copied, and nothing said.
    if (!shown() || !current.stillCurrent() || access.invitesProtected())
        co_return std::nullopt;
    const std::optional<QUrl> link = invitationLinkFor(access.baseUri(), reply);
    if (!link)
        co_return AppLanguage::current().text(kInviteUnusable);
    // Percent-encoded, so the pasted text holds no raw spaces or non-ASCII characters.
    access.copyText(link->toString(QUrl::FullyEncoded));
    co_return AppLanguage::current().text(kInviteCopied);
}

QCoro::Task<std::optional<QString>> reportServer(ServerWorkspaceAccess access, qint64 serverId, QString reason,
                                                 std::function<bool()> shown)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty() || !shown())
        co_return std::nullopt;
    const StaleGuard current = access.currentGuard();
    try {
        co_await access.reportServer(serverId, trimmed);
    } catch (const QvApiException& error) {
        if (shown() && current.stillCurrent())
            co_return error.message();
        co_return std::nullopt;
    }
    if (!shown() || !current.stillCurrent())
        co_return std::nullopt;
    co_return AppLanguage::current().text(kReportSent);
}

} // namespace qv::servers
