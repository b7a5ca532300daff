/*
 * Does the host's Linux desktop work: inspecting dropped paths, reading pictures from the
 * clipboard, starting with the session, and talking to Discord's local socket. InspectLocalPath
 * vets a path, ReadLocalImageFile opens only what it reports as a file, and QtClipboardImages
 * relies on that for copied files. AutostartEntry keeps its setting in the desktop file itself,
 * not in memory. UnixDiscordPipe owns one socket at a time, which open must connect before the
 * other calls can succeed. Failures are reported through return values.
 */
#include "linux_desktop.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvane::host::linux_host {

namespace {

std::vector<std::uint8_t> toBytes(const QByteArray& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

} // namespace

// Walks down from the root: for /a/b/c.png it looks at /a, then /a/b, then the file. Relative
// paths and paths with a "." or ".." part count as missing, while doubled slashes are ignored.
DroppedObject InspectLocalPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return DroppedObject::missing;
    // Every level is looked at without following links: a link anywhere on the way is refused.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] == QLatin1String(".") || parts[i] == QLatin1String(".."))
            return DroppedObject::missing;
        walked += QLatin1Char('/') + parts[i];
        struct stat info {};
        if (::lstat(QFile::encodeName(walked).constData(), &info) != 0)
            return DroppedObject::missing;
        if (S_ISLNK(info.st_mode))
            return DroppedObject::link;
        // Only the last part may be a regular file. Sockets, devices and named pipes count as
        // missing there, and so does anything but a folder earlier on the way.
        const bool last = i + 1 == parts.size();
        if (last)
            return S_ISREG(info.st_mode) ? DroppedObject::file
                   : S_ISDIR(info.st_mode) ? DroppedObject::folder
                                           : DroppedObject::missing;
        if (!S_ISDIR(info.st_mode))
            return DroppedObject::missing;
    }
    return DroppedObject::folder;  // "/" itself
}

std::optional<ClipboardImageItem> ReadLocalImageFile(const QString& path)
{
    if (path.size() < 4 || static_cast<std::size_t>(path.size()) > maxImagePathUnits)
        return std::nullopt;
    if (InspectLocalPath(path) != DroppedObject::file)
        return std::nullopt;
    // O_NOFOLLOW refuses a link that took the place of the last part after the inspection, and
    // O_CLOEXEC keeps the descriptor out of programs the host starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<ClipboardImageItem> item;
    // Type and size come from the open descriptor, so they describe the very file being read. The
    // size is bounded before the buffer is allocated.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 1 &&
        static_cast<std::uint64_t>(info.st_size) <= maxPngBytes) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One read may deliver less than asked for, hence the loop. An error, or a file that
            // has shrunk meanwhile, leaves done short and no item is returned.
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        if (done == bytes.size())
            item = ClipboardImageItem{std::move(bytes), QFileInfo(path).fileName().toStdString()};
    }
    ::close(fd);
    return item;
}

