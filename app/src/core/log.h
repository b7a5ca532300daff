#pragma once
// Logging categories, one per area, and the redaction every text passes through before it is logged or
// shown as a diagnostic. By default only warnings and errors are written; a developer switches more on
// with QT_LOGGING_RULES, e.g. "quorvane.api.requests.debug=true" for one line per request and reply.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcApi)
// Request tracing: every action, HTTP request and reply status.
Q_DECLARE_LOGGING_CATEGORY(lcApiRequests)
Q_DECLARE_LOGGING_CATEGORY(lcState)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcCall)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
Q_DECLARE_LOGGING_CATEGORY(lcMultiWindow)
Q_DECLARE_LOGGING_CATEGORY(lcHost)
Q_DECLARE_LOGGING_CATEGORY(lcStandin)

namespace qv {

// The mark that replaces a secret value.
inline const QString kRedactedSecret = QStringLiteral("[masqué]");

// For logs: masks secret values — Cookie, Set-Cookie, Authorization and CSRF headers; bearer and basic
// credentials; values of JSON keys, form fields and "name: value" pairs whose name contains password,
// passwd, csrf, xsrf, token, ticket, nonce, secret, credential, cookie or session; ICE credentials in
// SDP — then replaces local paths with "[chemin local]" and network paths with "[chemin réseau]".
QString redact(QString text);

// For diagnostics shown to the member: secrets and paths as redact() does, and every http or https
// address (up to the next white space) becomes "[adresse du serveur]".
QString redactDiagnostic(QString text);

} // namespace qv
