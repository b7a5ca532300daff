#pragma once
// The page the browser shows when it comes back from the Discord sign-in to the loopback listener.
#include <QString>

#include <optional>

namespace qv::shell {

// Where the page template and the product icon are read from (resources of this library by default).
struct DiscordConfirmationAssets {
    QString templatePath = QStringLiteral(":/quorvane/shell/assets/discord-confirmation.html");
    QString logoPath = QStringLiteral(":/quorvane/shell/assets/branding/quorvane-icon.png");
};

// Fills every placeholder of the template, values escaped for a double-quoted HTML attribute. Throws
// QvFormatError("Invalid CSP nonce.") when the nonce is not 16 to 128 characters of [A-Za-z0-9_-].
QString renderDiscordConfirmation(const QString& templateText, bool success, const QString& nonce,
                                  const QString& logoBase64);

// The filled page, or none when an asset cannot be read (the listener then sends its fixed page).
std::optional<QString> loadDiscordConfirmation(bool success, const QString& nonce,
                                               const DiscordConfirmationAssets& assets = {});

// Sent instead when the page cannot be made.
QString discordFallbackPage();

} // namespace qv::shell
