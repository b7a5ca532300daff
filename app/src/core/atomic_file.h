#pragma once
// Files are replaced whole or not at all: the new content goes to a sibling (path + suffix), is flushed
// to disk, then renamed over the target, and the folder is flushed so that the rename itself lasts. A
// failure at any step leaves the old file as it was.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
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

// Who may open a written file: as the process's defaults give, or its owner only (see owner_only_files.h),
// from before its first byte is written.
enum class FileAccess { Default, OwnerOnly };

// Writes `data` to `path` through the sibling `path + suffix`; throws FileError. The sibling is removed
// when a step fails. The folder must exist.
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& suffix = QStringLiteral(".next"),
                         FileAccess access = FileAccess::Default);

// The content of `path`, or none when it is missing, not a regular file (folder, device, pipe…),
// unreadable, or larger than `maxBytes`.
std::optional<QByteArray> readFileCapped(const QString& path, qint64 maxBytes);

class SerialQueue;

// Writes files atomically, one write of a given file after another in call order (writes of different
// files do not wait for each other). Everything runs on the UI thread; the per-file order also holds
// for writes started while an earlier one is still waiting for its turn.
class AtomicFileWriter {
public:
    AtomicFileWriter();
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    static AtomicFileWriter& instance();

    // Ends when the file holds `data`; throws FileError (the old file is then unchanged).
    QCoro::Task<void> write(QString path, QByteArray data, QString suffix = QStringLiteral(".next"));

    // A step run between the flushed sibling and the rename (tests inject failures there).
    void setBeforeRename(std::function<void(const QString& sibling)> hook) { _beforeRename = std::move(hook); }

private:
    std::map<QString, std::shared_ptr<SerialQueue>> _queues;
    std::function<void(const QString& sibling)> _beforeRename;
};

namespace detail {
// The write with a step run between the flushed sibling and the rename (tests inject failures there).
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& suffix,
                         const std::function<void(const QString& sibling)>& beforeRename,
                         FileAccess access = FileAccess::Default);
} // namespace detail

} // namespace qv
