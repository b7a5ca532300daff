#pragma once
// What counts as an invitation: the codes and study codes a member pastes or types, the links that carry
// them (the program's own scheme, the invitation host, the website's pages), the tokens the host program
// hands over, and the link shared for a server invitation. The hosts are build settings. Every function is
// pure: an input that is not accepted gives none, never an error.
#include "core/json.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace qv::invites {

// A link is at most this long (trimmed, for the parsers).
inline constexpr qsizetype kMaxLinkLength = 2048;

// The service's web host (also accepted with "www." in front) and the host of its invitation links.
QString webHost();
QString invitationHost();

} // namespace qv::invites

// The invitation code carried by `text` (trimmed): one of the accepted server invitation links, or, with
// `allowCode`, a bare invitation code. Codes keep their case.
std::optional<QString> parseServerInvite(const QString& text, bool allowCode = false);
// The 64-digit study code carried by `text` (trimmed): exactly one of the study link forms, or, with
// `allowCode`, a bare study code.
std::optional<QString> parseStudyInvite(const QString& text, bool allowCode = false);
// A token the host program hands over: an invitation code, or "study:" and a study code. Nothing is trimmed.
bool isNativeInviteToken(const QString& text);
// The link to share for an invitation row ("code", optionally "url"): the row's own link when it is a valid
// invitation link for the same code (absolute https, or relative to the server's address and on its origin),
// else the application page on the server's address with "invite" set to the code; none when the code is
// not an invitation code.
std::optional<QUrl> qvServerInviteShareUri(const QUrl& baseUri, const qv::Json& row);
