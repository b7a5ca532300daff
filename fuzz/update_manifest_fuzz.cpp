// The update server's manifest: it either becomes a manifest the updater may act on or is refused with
// UpdateFormatError. An accepted one names its archive over https, with a version, a SHA-256 and a size
// within the updater's limits.
#include "fuzz_check.h"

#include "core/json.h"
#include "core/strict_url.h"
#include "services/update/update_manifest.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QUrl manifestUri(QStringLiteral("https://updates.quorvane.example/windows/manifest.json"));
    if (const auto document = qv::tryParseJson(bytes)) {
        try {
            const UpdateManifest manifest = UpdateManifest::fromJson(*document, manifestUri);
            check(update_versions::isVersion(manifest.version));
            check(manifest.url.scheme() == QLatin1String("https") && manifest.url.host() == manifestUri.host());
            check(manifest.size > 0 && manifest.size <= kMaxUpdateArchiveSize);
            static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{64}\\z"));
            check(hex.match(manifest.sha256).hasMatch());
        } catch (const UpdateFormatError&) {
        }
    }
    // Versions as text, compared with the installed one.
    const QString text = QString::fromUtf8(bytes);
    try {
        const update_versions::Parts parts = update_versions::versionParts(text);
        check(parts.major >= 0 && parts.minor >= 0 && parts.patch >= 0);
        check(update_versions::compareVersions(text, text) == 0);
        update_versions::compareVersions(text, QStringLiteral("1.0.99"));
    } catch (const UpdateFormatError&) {
    }
    return 0;
}
