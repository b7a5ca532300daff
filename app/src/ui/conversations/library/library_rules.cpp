/*
 * Works on one item of the library's JSON at a time, deciding whether it is listed, which address
 * it may use and what name, size and date go with it. The address check is central: the file name
 * is built only after it passes, so a refused item gets the generic name whatever its title says.
 * One extension list feeds both the stored-path pattern and the download-name pattern, which keeps
 * them in step. Missing or mistyped fields give false, an empty text or a fallback name.
 */
#include "ui/conversations/library/library_rules.h"

#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/file_size.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace qv::conversations::library {

namespace {

// The pointer looks into `item`, so it is good only while that item lives unchanged. A field
// holding JSON null is still found, which is why callers test the type after the pointer.
const Json* libraryField(const Json& item, const char* key)
{
    if (!item.is_object())
        return nullptr;
    const auto found = item.find(key);
    return found == item.end() ? nullptr : &*found;
}

QString libraryExtensionAlternatives()
{
    // The result, "jpg|png|gif|...", goes into a pattern group unescaped, so an extension added to
    // the list must hold no regular expression characters.
    return conversationLibraryExtensions().join(QLatin1Char('|'));
}

// The query parameter `path` of an accepted stored-file address (empty when missing).
QString libraryStoredPath(const QString& url)
{
    // Decoding first means the pattern check and the file name both work on the real path:
    // "uploads%2Fchat%2F..." is read as "uploads/chat/...".
    return QUrlQuery(QUrl(url, QUrl::StrictMode)).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
}

} // namespace

const std::vector<LibraryFilter>& conversationLibraryFilters()
{
    // The list is built once, so it holds translation keys; translated labels would stay in the
    // language of the first call.
    static const std::vector<LibraryFilter> filters{
        {QStringLiteral("all"), QStringLiteral(QV_TR_KEY("Tout"))},
        {QStringLiteral("images"), QStringLiteral(QV_TR_KEY("Images"))},
        {QStringLiteral("videos"), QStringLiteral(QV_TR_KEY("Vidéos"))},
        {QStringLiteral("documents"), QStringLiteral(QV_TR_KEY("Documents"))},
        {QStringLiteral("links"), QStringLiteral(QV_TR_KEY("Liens"))},
    };
    return filters;
}

const QStringList& conversationLibraryExtensions()
{
    static const QStringList extensions{
        QStringLiteral("jpg"),  QStringLiteral("png"), QStringLiteral("gif"),  QStringLiteral("webp"),
        QStringLiteral("pdf"),  QStringLiteral("txt"), QStringLiteral("rtf"),  QStringLiteral("doc"),
        QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("csv"), QStringLiteral("zip"),  QStringLiteral("aac"),
        QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("ogg"),  QStringLiteral("opus"),
        QStringLiteral("wav"),  QStringLiteral("webm"),
    };
    return extensions;
}

bool conversationLibraryAccepts(const Json& item)
{
    const Json* id = libraryField(item, "id");
    const Json* message = libraryField(item, "message_id");
    // Unsigned values are read as such because one above the signed range could turn negative as a
    // qint64. Thus 1 passes, while 0, -3 and 1.0 (a floating-point number) do not.
    return id && id->is_string() && message && message->is_number_integer() &&
           (message->is_number_unsigned() ? message->get<quint64>() >= 1 : message->get<qint64>() >= 1);
}

