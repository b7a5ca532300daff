#include "services/update/update_manifest.h"

#include "core/strict_url.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include <cmath>
#include <limits>

UpdateText UpdateText::written(QString text)
{
    UpdateText written(std::move(text));
    written.asWritten = true;
    return written;
}

QString UpdateText::shown() const
{
    if (asWritten)
        return key;
    QVariantMap values = params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it->metaType() == QMetaType::fromType<UpdateText>())
            *it = it->value<UpdateText>().shown();
    }
    return AppLanguage::current().text(key, values);
}

UpdateText UpdateText::mapped(const std::function<QString(const QString&)>& change) const
{
    if (asWritten)
        return written(change(key));
    UpdateText result = *this;
    for (auto it = result.params.begin(); it != result.params.end(); ++it) {
        if (it->metaType() == QMetaType::fromType<QString>())
            *it = change(it->toString());
    }
    return result;
}

namespace update_versions {

Parts versionParts(const QString& text)
{
    // Three runs of ASCII digits joined by dots: the three numbers are compared as integers.
    const QString trimmed = text.trimmed();
    const QList<QStringView> numbers = QStringView(trimmed).split(u'.');
    if (numbers.size() != 3)
        throw UpdateFormatError();
    Parts parts;
    qint64* fields[] = {&parts.major, &parts.minor, &parts.patch};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        if (qv::wholeOf(numbers[i], qv::isAsciiDigit))
            *fields[i] = numbers[i].toLongLong(&ok);
        if (!ok)
            throw UpdateFormatError();
    }
    return parts;
}

bool isVersion(const QString& text)
{
    try {
        (void)versionParts(text);
        return true;
    } catch (const UpdateFormatError&) {
        return false;
    }
}

int compareVersions(const QString& a, const QString& b)
{
    const Parts left = versionParts(a);
    const Parts right = versionParts(b);
    const qint64 pairs[3][2] = {{left.major, right.major}, {left.minor, right.minor}, {left.patch, right.patch}};
    for (const auto& pair : pairs) {
        if (pair[0] != pair[1])
            return pair[0] < pair[1] ? -1 : 1;
    }
    return 0;
}

} // namespace update_versions

namespace {

const QString kInvalidManifest = QStringLiteral(QV_TR_KEY("Manifest de mise à jour invalide."));

// Text or null (null is empty); another type is refused as a wrong type (an empty message).
QString textField(const qv::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw UpdateFormatError();
    return qv::toQString(*it);
}

// A number (truncated) or null (0); another type is refused as a wrong type. A number beyond the 64-bit
// range is simply too large.
qint64 sizeField(const qv::Json& object)
{
    const auto it = object.find("size");
    if (it == object.end() || it->is_null())
        return 0;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(kMaxUpdateArchiveSize) ? kMaxUpdateArchiveSize + 1
                                                                          : static_cast<qint64>(value);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value) || value > static_cast<double>(kMaxUpdateArchiveSize))
            return kMaxUpdateArchiveSize + 1;
        if (value < 0)
            return -1;
        return static_cast<qint64>(value);
    }
    throw UpdateFormatError();
}

// The archive travels over https from the manifest's own origin. A manifest read over plain http from
// this machine (the local test server) may name an archive on that same origin.
bool acceptedArchiveAddress(const QUrl& archive, const QUrl& manifestUri)
{
    if (!qv::sameOrigin(archive, manifestUri))
        return false;
    if (qv::isHttpsUrl(archive))
        return true;
    return qv::isHttpUrl(archive) && qv::isLoopbackHost(archive.host());
}

} // namespace

UpdateManifest UpdateManifest::fromJson(const qv::Json& object, const QUrl& manifestUri)
{
    if (!object.is_object())
        throw UpdateFormatError();
    const QString version = textField(object, "version");
    const QString address = textField(object, "url");
    const QString sha256 = textField(object, "sha256").toLower();
    const qint64 size = sizeField(object);

    const QUrl relative(address, QUrl::StrictMode);
    const std::optional<QUrl> resolved =
        relative.isValid() ? qv::parseStrictUrl(manifestUri.resolved(relative).toString(QUrl::FullyEncoded))
                           : std::nullopt;
    // The version names the archive's file: it stands exactly as three numbers, without blanks around it.
    const bool accepted = update_versions::isVersion(version) && version == version.trimmed() && resolved &&
                          !qv::hasUserInfo(*resolved) && acceptedArchiveAddress(*resolved, manifestUri) &&
                          resolved->path().toLower().endsWith(QLatin1String(".zip")) &&
                          sha256.size() == 64 && qv::wholeOf(sha256, qv::isLowerHexDigit) && size > 0 &&
                          size <= kMaxUpdateArchiveSize;
    if (!accepted)
        throw UpdateFormatError(kInvalidManifest);

    UpdateManifest manifest;
    manifest.version = version;
    manifest.url = *resolved;
    manifest.sha256 = sha256;
    manifest.size = size;
    return manifest;
}
