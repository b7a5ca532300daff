/*
 * Extracts a study code by trimming the text, trying the bare code if allowed, then matching the
 * whole text against a single pattern of accepted links.
 */
#include "models/study_invite.h"

#include "core/whole_match.h"
#include "models/game_activity_artwork.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kMaxLinkLength = 2048;

} // namespace

QString serviceInvitationHost()
{
    return QStringLiteral(QUORVANE_INVITE_HOST);
}

std::optional<QString> parseStudyInvite(const QString& text, bool allowCode)
{
    static const QRegularExpression code = qv::wholeRegex(QStringLiteral("[a-f0-9]{64}"));
    const QString t = text.trimmed();
    if (allowCode && qv::wholeMatch(code, t))
        return t;
    // The length limit comes after the bare code test and so concerns links only. Escapes,
    // backslashes and dot segments are refused outright, never decoded or resolved.
    if (t.size() > kMaxLinkLength || t.contains(QLatin1Char('%')) || t.contains(QLatin1Char('\\')) ||
        t.contains(QLatin1String("/../")) || t.contains(QLatin1String("/./")))
        return std::nullopt;
    const QString web = QRegularExpression::escape(GameActivityArtwork::serviceWebHost());
    const QString invite = QRegularExpression::escape(serviceInvitationHost());
    // Compared with case: the hosts as configured (lower case), the paths as the service writes them.
    static const QRegularExpression links = qv::wholeRegex(
        QStringLiteral("(?:https://%1/study/|https://(?:www\\.)?%2/invite/study/|quorvane://study/|"
                       "https://(?:www\\.)?%2/app\\.html\\?(?:study_invite|invite_code)=)([a-f0-9]{64})")
            .arg(invite, web));
    const QRegularExpressionMatch match = qv::wholeMatchResult(links, t);
    if (!match.hasMatch())
        return std::nullopt;
    // The other groups are non-capturing, so group 1 holds the code whichever link form matched.
    return match.captured(1);
}
