/*
 * Replaces files through a flushed sibling and a rename, and reads files up to a size limit. The
 * function in the detail namespace does all the disk steps; the plain function calls it without a
 * hook, while the writer runs it as a job in a queue kept per file. A failure inside a job is
 * carried past the queue and thrown to the caller of that write. Writes made through the writer
 * use the default file access.
 */
#include "core/atomic_file.h"

#include "core/owner_only_files.h"
#include "core/serial_queue.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv {

FileError::FileError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), _path(path), _reason(reason)
{
}

namespace {

// Going through UTF-16 lets the standard library convert to the platform's own path encoding.
std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

void syncToDisk(QFile& file)
{
#if defined(Q_OS_UNIX)
    ::fsync(file.handle());
#else
    Q_UNUSED(file);
#endif
}

// A rename lasts only once the folder that holds the name is on disk too. Windows journals the rename with
// the file system's metadata: nothing to do there.
void syncFolderOf(const QString& path)
{
#if defined(Q_OS_UNIX)
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

namespace detail {

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& suffix,
                         const std::function<void(const QString& sibling)>& beforeRename, FileAccess access)
{
    // With an empty suffix the sibling would be the target itself, and opening it with Truncate
    // would wipe the old content.
    if (path.isEmpty() || suffix.isEmpty()) {
        throw FileError(path, QStringLiteral("no file or sibling suffix given"));
    }
    const QString sibling = path + suffix;
    QFile file(sibling);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileError(path, file.errorString());
    }
    // Always throws, so no step after a call to it runs. The file is closed before removal because
    // Windows does not delete a file that is open.
    const auto fail = [&](const QString& reason) {
        file.close();
        QFile::remove(sibling);
        throw FileError(path, reason);
    };
    // The restriction is applied while the sibling is still empty, so no data is ever in it under
    // wider access.
    if (access == FileAccess::OwnerOnly) {
        try {
            restrictFileToOwner(nativePath(sibling));
        } catch (const std::system_error& error) {
            fail(QString::fromLocal8Bit(error.what()));
        }
    }
    if (file.write(data) != data.size() || !file.flush()) {
        fail(file.errorString());
    }
    // flush() only moves Qt's buffer to the system; this pushes it to disk. It must precede the
    // rename, or a power cut could leave the new name on incomplete content.
    syncToDisk(file);
    file.close();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString());
    }
    try {
        if (beforeRename) {
            beforeRename(sibling);
        }
    } catch (...) {
        QFile::remove(sibling);
        throw;
    }
    std::error_code ec;
    // Unlike QFile::rename, this replaces an existing target.
    std::filesystem::rename(nativePath(sibling), nativePath(path), ec);
    if (ec) {
        QFile::remove(sibling);
        throw FileError(path, QString::fromStdString(ec.message()));
    }
    syncFolderOf(path);
}

} // namespace detail

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& suffix, FileAccess access)
{
    detail::writeFileAtomically(path, data, suffix, {}, access);
}

AtomicFileWriter::AtomicFileWriter() = default;
AtomicFileWriter::~AtomicFileWriter() = default;

AtomicFileWriter& AtomicFileWriter::instance()
{
    static AtomicFileWriter writer;
    return writer;
}

QCoro::Task<void> AtomicFileWriter::write(QString path, QByteArray data, QString suffix)
{
    // One queue per file, found by its absolute clean path so that two spellings share it.
    const QString key = QFileInfo(path).absoluteFilePath();
    std::shared_ptr<SerialQueue> queue = _queues[key];
    if (!queue) {
        queue = _queues[key] = std::make_shared<SerialQueue>();
    }
    // Copied before the wait, so a hook set later does not affect this write.
    const auto hook = _beforeRename;
    std::exception_ptr failure;
    auto job = [&]() -> QCoro::Task<void> {
        try {
            detail::writeFileAtomically(path, data, suffix, hook);
        } catch (...) {
            // Kept rather than thrown, so that the queue is tidied up below before the caller sees
            // the failure.
            failure = std::current_exception();
        }
        co_return;
    };
    co_await queue->run(job);
    // Forget the queue of a file nobody else is waiting to write.
    if (const auto it = _queues.find(key); it != _queues.end() && it->second == queue && !queue->isBusy()
        && queue->waitingCount() == 0) {
        _queues.erase(it);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::optional<QByteArray> readFileCapped(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (maxBytes < 0 || !info.exists() || !info.isFile() || info.size() > maxBytes) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The file may have grown since it was measured: stop as soon as it passes the cap.
    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // Comparing with the room left avoids a sum that could overflow. With a cap of 100000, a
        // first read of 65536 leaves 34464: a second read of 34464 still fits, one more byte gives
        // none.
        if (n > maxBytes - data.size()) {
            return std::nullopt;
        }
        data.append(buffer, n);
    }
    return data;
}

} // namespace qv