// Tries the clipboard's forms in order: ready PNG data, then a picture encoded here as PNG, then a
// list of files. A usable PNG or picture ends the search with one item, whereas files can give
// several. The return value is true on every path, even for an empty clipboard, so the outcome is
// read from result.
bool QtClipboardImages::readImages(std::uint32_t limit, ClipboardReadResult& result)
{
    result = ClipboardReadResult{};
    // A limit of 0 works as a query: hasImage and truncated tell that there is a picture, and no
    // picture data is fetched.
    limit = std::min<std::uint32_t>(limit, maxClipboardImages);
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QMimeData* data = application ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!data)
        return true;

    if (data->hasFormat(QStringLiteral("image/png"))) {
        result.hasImage = true;
        if (limit == 0) {
            result.truncated = true;
            return true;
        }
        const QByteArray png = data->data(QStringLiteral("image/png"));
        // Unacceptable PNG data does not end the search: rejected is set and the next form gets
        // its chance.
        if (IsAcceptablePng(reinterpret_cast<const std::uint8_t*>(png.constData()), static_cast<std::size_t>(png.size()))) {
            result.items.push_back(ClipboardImageItem{toBytes(png), pastedPngName});
            return true;
        }
        result.rejected = true;
    }
    if (data->hasImage()) {
        result.hasImage = true;
        if (limit == 0) {
            result.truncated = true;
            return true;
        }
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The dimensions are checked before the conversion and the encoding, which would cost time
        // and memory for a picture that is refused anyway.
        if (!image.isNull() && ImageDimensionsAllowed(static_cast<std::uint64_t>(image.width()),
                                                      static_cast<std::uint64_t>(image.height()))) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG") &&
                IsAcceptablePng(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                static_cast<std::size_t>(png.size()))) {
                result.items.push_back(ClipboardImageItem{toBytes(png), pastedBitmapName});
                // Clears the mark a refused PNG may have left, since the same clipboard has now
                // given a picture.
                result.rejected = false;
                return true;
            }
        }
        result.rejected = true;
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // The cap counts the entries looked at, not the pictures found, so a picture beyond
        // maxFileListPaths goes unnoticed.
        for (qsizetype i = 0; i < urls.size() && static_cast<std::size_t>(i) < maxFileListPaths; ++i) {
            const QUrl& url = urls[i];
            // An address that is not local keeps its full text, so that its extension is still
            // recognised and the entry is reported as rejected rather than ignored.
            const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
            if (!HasImageExtension(path.toStdU16String()))
                continue;
            result.hasImage = true;
            if (result.items.size() >= limit) {
                result.truncated = true;
                continue;
            }
            // Only local files: another scheme (a network share, a web address) is refused.
            std::optional<ClipboardImageItem> item;
            if (url.isLocalFile() && url.host().isEmpty())
                item = ReadLocalImageFile(path);
            // One unreadable file does not discard the others, so items and rejected can both be
            // set.
            if (item)
                result.items.push_back(std::move(*item));
            else
                result.rejected = true;
        }
    }
    return true;
}

// Folders given by the caller are used as they are; empty ones select the user's XDG folders. A
// relative XDG value is treated like an unset one.
AutostartEntry::AutostartEntry(QString folder, QString executable, QImage icon, QString iconFolder)
    : _folder(std::move(folder)), _executable(std::move(executable)), _icon(std::move(icon)),
      _iconFolder(std::move(iconFolder))
{
    if (_folder.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        _folder = config + QStringLiteral("/autostart");
    }
    if (_iconFolder.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty() || !QDir::isAbsolutePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        _iconFolder = data + QStringLiteral("/icons/hicolor/128x128/apps");
    }
}

QString AutostartEntry::entryPath() const
{
    return _folder + QStringLiteral("/quorvane.desktop");
}

QString AutostartEntry::iconPath() const
{
    return _iconFolder + QStringLiteral("/quorvane.png");
}

// Gives the path of an icon that is in place, or an empty string, which makes setEnabled leave out
// the Icon line.
QString AutostartEntry::writeIcon() const
{
    if (_icon.isNull() || !QDir().mkpath(_iconFolder))
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !_icon.save(&buffer, "PNG"))
        return {};
    const QString path = iconPath();
    // The same picture is not written again, so that icon caches keep their entry.
    QFile current(path);
    // The sizes are compared first, so a file of another length is not read. A symbolic link does
    // not count as the current picture, even when its target matches.
    if (!QFileInfo(path).isSymLink() && current.open(QIODevice::ReadOnly) && current.size() == png.size()
        && current.readAll() == png)
        return path;
    current.close();
    // QSaveFile replaces the target only at commit, so a failed write leaves the former icon as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return {};
    return path;
}

