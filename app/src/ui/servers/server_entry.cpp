/*
 * Reads one server's JSON entry for display and covers missing fields, so that callers need no
 * checks of their own.
 */
#include "ui/servers/server_entry.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <QTextBoundaryFinder>

namespace qv::servers {

using qv::models::field;

qint64 serverIdOf(const Json& server)
{
    return qvInt(field(server, "id"));
}

using qv::models::textOf;

// Only a missing or non-text name gives the fallback; an empty text comes back empty.
QString serverNameOf(const Json& server)
{
    const Json& name = field(server, "name");
    return name.is_string() ? QString::fromStdString(name.get<std::string>())
                            : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Serveur")));
}

QString serverDescriptionOf(const Json& server)
{
    return textOf(server, "description").trimmed();
}

bool isOwnedServer(const Json& server)
{
    return textOf(server, "role") == u"owner";
}

QString serverInitials(const QString& name)
{
    // Counting graphemes keeps combining marks with their letter: "élan" with é stored as two code
    // units ends at 3 and gives "ÉL".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int end = 0;
    for (int clusters = 0; clusters < 2; ++clusters) {
        const qsizetype next = finder.toNextBoundary();
        // A one-character name stops here with its single cluster; an empty name gives "".
        if (next < 0)
            break;
        end = int(next);
    }
    return name.left(end).toUpper();
}

// The pointer leads into `servers`, so it lasts only until that vector changes.
const Json* selectedServer(const std::vector<Json>& servers, std::optional<qint64> selected)
{
    if (!selected)
        return nullptr;
    for (const Json& server : servers)
        if (serverIdOf(server) == *selected)
            return &server;
    return nullptr;
}

} // namespace qv::servers
