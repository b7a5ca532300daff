// File names given by the server, made safe for the member's disk: the result is never empty, at most 120
// UTF-16 units, with no separator, reserved or control character, no leading dot, no trailing dot or
// blank, and no device name of Windows.
#include "fuzz_check.h"

#include "services/api/attachment_download.h"

#include <QRegularExpression>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input as UTF-16, so that lone surrogates and every code unit are reached.
    const QString name(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    const QString safe = AndroidDownloadService::sanitizeFileName(name);

    check(!safe.isEmpty());
    check(safe.size() <= AndroidDownloadService::maxFileNameLength);
    check(!safe.startsWith(QLatin1Char('.')));
    check(!safe.endsWith(QLatin1Char('.')) && !safe.back().isSpace());
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
        check(!QStringLiteral("/\\:*?\"<>|").contains(c));
    }
    static const QRegularExpression device(QStringLiteral("\\A(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?\\z"),
                                           QRegularExpression::CaseInsensitiveOption);
    check(!device.match(safe).hasMatch());
    return 0;
}