// Applies two layers of escaping: /opt/a$b becomes /opt/a\$b in the loop and /opt/a\\$b after the
// replacement. The replacement has to come last, since it must also double the backslashes that
// the loop adds.
QString AutostartEntry::quotedExec(const QString& program)
{
    // Inside double quotes, ", `, $ and \ take a backslash; a literal % is written %%.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The desktop file's own escaping of the backslash comes on top.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool AutostartEntry::isEnabled()
{
    const QFileInfo entry(entryPath());
    // Only the presence of a non-empty regular file is judged; its content is not read.
    return entry.isFile() && !entry.isSymLink() && entry.size() > 0;
}

StartupChange AutostartEntry::setEnabled(bool enabled)
{
    // The folder is created for either change, so settingUnavailable can also be the answer to
    // switching off.
    if (!QDir().mkpath(_folder))
        return StartupChange::settingUnavailable;
    const QString path = entryPath();
    if (!enabled) {
        // exists follows links, so a link to a missing file looks absent. The second test catches
        // it, and remove then deletes the link itself.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return StartupChange::done;
        return QFile::remove(path) ? StartupChange::done : StartupChange::refused;
    }
    const QString program = _executable.isEmpty() ? QCoreApplication::applicationFilePath() : _executable;
    // A line break in the path would end the Exec line and begin another key, so such a path is
    // refused.
    if (program.isEmpty() || !QDir::isAbsolutePath(program) || program.contains(QLatin1Char('\n')))
        return StartupChange::executableUnknown;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvane\nExec=%1\n").arg(quotedExec(program));
    // Without its picture the session's start-up list shows a blank square; an icon that cannot be written
    // leaves the line out rather than naming a missing file.
    const QString icon = writeIcon();
    if (!icon.isEmpty() && !icon.contains(QLatin1Char('\n')))
        text += QStringLiteral("Icon=%1\n").arg(icon);
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    QSaveFile file(path);
    // The former entry stays in place until commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return StartupChange::refused;
    return StartupChange::done;
}

// Without a given folder the socket is looked for in XDG_RUNTIME_DIR, then in the temporary
// folder.
UnixDiscordPipe::UnixDiscordPipe(QString folder) : _folder(std::move(folder))
{
    if (_folder.isEmpty())
        _folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (_folder.isEmpty())
        _folder = QDir::tempPath();
}

UnixDiscordPipe::~UnixDiscordPipe()
{
    close();
}

// Any earlier connection is closed first, and _socket is set only after connect succeeds, so a
// failed open leaves the pipe closed.
bool UnixDiscordPipe::open(int index)
{
    close();
    const QByteArray path = QFile::encodeName(_folder + QStringLiteral("/discord-ipc-%1").arg(index));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too, because one byte must remain for the closing
    // NUL. The zeroed structure supplies that byte, as only the path is copied.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    _socket = fd;
    return true;
}

bool UnixDiscordPipe::write(const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (_socket >= 0 && done < size) {
        // send may take only part of the data, so done moves on by what was taken. MSG_NOSIGNAL
        // turns a peer that hung up into an error; without it SIGPIPE would by default end the
        // process.
        const ssize_t sent = ::send(_socket, data + done, size - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return _socket >= 0 && done == size;
}

// Zero means connected with nothing to read yet, while no value means the pipe is closed or has
// failed.
std::optional<std::size_t> UnixDiscordPipe::available()
{
    if (_socket < 0)
        return std::nullopt;
    int count = 0;
    if (::ioctl(_socket, FIONREAD, &count) != 0 || count < 0)
        return std::nullopt;
    if (count == 0) {
        // A peer that hung up reads as end of stream: the pipe failed.
        std::uint8_t probe = 0;
        // MSG_PEEK leaves an arriving byte in the queue and MSG_DONTWAIT keeps the probe from
        // blocking. A byte that arrives just now is still reported as 0 and is counted at the next
        // call.
        const ssize_t got = ::recv(_socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

std::size_t UnixDiscordPipe::read(std::uint8_t* data, std::size_t size)
{
    while (_socket >= 0) {
        // Blocks while the connection is open and nothing has arrived, so available should be
        // asked first. A result of 0 covers end of stream, an error and a closed pipe.
        const ssize_t got = ::recv(_socket, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return 0;
}

void UnixDiscordPipe::close()
{
    if (_socket >= 0)
        ::close(_socket);
    // Forgetting the descriptor lets close run again, as the destructor does, without closing a
    // number the system has since given to something else.
    _socket = -1;
}

} // namespace quorvane::host::linux_host
