// The settings page on the stand-in: "update_profile" keeps the member's application theme (one of the
// built-in palettes; the other fields of the form are answered as they are stored), and the pages the
// settings open in the browser: the three legal documents and the passkeys page of "app.html".
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QSet>

namespace qv::standin {

namespace {

// The set is built on the first call and the same one is handed out by reference afterwards.
// Matching is exact, so "ocean" is a known key and "Ocean" is not.
const QSet<QString>& builtInThemes()
{
    static const QSet<QString> keys{
        QStringLiteral("midnight"), QStringLiteral("ocean"), QStringLiteral("forest"), QStringLiteral("ember"),
        QStringLiteral("amoled"), QStringLiteral("violet"), QStringLiteral("rose"), QStringLiteral("slate"),
        QStringLiteral("jade"), QStringLiteral("aurora"), QStringLiteral("crimson"), QStringLiteral("ivory"),
        QStringLiteral("cobalt"), QStringLiteral("grape"), QStringLiteral("steam")};
    return keys;
}

HttpReply settingsPage(int status, const QString& title, const QString& paragraph)
{
    // Callers pass plain text, not markup: title and paragraph are both escaped before they enter
    // the page.
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    // The two-argument arg() fills the placeholders in one pass, so a "%2" inside the title would
    // stay as text. toUtf8() has to agree with the charset announced above, or the accented
    // letters would break.
    reply.body = QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\"><title>%1</title>"
                                "<body><h1>%1</h1><p>%2</p></body></html>")
                     .arg(title.toHtmlEscaped(), paragraph.toHtmlEscaped())
                     .toUtf8();
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store, private")));
    reply.headers.append(qMakePair(QByteArray("Referrer-Policy"), QByteArray("no-referrer")));
    // With default-src 'none' the browser loads no script, style or image, so a page that needs
    // one of these also needs a wider policy here.
    reply.headers.append(qMakePair(QByteArray("Content-Security-Policy"),
                                   QByteArray("default-src 'none'; form-action 'none'; frame-ancestors 'none'")));
    return reply;
}

} // namespace

// Paths are compared whole and without a leading slash. Keep this list in step with
// handleSettingsPage: a path added only here would get that method's closing generic page.
bool StandinService::isSettingsPage(const QString& path)
{
    return path == QLatin1String("conditions.html") || path == QLatin1String("confidentialite.html") ||
           path == QLatin1String("status.html") || path == QLatin1String("app.html");
}

HttpReply StandinService::handleSettingsPage(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    if (request.path == QLatin1String("conditions.html"))
        return settingsPage(200, QStringLiteral("Conditions d’utilisation"),
                            QStringLiteral("Les règles d’utilisation du service de démonstration."));
    if (request.path == QLatin1String("confidentialite.html"))
        return settingsPage(200, QStringLiteral("Confidentialité"),
                            QStringLiteral("Ce serveur de démonstration garde ses données sur cette machine."));
    if (request.path == QLatin1String("status.html"))
        return settingsPage(200, QStringLiteral("État des services"), QStringLiteral("Tous les services fonctionnent."));
    // The three documents have returned by now, so this is where "app.html" arrives.
    // "app.html?settings=passkeys" gets the passkeys page, and another value or none falls through
    // to the generic page.
    if (request.query.queryItemValue(QStringLiteral("settings")) == QLatin1String("passkeys"))
        return settingsPage(200, QStringLiteral("Passkeys"),
                            QStringLiteral("Les passkeys du compte se gèrent ici. Connectez-vous pour en ajouter."));
    return settingsPage(200, QStringLiteral("Quorvane"), QStringLiteral("Ouvrez l’application Quorvane."));
}

QString StandinService::storedAppTheme(qint64 userId)
{
    // The table is created on first use, and IF NOT EXISTS makes later calls harmless.
    // actionUpdateProfile relies on this side effect before it writes.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_app_themes (user_id INTEGER PRIMARY KEY, theme TEXT NOT NULL)"));
    const auto row = _db->one(QStringLiteral("SELECT theme FROM member_app_themes WHERE user_id = ?"), {userId});
    return row ? row->value(0).toString() : QStringLiteral("midnight");
}

void StandinService::actionUpdateProfile(ActionContext& ctx)
{
    const qint64 userId = ctx.session->userId;
    storeProfileEdits(ctx); // the profile form's fields (standin_profile_edit.cpp)
    const auto theme = ctx.body.find("theme");
    // A form without "theme" leaves the stored choice as it is; a null, a number or an unknown key
    // is refused with 422.
    if (theme != ctx.body.end()) {
        if (!theme->is_string() || !builtInThemes().contains(toQString(*theme)))
            throw ApiError{422, invalidFieldText("theme")};
        // Called for its table creation, the result is dropped: on a fresh database the INSERT
        // below would otherwise fail.
        storedAppTheme(userId);
        // user_id is the primary key, so saving "ocean" and then "ember" leaves a single row
        // holding "ember".
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO member_app_themes (user_id, theme) VALUES (?, ?)"),
                  {userId, toQString(*theme)});
    }
    Json user = userJson(userId, true);
    user["profile_theme"] = storedProfileTheme(userId);
    ctx.reply.body["user"] = std::move(user);
}

} // namespace qv::standin
