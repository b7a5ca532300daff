#include "core/log.h"

#include <QRegularExpression>

// Warnings and errors only unless a developer switches more on through QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcApi, "quorvane.api", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApiRequests, "quorvane.api.requests", QtWarningMsg)
Q_LOGGING_CATEGORY(lcState, "quorvane.state", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "quorvane.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCall, "quorvane.call", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesktop, "quorvane.desktop", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMultiWindow, "quorvane.multiwindow", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHost, "quorvane.host", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStandin, "quorvane.standin", QtWarningMsg)

namespace qv {

namespace {

const auto kCi = QRegularExpression::CaseInsensitiveOption;

// Words that make a field, key or header name secret.
const QString kSecretWord = QStringLiteral("(?:password|passwd|csrf|xsrf|token|ticket|nonce|secret|credential|cookie|session)");

QString maskSecrets(QString text)
{
    const QString mask = kRedactedSecret;
    // Whole header lines ("Cookie: a=b; c=d", "Set-Cookie: …", "Authorization: Bearer …").
    static const QRegularExpression headers(
        QStringLiteral("\\b((?:set-cookie|cookie|authorization|proxy-authorization|x-csrf-token|x-xsrf-token)[ \\t]*:)[^\\r\\n]*"),
        kCi);
    text.replace(headers, QStringLiteral("\\1 ") + mask);
    static const QRegularExpression bearer(QStringLiteral("\\b(bearer|basic)[ \\t]+[A-Za-z0-9._~+/=-]+"), kCi);
    text.replace(bearer, QStringLiteral("\\1 ") + mask);
    // JSON: "someToken": "value" or "password": 1234 (string or bare value).
    static const QRegularExpression jsonValue(
        QStringLiteral("(\"[^\"\\\\]*%1[^\"\\\\]*\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)").arg(kSecretWord), kCi);
    text.replace(jsonValue, QStringLiteral("\\1\"") + mask + QStringLiteral("\""));
    // Forms and queries: password=…&_token=…
    static const QRegularExpression formValue(
        QStringLiteral("(\\b[\\w.\\-\\[\\]]*%1[\\w.\\-\\[\\]]*=)[^&\\s\"']*").arg(kSecretWord), kCi);
    text.replace(formValue, QStringLiteral("\\1") + mask);
    // Plain "password: value" text.
    static const QRegularExpression pairValue(
        QStringLiteral("(\\b[\\w\\-]*%1[\\w\\-]*[ \\t]*:[ \\t]*)(?!\\[masqué\\])[^\\s,;\"']+").arg(kSecretWord), kCi);
    text.replace(pairValue, QStringLiteral("\\1") + mask);
    // ICE credentials in session descriptions.
    static const QRegularExpression ice(QStringLiteral("(a=ice-(?:pwd|ufrag):)\\S+"), kCi);
    text.replace(ice, QStringLiteral("\\1") + mask);
    return text;
}

// Local and network paths. A drive letter counts only when no letter or digit comes right before it, so
// the "s:/" of an address or "file:/" is not taken for a drive.
QString maskPaths(QString text)
{
    static const QRegularExpression network(QStringLiteral("\\\\\\\\[^\\r\\n\"<>]+"));
    static const QRegularExpression drive(QStringLiteral("(?<![A-Za-z0-9])[A-Za-z]:[\\\\/][^\\r\\n\"<>]*"));
    static const QRegularExpression profile(QStringLiteral("/(?:Users|home)/[^\\r\\n\"<>]+"));
    text.replace(network, QStringLiteral("[chemin réseau]"));
    text.replace(drive, QStringLiteral("[chemin local]"));
    text.replace(profile, QStringLiteral("[chemin local]"));
    return text;
}

} // namespace

QString redact(QString text)
{
    return maskPaths(maskSecrets(std::move(text)));
}

QString redactDiagnostic(QString text)
{
    // Addresses go first: a path rule would otherwise eat the path part of an address.
    static const QRegularExpression address(QStringLiteral("https?://[^\\s]+"));
    text = maskSecrets(std::move(text));
    text.replace(address, QStringLiteral("[adresse du serveur]"));
    return maskPaths(std::move(text));
}

} // namespace qv
