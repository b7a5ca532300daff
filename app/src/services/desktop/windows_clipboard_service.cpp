/*
 * Fetches pasted images from the host, checks their bytes and writes the accepted ones to a
 * temporary folder that exists only while files need it. Each file is tracked in a map with a
 * release mark and a retain count, and is deleted once it is released and the count is zero. When
 * the map is empty, the folder is removed and a later paste creates a new one. Reading, folder
 * creation and removal can suspend, so they look again at the shared alive flag, and where needed
 * at the disposed flag, before going on.
 */
#include "services/desktop/windows_clipboard_service.h"

#include "services/desktop/bounded_clipboard_image.h"
#include "services/native_channels/native_channel_error.h"

#include "core/detached_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace engine = quorvane::engine;

namespace {

// A missing key and a value of another type both count as false.
bool flag(const engine::EncodableValue& reply, const char* key)
{
    const engine::EncodableValue* value = reply.find(key);
    const bool* set = value ? value->getIf<bool>() : nullptr;
    return set && *set;
}

} // namespace

WindowsClipboardService::WindowsClipboardService(engine::BinaryMessenger* messenger, FolderCreator folder, Writer writer)
    : _messenger(messenger), _createFolder(folder ? std::move(folder) : FolderCreator(&createTemporaryFolder)),
      _write(writer ? std::move(writer) : Writer(&writeAndFlush))
{
}

// Suspended coroutines hold their own copy of this flag, so they can still learn after the
// destruction that no member may be touched.
WindowsClipboardService::~WindowsClipboardService()
{
    *_alive = false;
}

QCoro::Task<QString> WindowsClipboardService::createTemporaryFolder()
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quorvane-clipboard-XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("the temporary folder cannot be created");
    // Removed by this service once the last file is gone, not by QTemporaryDir.
    folder.setAutoRemove(false);
    co_return QDir::toNativeSeparators(folder.path());
}

// NewOnly makes the open fail if the file already exists, so an earlier image is not overwritten.
// A short write or a failed flush is reported as a failure too.
QCoro::Task<void> WindowsClipboardService::writeAndFlush(QString path, QByteArray bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("the pasted image cannot be written");
    co_return;
}

std::optional<QString> WindowsClipboardService::folderPath() const
{
    // A folder still being created, or one whose creation failed, is reported as none.
    if (!_folder || !_folder->isReady() || _folder->hasException())
        return std::nullopt;
    return _folderPath;
}

QCoro::Task<QString> WindowsClipboardService::folder()
{
    // Concurrent callers share one creation. The local copy keeps the future alive if _folder is
    // reset during the wait, and the comparison afterwards stops an outdated operation from
    // setting the path.
    if (!_folder)
        _folder = std::make_shared<qv::SharedFuture<QString>>(_createFolder());
    const auto operation = _folder;
    const auto alive = _alive;
    QString path = co_await *operation;
    if (*alive && _folder == operation)
        _folderPath = path;
    co_return path;
}