QString conversationLibraryItemUrl(const Json& item)
{
    if (!item.is_object())
        return QString();
    // The mask may come as true or as the number 1. It is tested before the address is read, so it
    // holds for links and files alike.
    if (const Json* spoiler = libraryField(item, "is_spoiler")) {
        if ((spoiler->is_boolean() && spoiler->get<bool>()) || (spoiler->is_number() && spoiler->get<double>() == 1))
            return QString();
    }
    const Json* value = libraryField(item, "url");
    if (!value || !value->is_string())
        return QString();
    const QString url = QString::fromStdString(value->get<std::string>());
    if (url.size() > 2048)
        return QString();
    // The raw text is checked, not only its parsed form, because the raw text is what the caller
    // gets back.
    for (const QChar c : url) {
        if (c == QLatin1Char('\\') || c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return QString();
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.userInfo().isEmpty())
        return QString();
    if (qv::models::textOf(item, "kind") == u"link") {
        const bool web = parsed.scheme() == u"http" || parsed.scheme() == u"https";
        return web && !parsed.host().isEmpty() ? url : QString();
    }
    // "//host/file" has no scheme but does name a host, so testing the scheme alone would let it
    // through as relative.
    if (!parsed.scheme().isEmpty() || !parsed.authority().isEmpty() ||
        url.startsWith(QLatin1String("//")))
        return QString();
    // The comparison is exact: "/api/message-media.php", with a leading slash, is refused.
    if (parsed.path(QUrl::FullyEncoded) != u"api/message-media.php")
        return QString();
    static const QRegularExpression stored =
        qv::wholeRegex(QStringLiteral("uploads/chat/[a-f0-9]{48}\\.(") + libraryExtensionAlternatives() + QStringLiteral(")"));
    return qv::wholeMatch(stored, libraryStoredPath(url)) ? url : QString();
}

QString conversationLibraryFilename(const Json& item)
{
    const QString url = conversationLibraryItemUrl(item);
    if (url.isEmpty() || qv::models::textOf(item, "kind") == u"link")
        return QStringLiteral("document-quorvane");
    const QString stored = libraryStoredPath(url);
    // The path has already matched the upload pattern, so it has a slash and a name after it.
    const QString fallback = stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1);
    const Json* title = libraryField(item, "title");
    if (!title || !title->is_string())
        return fallback;

    QString name = QString::fromStdString(title->get<std::string>());
    for (QChar& c : name) {
        if (QStringView(u"<>:\"/\\|?*").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    // Trailing dots and spaces go before the extension is looked for: "report.pdf. ." becomes
    // "report.pdf" and matches, where it would otherwise fall back to the stored name.
    name = name.trimmed();
    static const QRegularExpression trailing(QStringLiteral("[. ]+\\z"));
    name.remove(trailing);

    // Group 2 keeps the dot, as in ".PDF". At least one character must come before it, so ".pdf"
    // alone falls back, as does "photo.jpeg", whose extension is not listed.
    static const QRegularExpression named = qv::wholeRegex(
        QStringLiteral("(.+)(\\.(") + libraryExtensionAlternatives() + QStringLiteral("))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = qv::wholeMatchResult(named, name);
    if (!match.hasMatch())
        return fallback;
    // Windows reserves these names even with an extension. "con.pdf" becomes "Quorvane-con.pdf",
    // while "console.pdf" is left alone. The prefix is added before the length is measured, so it
    // counts towards the limit.
    static const QRegularExpression device(QStringLiteral("\\A(con|prn|aux|nul|com[1-9]|lpt[1-9])\\."),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(name).hasMatch())
        name.prepend(QStringLiteral("Quorvane-"));
    constexpr qsizetype kLongest = 180;
    if (name.size() <= kLongest)
        return name;
    // The stem is cut, not the extension: for a 200-unit name ending in ".docx", 175 units are
    // kept and the 5 of the extension put back.
    const QString extension = match.captured(2);
    // A cut never splits a surrogate pair: a name one unit shorter beats a broken character.
    return qv::cutUtf16(name, kLongest - extension.size()) + extension;
}

QString conversationLibraryBytes(const Json& size)
{
    return size.is_number() ? qv::l10n::roundedFileSizeText(size.get<double>()) : QString();
}

QString conversationLibraryDate(const Json& createdAt, const QLocale& locale)
{
    if (!createdAt.is_string())
        return QString();
    // "2024-05-01 12:30:00" becomes "2024-05-01T12:30:00Z"; without the Z, Qt would take it for
    // local time and the conversion below would change nothing.
    QString iso = QString::fromStdString(createdAt.get<std::string>());
    if (!iso.contains(QLatin1Char('T')))
        iso = iso.replace(QLatin1Char(' '), QLatin1Char('T')) + QLatin1Char('Z');
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return QString();
    const QDateTime local = parsed.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" · ") +
           locale.toString(local.time(), QStringLiteral("HH:mm"));
}

} // namespace qv::conversations::library
