// The image sniffers on downloaded and pasted bytes: the header check of a download, the type a download
// is given for its file name and announced type, and the clipboard's bounded image check. A type named
// from the header is only ever one of the four accepted image types.
#include "fuzz_check.h"

#include "services/api/attachment_download.h"
#include "services/desktop/bounded_clipboard_image.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto type = AttachmentDownloadService::_imageHeaderMime(bytes)) {
        check(*type == QLatin1String("image/png") || *type == QLatin1String("image/gif") ||
              *type == QLatin1String("image/jpeg") || *type == QLatin1String("image/webp"));
    }
    boundedClipboardImageExtension(bytes);

    // The announced type and the file name come from the same reply: the first line of the input is the
    // Content-Type, the second the file name, the rest the body.
    const qsizetype first = bytes.indexOf('\n');
    const qsizetype second = first < 0 ? -1 : bytes.indexOf('\n', first + 1);
    if (second >= 0) {
        const QString type = QString::fromUtf8(bytes.left(first));
        const QString fileName = QString::fromUtf8(bytes.mid(first + 1, second - first - 1));
        const QByteArray body = bytes.mid(second + 1);
        try {
            AttachmentDownloadService::_validatedMime(body, fileName,
                                                      AttachmentDownloadService::_normalizeMime(type));
        } catch (const AttachmentDownloadException&) {
        }
    }
    return 0;
}
