#pragma once
// Files are replaced whole or not at all: the new content goes to a sibling (path + suffix), is flushed
// to disk, then renamed over the target. A failure at any step leaves the old file as it was.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qv {

class FileError : public std::runtime_error {
public:
    FileError(const QString& path, const QString& reason);
    const QString& path() const { return _path; }
    const QString& reason() const { return _reason; }

private:
    QString _path;
    QString _reason;
};

// Writes `data` to `path` through the sibling `path + suffix`; throws FileError. The sibling is removed
// when a step fails. The folder must exist.
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& suffix = QStringLiteral(".next"));

// The content of `path`, or none when it is missing, not a regular file (folder, device, pipe…),
// unreadable, or larger than `maxBytes`.
std::optional<QByteArray> readFileCapped(const QString& path, qint64 maxBytes);

namespace detail {
// The write with a step run between the flushed sibling and the rename (tests inject failures there).
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& suffix,
                         const std::function<void(const QString& sibling)>& beforeRename);
} // namespace detail

} // namespace qv
