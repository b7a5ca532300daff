#pragma once
// Images pasted from the system clipboard: the host reads them ("quorvane/windows_clipboard"), this service
// judges every image again and keeps each accepted one as a temporary file that it owns until the caller
// releases it. One service per conversation view.
#include "quorvane_engine/binary_messenger.h"

#include "core/shared_future.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

struct ClipboardImages
{
    QStringList files;  // the written temporary files, in the host's order
    bool hasImage = false;
    bool rejected = false;
    bool truncated = false;
    bool operator==(const ClipboardImages&) const = default;
};

class WindowsClipboardService
{
public:
    static constexpr const char* channelName = "quorvane/windows_clipboard";
    static constexpr int maxImages = 4;

    // Creates this service's own temporary folder ("quorvane-clipboard-" and a unique suffix) and gives its
    // path; throws when it cannot.
    using FolderCreator = std::function<QCoro::Task<QString>()>;
    // Writes the bytes to the file and flushes them; throws on failure.
    using Writer = std::function<QCoro::Task<void>(QString path, QByteArray bytes)>;

    explicit WindowsClipboardService(quorvane::engine::BinaryMessenger* messenger, FolderCreator folder = {},
                                     Writer writer = {});
    ~WindowsClipboardService();
    WindowsClipboardService(const WindowsClipboardService&) = delete;
    WindowsClipboardService& operator=(const WindowsClipboardService&) = delete;

    // Asks the host for at most `limit` images (clamped to 0 … 4) and keeps the accepted ones as files.
    // Channel errors reach the caller unchanged (NativeChannelError).
    QCoro::Task<ClipboardImages> readImages(int limit);
    // The caller no longer needs these files: each owned one is deleted now, or when its write ends.
    void release(const QStringList& files);
    // Ends one running use of each owned file.
    void unretain(const QStringList& files);
    QCoro::Task<void> dispose();

    bool disposed() const { return *_disposed; }
    bool owns(const QString& file) const { return _owned.count(file) > 0; }
    std::optional<QString> folderPath() const;

    // The default folder: in the system's temporary folder.
    static QCoro::Task<QString> createTemporaryFolder();
    static QCoro::Task<void> writeAndFlush(QString path, QByteArray bytes);

private:
    struct OwnedImage
    {
        int retain = 1;
        bool released = false;
    };

    QCoro::Task<QString> folder();
    void deleteIfDone(const QString& file);
    void removeFolderWhenEmpty();
    QCoro::Task<void> removeFolder(std::shared_ptr<qv::SharedFuture<QString>> operation);

    quorvane::engine::BinaryMessenger* _messenger;
    FolderCreator _createFolder;
    Writer _write;
    std::map<QString, OwnedImage> _owned;
    std::shared_ptr<qv::SharedFuture<QString>> _folder;
    QString _folderPath;
    std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _counter = 0;
};
