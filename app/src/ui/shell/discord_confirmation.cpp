/*
 * Builds the HTML page shown on the browser's return by replacing the {{KEY}} marks of a template
 * with escaped values. The loader reads the template and the logo, then passes them to the
 * renderer together with the outcome and the nonce. When either asset cannot be read it gives
 * none, and the caller can use the fallback page, which needs no file.
 */
#include "ui/shell/discord_confirmation.h"

#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/model_errors.h"

#include <QFile>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace qv::shell {

namespace {

// Escapes in a single pass over the input, so the "&" of an entity just written is not escaped
// again: a<b becomes a&lt;b. An apostrophe passes unchanged, which is why the template's
// attributes need double quotes.
QString attributeEscaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// The page is written in the interface language of the moment the browser comes back.
QString confirmationText(const char* key)
{
    return AppLanguage::current().text(QString::fromUtf8(key));
}

// An empty file that opens gives an empty array, not none; only a failed open counts as
// unreadable.
std::optional<QByteArray> readAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

QString renderDiscordConfirmation(const QString& templateText, bool success, const QString& nonce,
                                  const QString& logoBase64)
{
    static const QRegularExpression noncePattern = wholeRegex(QStringLiteral("[A-Za-z0-9_-]{16,128}"));
    // Checked before any text is filled in, so a bad nonce yields no page at all. The whole text
    // must match, not just a part of it.
    if (!wholeMatch(noncePattern, nonce)) {
        throw QvFormatError(QStringLiteral("Invalid CSP nonce."));
    }
    const QString back = confirmationText(QV_TR_KEY("Revenir à l’application"));
    const QString hint = confirmationText(QV_TR_KEY("Vous pouvez fermer cet onglet une fois revenu dans l’application."));
    // The values are applied in this order on the growing page, so a value must not itself contain
    // the mark of a later key.
    const std::vector<std::pair<QString, QString>> values{
        {QStringLiteral("LANG"), AppLanguage::current().currentCode()},
        {QStringLiteral("PAGE_TITLE"), success ? confirmationText(QV_TR_KEY("Autorisation terminée"))
                                               : confirmationText(QV_TR_KEY("Connexion interrompue"))},
        {QStringLiteral("STATE"), success ? QStringLiteral("success") : QStringLiteral("error")},
        {QStringLiteral("SYMBOL"), success ? QStringLiteral("✓") : QStringLiteral("!")},
        {QStringLiteral("HEADING"),
         success ? confirmationText(QV_TR_KEY("Vous pouvez revenir dans Quorvane"))
                 : confirmationText(QV_TR_KEY("Connexion non terminée"))},
        {QStringLiteral("DESCRIPTION"),
         success ? confirmationText(QV_TR_KEY("Discord a validé l’autorisation. Quorvane termine la vérification "
                                              "sécurisée de votre connexion."))
                 : confirmationText(QV_TR_KEY("L’autorisation a été annulée ou n’a pas pu être validée. Revenez "
                                              "dans l’application pour réessayer."))},
        {QStringLiteral("TARGET"), QStringLiteral("#close")},
        {QStringLiteral("NONCE"), nonce},
        {QStringLiteral("LOGO"), logoBase64},
        {QStringLiteral("AUTO_RETURN"), QStringLiteral("false")},
        {QStringLiteral("BUTTON"), back},
        {QStringLiteral("HINT"), hint},
    };
    QString page = templateText;
    for (const auto& [key, value] : values) {
        // Replaces every occurrence, so the template may repeat a mark such as {{LANG}}. A mark
        // with no entry in the list stays in the page as it is.
        page.replace(QStringLiteral("{{") + key + QStringLiteral("}}"), attributeEscaped(value));
    }
    return page;
}

std::optional<QString> loadDiscordConfirmation(bool success, const QString& nonce,
                                               const DiscordConfirmationAssets& assets)
{
    const auto page = readAsset(assets.templatePath);
    const auto logo = readAsset(assets.logoPath);
    if (!page || !logo) {
        return std::nullopt;
    }
    // Base64 is plain ASCII, so Latin-1 loses nothing and the escaping leaves it unchanged. An
    // invalid nonce still throws from here instead of giving none.
    return renderDiscordConfirmation(QString::fromUtf8(*page), success, nonce, QString::fromLatin1(logo->toBase64()));
}

QString discordFallbackPage()
{
    // Has no style or script, so it needs no nonce to show under the policy the listener sends.
    return QStringLiteral("<!doctype html><html lang=\"") + AppLanguage::current().currentCode() +
           QStringLiteral("\"><meta charset=\"utf-8\"><title>Quorvane</title><p>") +
           confirmationText(QV_TR_KEY("Vous pouvez revenir dans Quorvane.")).toHtmlEscaped() + QStringLiteral("</p></html>");
}

} // namespace qv::shell
