/*
 * Formats byte counts as short texts in the interface language. The number is made first and then
 * put into a translated pattern through its size placeholder, so a translation can change the unit
 * and its place. Both public functions share the mebibyte form.
 */
#include "l10n/file_size.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include <cmath>

namespace qv::l10n {
namespace {

QString withUnit(const QString& key, const QString& size)
{
    return AppLanguage::current().text(key, {{QStringLiteral("size"), size}});
}

QString mebibytes(double bytes)
{
    return withUnit(QStringLiteral(QV_TR_KEY("{size} Mo")), QString::number(bytes / (1024.0 * 1024.0), 'f', 1));
}

} // namespace

QString fileSizeText(qint64 bytes)
{
    if (bytes <= 0)
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("fichier")));
    if (bytes < 1024)
        return withUnit(QStringLiteral(QV_TR_KEY("{size} o")), QString::number(bytes));
    if (bytes < 1024 * 1024)
        return withUnit(QStringLiteral(QV_TR_KEY("{size} Ko")), QString::number(double(bytes) / 1024.0, 'f', 1));
    return mebibytes(double(bytes));
}

QString roundedFileSizeText(double bytes)
{
    // Written as a negation so that NaN, which fails every comparison, also gives the empty text.
    if (!(bytes >= 1))
        return QString();
    // Rounding up keeps small sizes from showing 0: 1 byte gives 1, 1025 bytes give 2.
    if (bytes < 1048576.0)
        return withUnit(QStringLiteral(QV_TR_KEY("{size} Ko")),
                        QString::number(static_cast<qint64>(std::ceil(bytes / 1024.0))));
    return mebibytes(bytes);
}

} // namespace qv::l10n
