#pragma once
// Study invitations: a study code is 64 lower-case hexadecimal digits, pasted alone or inside one of the
// service's study invitation links.
#include <QString>

#include <optional>

// The study code of `text` (trimmed): one of the link forms exactly, or with `allowCode` the bare code.
std::optional<QString> parseStudyInvite(const QString& text, bool allowCode = false);
// The host of the service's invitation links (a build setting).
QString serviceInvitationHost();
