#pragma once

#include <QString>

namespace qv::l10n {

// A file's size in the member's language: bytes below a kibibyte, then one decimal ("1.5 Ko", "1.5 KB");
// "fichier" (translated) when the size is unknown.
QString fileSizeText(qint64 bytes);

// A size in whole kibibytes rounded up below a mebibyte ("2 Ko"), then one decimal ("1.5 Mo"); empty when
// below one byte.
QString roundedFileSizeText(double bytes);

} // namespace qv::l10n