QCoro::Task<ClipboardImages> WindowsClipboardService::readImages(int limit)
{
    const auto alive = _alive;
    if (*_disposed)
        co_return ClipboardImages{};
    // A negative limit becomes 0 and a larger one falls to maxImages, so the host is not asked for
    // more than this service will take.
    limit = std::clamp(limit, 0, maxImages);
    engine::EncodableMap arguments;
    arguments.emplace(engine::EncodableValue("maxImages"), engine::EncodableValue(static_cast<std::int32_t>(limit)));
    const engine::EncodableValue request(std::move(arguments));
    const engine::EncodableValue reply = co_await invokeNativeMethod(_messenger, channelName, "readImages", request);
    if (!*alive || *_disposed || reply.isNull())
        co_return ClipboardImages{};

    ClipboardImages result;
    result.rejected = flag(reply, "rejected");
    result.truncated = flag(reply, "truncated");
    const engine::EncodableValue* itemsValue = reply.find("items");
    const auto* items = itemsValue ? itemsValue->getIf<engine::EncodableList>() : nullptr;
    QStringList written;
    try {
        if (items) {
            for (std::size_t i = 0; i < items->size() && i < static_cast<std::size_t>(maxImages); ++i) {
                // Accepted files are counted, not positions, so a rejected item uses up no place.
                // With limit 1, a maxImages of at least 3 and the items bad, good, good, the
                // second is written and the third sets truncated.
                if (written.size() >= limit) {
                    result.truncated = true;
                    break;
                }
                const engine::EncodableValue* bytesValue = (*items)[i].find("bytes");
                const auto* bytes = bytesValue ? bytesValue->getIf<std::vector<std::uint8_t>>() : nullptr;
                const QByteArray data =
                    bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()))
                          : QByteArray();
                // The bytes are judged here again, whatever the host or the name says.
                const std::optional<QString> extension = bytes ? boundedClipboardImageExtension(data) : std::nullopt;
                if (!extension) {
                    result.rejected = true;
                    continue;
                }
                const QString folderPath = co_await folder();
                if (!*alive)
                    co_return ClipboardImages{};
                // Disposal during the wait ends the loop; the check after it then releases what
                // this read had already written.
                if (*_disposed)
                    break;
                ++_counter;
                const QString path = QDir::toNativeSeparators(
                    folderPath + QLatin1Char('/') + QStringLiteral("image-collee-%1.%2").arg(_counter).arg(*extension));
                // Registered before the write starts: while the write is suspended the map is not
                // empty, so the folder stays, and a partly written file can be found and deleted
                // after a failure.
                _owned[path] = OwnedImage{};
                written << path;
                std::exception_ptr failure;
                try {
                    co_await _write(path, data);
                } catch (...) {
                    // Kept for later because the count has to be lowered after success and failure
                    // alike before the error goes on.
                    failure = std::current_exception();
                }
                if (!*alive)
                    co_return ClipboardImages{};
                // If the file was released while it was being written, this is where it can be
                // deleted, provided the count reaches zero.
                unretain({path});
                if (failure)
                    std::rethrow_exception(failure);
            }
            if (items->size() > static_cast<std::size_t>(maxImages))
                result.truncated = true;
        }
        if (*_disposed) {
            release(written);
            co_return ClipboardImages{};
        }
        result.files = written;
        // Any returned item counts as an image, so the caller can tell a clipboard whose images
        // were all rejected from one without images.
        result.hasImage = flag(reply, "hasImage") || (items && !items->empty());
        co_return result;
    } catch (...) {
        // A failed read hands over no files, so those written before the error are released as
        // well.
        if (*alive)
            release(written);
        throw;
    }
}

void WindowsClipboardService::deleteIfDone(const QString& file)
{
    // Both conditions are needed: a released file with a count of 1 stays until the matching
    // unretain, and a count of 0 alone deletes nothing. A file that has already vanished from the
    // disk simply leaves the map.
    const auto it = _owned.find(file);
    if (it == _owned.end() || !it->second.released || it->second.retain > 0)
        return;
    // A file-system error leaves the file owned; it is tried again at the next release.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return;
    _owned.erase(it);
}

// Paths not in the map are skipped, so releasing a file twice or naming a foreign file does
// nothing to it.
void WindowsClipboardService::release(const QStringList& files)
{
    for (const QString& file : files) {
        const auto it = _owned.find(file);
        if (it == _owned.end())
            continue;
        it->second.released = true;
        deleteIfDone(file);
    }
    removeFolderWhenEmpty();
}

void WindowsClipboardService::unretain(const QStringList& files)
{
    for (const QString& file : files) {
        const auto it = _owned.find(file);
        if (it == _owned.end())
            continue;
        // The count stops at 0, so a surplus call cannot cancel out a later hold.
        it->second.retain = std::max(0, it->second.retain - 1);
        deleteIfDone(file);
    }
    removeFolderWhenEmpty();
}

void WindowsClipboardService::removeFolderWhenEmpty()
{
    if (!_owned.empty() || !_folder)
        return;
    qv::startDetached(removeFolder(_folder));
}

QCoro::Task<void> WindowsClipboardService::removeFolder(std::shared_ptr<qv::SharedFuture<QString>> operation)
{
    const auto alive = _alive;
    QString path;
    try {
        path = co_await *operation;
    } catch (...) {
        // Forgetting a failed creation lets the next paste try again instead of receiving the same
        // stored error.
        if (*alive && _folder == operation)
            _folder.reset();
        co_return;
    }
    // During the wait an image may have been added, or another removal may have finished and a new
    // folder been started; in either case this folder is left alone.
    if (!*alive || !_owned.empty() || _folder != operation)
        co_return;
    // Cleared before the directory is deleted, so that the next paste creates a fresh folder and
    // does not write to the removed path.
    _folder.reset();
    // Not recursive: only the emptied folder goes.
    if (QFileInfo(path).isDir())
        QDir().rmdir(path);
}

QCoro::Task<void> WindowsClipboardService::dispose()
{
    *_disposed = true;
    // The names are copied first because release erases entries from the map that is being walked.
    // Files still retained stay on disk until their last unretain.
    QStringList all;
    for (const auto& [file, image] : _owned)
        all << file;
    release(all);
    co_return;
}
