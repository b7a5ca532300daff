// The what's-new document: read strictly, it either gives the notes or fails with "Notes invalides".
#include "fuzz_check.h"

#include "models/model_errors.h"
#include "services/release_notes/release_notes_service.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const ReleaseNotesContent notes = ReleaseNotesContent::parse(text);
        check(!notes.id.isEmpty());
    } catch (const QvFormatError& error) {
        check(error.message() == QStringLiteral("Notes invalides"));
    }
    return 0;
}
