/*
 * Splits a multipart/form-data body into its parts in one forward pass over the bytes. The
 * boundary is read from the Content-Type header first, because the later searches are built from
 * it; the loop then alternates between a part's header block and its data, which ends at the next
 * delimiter. A missing boundary, delimiter or part name makes the whole parse answer nothing, so a
 * caller gets either the complete list in body order or no list.
 */
#include "standin_server/multipart.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

std::optional<QByteArray> boundaryOf(const QByteArray& contentType)
{
    const QList<QByteArray> params = contentType.split(';');
    if (params.isEmpty() || params.first().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    for (qsizetype i = 1; i < params.size(); ++i) {
        // Trimming both sides of the "=" accepts a parameter written with spaces around it; the
        // first "=" splits it, so a boundary may itself contain one.
        const QByteArray param = params[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "boundary")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (value.isEmpty() || value.size() > 70)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The value of a parameter of Content-Disposition (name="..." or filename="...").
std::optional<QString> dispositionParam(const QByteArray& header, const char* param)
{
    // The name must follow the start or a ";", so asking for name does not match inside
    // filename="a.png".
    const QRegularExpression re(QStringLiteral(R"re((?:^|;)\s*%1="([^"]*)")re").arg(QLatin1String(param)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(QString::fromUtf8(header));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace

std::optional<QList<FormPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    const auto boundary = boundaryOf(contentType);
    if (!boundary)
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    // The line break before a delimiter belongs to the delimiter, so it is not part of the data.
    // With boundary X, the delimiter is 3 bytes and the separator 5.
    const QByteArray separator = "\r\n" + delimiter;

    if (!body.startsWith(delimiter))
        return std::nullopt;
    qsizetype pos = delimiter.size();
    QList<FormPart> parts;
    while (true) {
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        FormPart part;
        bool named = false;
        // Splitting at the line feed leaves a carriage return on each line, which the trim
        // removes.
        for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray header = line.trimmed();
            const qsizetype colon = header.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = header.left(colon).trimmed().toLower();
            const QByteArray value = header.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                if (!value.toLower().startsWith("form-data"))
                    return std::nullopt;
                const auto name = dispositionParam(value, "name");
                if (!name)
                    return std::nullopt;
                part.name = *name;
                part.filename = dispositionParam(value, "filename");
                named = true;
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        if (!named)
            return std::nullopt;
        const qsizetype dataStart = headersEnd + 4;
        const qsizetype dataEnd = body.indexOf(separator, dataStart);
        if (dataEnd < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, dataEnd - dataStart);
        parts.append(std::move(part));
        // Leaves pos just after the delimiter, where the loop expects "--" or a line break.
        pos = dataEnd + separator.size();
    }
}

} // namespace qv::standin
