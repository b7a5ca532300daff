#include "ui/shell/discord_confirmation.h"

#include "core/whole_match.h"
#include "models/model_errors.h"

#include <QFile>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace qv::shell {

namespace {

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
    if (!wholeMatch(noncePattern, nonce)) {
        throw QvFormatError(QStringLiteral("Invalid CSP nonce."));
    }
    const QString back = QStringLiteral("Revenir à l’application");
    const QString hint = QStringLiteral("Vous pouvez fermer cet onglet une fois revenu dans l’application.");
    const std::vector<std::pair<QString, QString>> values{
        {QStringLiteral("PAGE_TITLE"),
         success ? QStringLiteral("Autorisation terminée") : QStringLiteral("Connexion interrompue")},
        {QStringLiteral("STATE"), success ? QStringLiteral("success") : QStringLiteral("error")},
        {QStringLiteral("SYMBOL"), success ? QStringLiteral("✓") : QStringLiteral("!")},
        {QStringLiteral("HEADING"),
         success ? QStringLiteral("Vous pouvez revenir dans Quorvane") : QStringLiteral("Connexion non terminée")},
        {QStringLiteral("DESCRIPTION"),
         success ? QStringLiteral("Discord a validé l’autorisation. Quorvane termine la vérification sécurisée de "
                                  "votre connexion.")
                 : QStringLiteral("L’autorisation a été annulée ou n’a pas pu être validée. Revenez dans "
                                  "l’application pour réessayer.")},
        {QStringLiteral("TARGET"), QStringLiteral("#close")},
        {QStringLiteral("NONCE"), nonce},
        {QStringLiteral("LOGO"), logoBase64},
        {QStringLiteral("AUTO_RETURN"), QStringLiteral("false")},
        {QStringLiteral("BUTTON"), back},
        {QStringLiteral("HINT"), hint},
    };
    QString page = templateText;
    for (const auto& [key, value] : values) {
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
    return renderDiscordConfirmation(QString::fromUtf8(*page), success, nonce, QString::fromLatin1(logo->toBase64()));
}

QString discordFallbackPage()
{
    return QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\"><title>Quorvane</title>"
                          "<p>Vous pouvez revenir dans Quorvane.</p></html>");
}

} // namespace qv::shell
