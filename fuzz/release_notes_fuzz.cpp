// The what's-new document: read strictly, it either gives the notes or fails with "Notes invalides".
#include "models/model_errors.h"
#include "services/release_notes/release_notes_service.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const ReleaseNotesContent notes = ReleaseNotesContent::parse(text);
        if (notes.id.isEmpty())
            __builtin_trap();
    } catch (const QvFormatError& error) {
        if (error.message() != QStringLiteral("Notes invalides"))
            __builtin_trap();
    }
    return 0;
}
