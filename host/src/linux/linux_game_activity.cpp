/*
 * Lists the current user's processes that run Windows programs on a Linux desktop and gives each
 * image a drive path under "Z:", the form the shared detection code works with. Process ids come
 * from the X server's window list or, when that gives no list, from the process folder; each id is
 * then resolved to an image through its "exe" link or through Wine's drive links. Going the other
 * way, Steam's folders and files are found by mapping drive paths back to names on disk, without
 * following links. Two maps join the steps: one from image path to process, one from process to
 * window. An icon can therefore be had only after the windows were read and the image was resolved
 * in the same scan.
 */
#include "linux_game_activity.h"

#include "host_text.h"

#include <QBuffer>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::host::linux_host {

namespace {

// A directory stream closed when it goes out of scope.
class DirectoryStream {
public:
    // A folder that cannot be opened leaves a null stream, so callers test get() before readdir.
    explicit DirectoryStream(const std::string& path) : _dir(opendir(path.c_str())) {}
    ~DirectoryStream()
    {
        if (_dir)
            closedir(_dir);
    }
    // A copy would close the same stream twice.
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return _dir; }

private:
    DIR* _dir;
};

// The root is the one folder that already ends in a slash: "/" and "home" give "/home", not
// "//home".
std::string joinPosix(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::optional<std::string> readLink(const std::string& path)
{
    // readlink neither ends the text with NUL nor reports a cut. A result that fills all 4096
    // bytes may be cut short, so it is refused, and the longest accepted target is 4095 bytes.
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Only ASCII letters are lowered, whatever the locale, so "GAME.EXE" matches too.
bool endsWithExe(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    return tail == ".exe";
}

// Reads to the end instead of asking for the size first, because files under /proc report a size
// of 0. Used for a process's command line and environment.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maximum)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // The loop goes on at exactly `maximum` bytes, because only one more read can tell a file that
    // just fits from a longer one. With 65536, sixteen full buffers reach the limit; a seventeenth
    // read of 0 accepts the file, and any further byte refuses it.
    while (bytes.size() <= maximum) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0) {
            close(fd);
            return std::nullopt;
        }
        if (read == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
    close(fd);
    if (bytes.size() > maximum)
        return std::nullopt;
    return bytes;
}

// "a/../b/./c" → "b/c" on an absolute path; none when ".." would leave the root.
std::optional<std::string> lexicallyNormal(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without another slash, find gives npos and min turns it into the end of the text;
        // `start` then becomes size + 1 and ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Works on the text alone and follows no links: "/home/u/.wine/dosdevices/../drive_c"
        // drops "dosdevices" and gives "/home/u/.wine/drive_c".
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? std::string("/") : out;
}

// The value of one variable in a process's environment ("NAME=value" entries separated by NUL).
std::optional<std::string> environmentValue(const std::string& environment, const std::string& name)
{
    std::size_t start = 0;
    while (start < environment.size()) {
        const std::size_t end = std::min(environment.find('\0', start), environment.size());
        // Compares at the start of an entry and includes the "=", so "WINEPREFIX" matches neither
        // "WINEPREFIX2=x" nor the same text inside another variable's value.
        if (environment.compare(start, name.size() + 1, name + "=") == 0)
            return environment.substr(start + name.size() + 1, end - start - name.size() - 1);
        start = end + 1;
    }
    return std::nullopt;
}

// Wine's loaders are "wine", "wine64", "wine-preloader", "wine64-preloader" (also those that Proton ships).
bool isWineLoader(const std::string& image)
{
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string name = image.substr(image.rfind('/') + 1);
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

// "appmanifest_" and ".acf" take 16 characters together, so a longer name has at least one
// character between them. The caller lowers the name first.
bool isManifestName(const std::u16string& lowered)
{
    return lowered.size() > 16 && lowered.rfind(u"appmanifest_", 0) == 0 && lowered.ends_with(u".acf");
}

} // namespace

std::u16string PosixToDrivePath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos)
        return {};
    if (path == "/")
        return u"Z:\\";
    const std::u16string text = Utf8ToUtf16(path);
    if (text.empty())
        return {};
    std::u16string out = u"Z:" + text;
    std::replace(out.begin(), out.end(), u'/', u'\\');
    return out;
}

// Given to `_steam` as a function when LinuxSystemAccess is built. A folder that is not an
// absolute Linux path comes back empty.
std::u16string ListedLinuxFolder(std::u16string_view listed)
{
    return PosixToDrivePath(detection::StrictUtf8(listed));
}

std::optional<std::string> DrivePathToPosix(const std::u16string& path)
{
    const std::u16string normalized = detection::NormalizeLocalPath(path);
    if (normalized.size() < 3 || normalized.compare(0, 3, u"z:\\") != 0)
        return std::nullopt;
    std::string current = "/";
    std::size_t start = 3;
    while (start < normalized.size()) {
        const std::size_t end = std::min(normalized.find(u'\\', start), normalized.size());
        const std::u16string component = normalized.substr(start, end - start);
        start = end + 1;
        std::string candidate = joinPosix(current, detection::StrictUtf8(component));
        struct stat info {};
        if (lstat(candidate.c_str(), &info) != 0) {
            // Only a missing name is worth a search by case. Other errors, such as a folder that
            // may not be entered, end the lookup.
            if (errno != ENOENT)
                return std::nullopt;
            // The name as written on disk: the one entry of the folder that lower-cases to the component.
            const DirectoryStream folder(current);
            if (!folder.get())
                return std::nullopt;
            std::optional<std::string> match;
            while (const dirent* entry = readdir(folder.get())) {
                const std::string name = entry->d_name;
                if (detection::LowerInvariant(Utf8ToUtf16(name)) != component)
                    continue;
                // "Games" and "GAMES" side by side both fit, and nothing tells which one was
                // meant, so the path is given up instead of guessed.
                if (match)
                    return std::nullopt;
                match = name;
            }
            if (!match)
                return std::nullopt;
            candidate = joinPosix(current, *match);
            if (lstat(candidate.c_str(), &info) != 0)
                return std::nullopt;
        }
        // lstat describes a link itself, so a link at any level is refused, the last one included.
        // While components remain, `start` is still inside the text and the current one must be a
        // folder.
        if (S_ISLNK(info.st_mode) || (start < normalized.size() && !S_ISDIR(info.st_mode)))
            return std::nullopt;
        current = std::move(candidate);
    }
    return current;
}

// ---- Steam's folders -------------------------------------------------------------------------------------

LinuxSteamFiles::LinuxSteamFiles(std::string home) : _home(std::move(home)) {}

bool LinuxSteamFiles::IsRegularFile(const std::u16string& path)
{
    const auto file = DrivePathToPosix(path);
    struct stat info {};
    return file && lstat(file->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Tries the usual places in order and returns the first whose steamapps folder exists. The links
// are resolved beforehand because DrivePathToPosix refuses them.
std::optional<std::u16string> LinuxSteamFiles::SteamRoot()
{
    if (_home.empty() || _home[0] != '/')
        return std::nullopt;
    for (const char* relative : {".local/share/Steam", ".steam/steam", ".steam/root",
                                 ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                 ".var/app/com.valvesoftware.Steam/data/Steam"}) {
        // The usual ~/.steam/steam is a link: Steam's own folder is where it leads.
        char* real = realpath(joinPosix(_home, relative).c_str(), nullptr);
        if (!real)
            continue;
        const std::string folder = real;
        // realpath allocates its result with malloc, so it is copied and then released with free.
        std::free(real);
        const std::u16string root = detection::NormalizeLocalPath(PosixToDrivePath(folder));
        if (root.empty())
            continue;
        // Goes through DrivePathToPosix on purpose: a root passes only if its normalized form can
        // be mapped back to the folder on disk, as the later file reads need.
        const auto games = DrivePathToPosix(detection::SteamappsFolder(root));
        struct stat info {};
        if (games && lstat(games->c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return root;
    }
    return std::nullopt;
}

std::optional<std::string> LinuxSteamFiles::ReadFile(const std::u16string& path, std::size_t maximum)
{
    if (maximum < 1 || maximum > detection::maxVdfBytes)
        return std::nullopt;
    const auto file = DrivePathToPosix(path);
    if (!file)
        return std::nullopt;
    // DrivePathToPosix has already refused links, but the last name could change before this call,
    // and O_NOFOLLOW covers that. O_NONBLOCK keeps the open from waiting if the name is a FIFO.
    const int fd = open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    struct stat info {};
    // Asks the opened descriptor, not the path, so the type and size belong to the very file that
    // is read.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::uint64_t>(info.st_size) <= maximum) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        // read may return fewer bytes than asked for, hence the loop. A file that shrinks
        // meanwhile ends it early and gives none, never a partial text; an empty file gives an
        // empty string.
        while (done < bytes.size()) {
            const ssize_t read = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (read <= 0)
                break;
            done += static_cast<std::size_t>(read);
        }
        if (done == bytes.size())
            content = std::move(bytes);
    }
    close(fd);
    return content;
}

std::optional<std::vector<std::u16string>> LinuxSteamFiles::ListManifests(const std::u16string& steamapps,
                                                                          std::size_t maximum)
{
    if (maximum < 1 || maximum > detection::scanFilesBudget)
        return std::nullopt;
    const auto folder = DrivePathToPosix(steamapps);
    if (!folder)
        return std::nullopt;
    const DirectoryStream stream(*folder);
    if (!stream.get())
        return std::nullopt;
    std::vector<std::u16string> names;
    std::size_t count = 0;
    while (const dirent* entry = readdir(stream.get())) {
        const std::u16string name = Utf8ToUtf16(entry->d_name);
        if (name.empty() || !isManifestName(detection::LowerInvariant(name)))
            continue;
        // Counts matching names before their type is known. One too many refuses the whole list,
        // so a caller never takes a cut list for a full one.
        if (++count > maximum)
            return std::nullopt;
        // Only folders are dropped here. A link with a manifest's name stays in the list, but
        // ReadFile gives none for it.
        struct stat info {};
        if (lstat(joinPosix(*folder, entry->d_name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            names.push_back(name);
    }
    return names;
}

std::optional<detection::FileStat> LinuxSteamFiles::FileStamp(const std::u16string& path)
{
    const auto file = DrivePathToPosix(path);
    struct stat info {};
    if (!file || lstat(file->c_str(), &info) != 0)
        return std::nullopt;
    // The time is in nanoseconds: 5 seconds and 20 nanoseconds give 5000000020. Two writes within
    // the same second can thus still differ.
    return detection::FileStat{static_cast<std::uint64_t>(info.st_size),
                               static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                   static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

// The steady clock does not jump when the system time is set. Its start is arbitrary, so only
// differences between two values mean anything.
std::uint64_t LinuxSteamFiles::NowMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// ---- The X server's windows ------------------------------------------------------------------------------

struct X11Desktop::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    // An atom stays XCB_ATOM_NONE when the server does not know its name; the readers below then
    // skip that property.
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t windowPid = XCB_ATOM_NONE;
    xcb_atom_t windowIcon = XCB_ATOM_NONE;
    // The first window of each process in the last Read.
    std::unordered_map<std::uint32_t, xcb_window_t> windows;
    // xcb_connect returns an object even when it fails, and that object must be disconnected too,
    // so connect() can simply drop a failed Connection.
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

// Defined here because Connection is a complete type only in this file, and destroying the desktop
// destroys its connection.
X11Desktop::X11Desktop() = default;
X11Desktop::~X11Desktop() = default;

namespace {

// The 1 asks only for an atom that already exists. An unknown name gives XCB_ATOM_NONE and is not
// added to the server.
xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// A property of 32-bit values, at most `maximum` of them; none when it is missing or of another type.
std::optional<std::vector<std::uint32_t>> property32(xcb_connection_t* connection, xcb_window_t window,
                                                     xcb_atom_t property, xcb_atom_t type, std::uint32_t maximum)
{
    // The server counts offset and length in 32-bit units, so `maximum` is passed as it is. The 0
    // after the connection keeps the property from being deleted by the read.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, maximum);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<std::vector<std::uint32_t>> values;
    // For a property of another type the server still replies, with the real type and no data, so
    // a reply alone proves nothing.
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The length comes in bytes: 8 bytes are 2 values. They are copied out because the reply
        // owns the data and is freed below.
        const int length = xcb_get_property_value_length(reply) / 4;
        values = std::vector<std::uint32_t>(data, data + std::max(0, length));
    }
    free(reply);
    return values;
}

// 0 stands for "none", both for a window and for a process id, so a missing or empty property
// needs no case of its own.
std::uint32_t firstOf(const std::optional<std::vector<std::uint32_t>>& values)
{
    return values && values->size() == 1 ? values->front() : 0;
}

} // namespace

// Keeps one connection across calls. One that has failed, for example because the X server went
// away, is dropped and a new one is tried at once.
bool X11Desktop::connect()
{
    if (_connection && xcb_connection_has_error(_connection->connection))
        _connection.reset();
    if (_connection)
        return true;
    auto made = std::make_unique<Connection>();
    int screenNumber = 0;
    made->connection = xcb_connect(nullptr, &screenNumber);
    if (!made->connection || xcb_connection_has_error(made->connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(made->connection));
    // screenNumber is the screen named by DISPLAY. The server lists its screens one after another,
    // so it is reached by stepping; running out of screens counts as failure.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    made->root = screens.data->root;
    made->activeWindow = existingAtom(made->connection, "_NET_ACTIVE_WINDOW");
    made->clientList = existingAtom(made->connection, "_NET_CLIENT_LIST");
    made->windowPid = existingAtom(made->connection, "_NET_WM_PID");
    made->windowIcon = existingAtom(made->connection, "_NET_WM_ICON");
    _connection = std::move(made);
    return true;
}

// An early return leaves windowProcesses unset, which sends EnumerateWindows to the process
// folder. An empty list is different: the window list was read, but no window named its process.
DesktopWindows X11Desktop::Read()
{
    DesktopWindows out;
    if (!connect())
        return out;
    Connection& c = *_connection;
    // Cleared before anything can fail, so Icons never uses a window from an earlier Read.
    c.windows.clear();
    if (c.windowPid == XCB_ATOM_NONE)
        return out;
    const auto pidOf = [&c](xcb_window_t window) {
        return firstOf(property32(c.connection, window, c.windowPid, XCB_ATOM_CARDINAL, 1));
    };
    if (c.activeWindow != XCB_ATOM_NONE)
        if (const std::uint32_t active = firstOf(property32(c.connection, c.root, c.activeWindow, XCB_ATOM_WINDOW, 1)))
            out.foregroundProcessId = pidOf(active);
    if (c.clientList == XCB_ATOM_NONE)
        return out;
    // Asks for four times as many windows as there may be records, since one process can own
    // several windows.
    const auto clients = property32(c.connection, c.root, c.clientList, XCB_ATOM_WINDOW,
                                    static_cast<std::uint32_t>(detection::maxWindowRecords * 4));
    if (!clients)
        return out;
    std::vector<std::uint32_t> processes;
    for (const std::uint32_t window : *clients) {
        const std::uint32_t pid = pidOf(window);
        // emplace succeeds only for a new process. If windows 10 and 11 both belong to process
        // 500, then 500 is listed once and keeps window 10 for its icon.
        if (pid != 0 && c.windows.emplace(pid, window).second)
            processes.push_back(pid);
    }
    out.windowProcesses = std::move(processes);
    return out;
}

// Uses the windows found by the last Read; a process that had none there has no icons.
std::vector<WindowIcon> X11Desktop::Icons(std::uint32_t processId)
{
    std::vector<WindowIcon> icons;
    if (!_connection || _connection->windowIcon == XCB_ATOM_NONE)
        return icons;
    const auto window = _connection->windows.find(processId);
    if (window == _connection->windows.end())
        return icons;
    // At most a few pictures of up to 256 × 256 pixels each.
    const auto values = property32(_connection->connection, window->second, _connection->windowIcon, XCB_ATOM_CARDINAL,
                                   4 * (2 + 256 * 256));
    if (!values)
        return icons;
    std::size_t at = 0;
    // The property is a row of pictures, each a width, a height and then width × height pixels. A
    // 16 × 16 picture at 0 takes 2 + 256 values, so the next one starts at 258.
    while (at + 2 <= values->size()) {
        const std::uint32_t width = (*values)[at];
        const std::uint32_t height = (*values)[at + 1];
        // The loop condition keeps size - at - 2 from wrapping below zero. A picture cut off by
        // the read limit fails the last test and ends the loop, and the complete ones before it
        // are kept.
        if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
            static_cast<std::size_t>(width) * height > values->size() - at - 2)
            break;
        WindowIcon icon{width, height, {}};
        icon.pixels.assign(values->begin() + static_cast<std::ptrdiff_t>(at + 2),
                           values->begin() + static_cast<std::ptrdiff_t>(at + 2 + std::size_t(width) * height));
        icons.push_back(std::move(icon));
        at += 2 + std::size_t(width) * height;
    }
    return icons;
}

std::vector<std::uint8_t> WindowIconPng(const std::vector<WindowIcon>& icons)
{
    const WindowIcon* best = nullptr;
    // Takes the picture with the largest area within maxIconSide; of equals, the first. The pixel
    // count must match the sides exactly, because the copy below relies on it.
    for (const WindowIcon& icon : icons)
        if (icon.width >= 1 && icon.height >= 1 && icon.width <= detection::maxIconSide &&
            icon.height <= detection::maxIconSide && icon.pixels.size() == std::size_t(icon.width) * icon.height &&
            (!best || std::size_t(icon.width) * icon.height > std::size_t(best->width) * best->height))
            best = &icon;
    if (!best)
        return {};
    // Window icons hold one 32-bit ARGB value per pixel, the layout of Format_ARGB32, so rows can
    // be copied without conversion.
    QImage image(static_cast<int>(best->width), static_cast<int>(best->height), QImage::Format_ARGB32);
    for (std::uint32_t y = 0; y < best->height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), best->pixels.data() + std::size_t(y) * best->width,
                    std::size_t(best->width) * 4);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    std::vector<std::uint8_t> bytes(png.begin(), png.end());
    return detection::IsWellFormedPng(bytes) ? bytes : std::vector<std::uint8_t>{};
}

// ---- The system ------------------------------------------------------------------------------------------

LinuxSystemAccess::LinuxSystemAccess(std::string home, std::string proc, std::unique_ptr<DesktopWindowSource> desktop)
    : _home(home), _proc(std::move(proc)), _desktop(desktop ? std::move(desktop) : std::make_unique<X11Desktop>()),
      _steam(std::make_unique<LinuxSteamFiles>(std::move(home)), &ListedLinuxFolder)
{
}

// Fails only when the desktop gives no window list and the process folder cannot be opened either.
// Finding no Windows program is a success with an empty list.
bool LinuxSystemAccess::EnumerateWindows(detection::WindowList& out)
{
    out = detection::WindowList{};
    out.ownProcessId = static_cast<std::uint32_t>(getpid());
    const DesktopWindows desktop = _desktop->Read();
    out.foregroundProcessId = desktop.foregroundProcessId;
    const uid_t user = getuid();
    // A process of this user that runs a Windows program.
    const auto candidate = [&](std::uint32_t pid) {
        // The owner of a process's folder is its user, and this cheap test comes first.
        // ProcessImagePath does more than answer: it also records the image for IconPng.
        struct stat info {};
        return stat(joinPosix(_proc, std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == user &&
               ProcessImagePath(pid).has_value();
    };
    std::vector<std::uint32_t> ids;
    if (desktop.windowProcesses) {
        // The processes of the desktop's windows, in the window manager's order.
        for (const std::uint32_t pid : *desktop.windowProcesses)
            if (std::find(ids.begin(), ids.end(), pid) == ids.end() && candidate(pid))
                ids.push_back(pid);
    } else {
        const DirectoryStream processes(_proc);
        if (!processes.get())
            return false;
        while (const dirent* entry = readdir(processes.get())) {
            const std::string name = entry->d_name;
            // Process folders have purely numeric names. Ten digits are enough for the largest
            // 32-bit id, 4294967295; a larger number such as 9999999999 is dropped by the range
            // check below.
            if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), [](char c) {
                    return c >= '0' && c <= '9';
                }))
                continue;
            const unsigned long pid = std::stoul(name);
            if (pid == 0 || pid > 0xFFFFFFFFu)
                continue;
            if (candidate(static_cast<std::uint32_t>(pid)))
                ids.push_back(static_cast<std::uint32_t>(pid));
        }
        // readdir promises no order; sorting gives the same list for the same processes, and the
        // cap below then keeps the lowest ids.
        std::sort(ids.begin(), ids.end());
    }
    for (const std::uint32_t pid : ids) {
        if (out.windows.size() >= detection::maxWindowRecords)
            break;
        out.windows.push_back(detection::WindowInfo{pid, true, true, false});
    }
    return true;
}

// Call this before EnumerateWindows, which fills the map again. Process ids are reused, so an old
// entry could lead to another program's icon.
void LinuxSystemAccess::BeginScan()
{
    _imageProcesses.clear();
    _steam.BeginScan();
}

std::optional<std::u16string> LinuxSystemAccess::ProcessImagePath(std::uint32_t processId)
{
    const std::string folder = joinPosix(_proc, std::to_string(processId));
    const auto image = readLink(folder + "/exe");
    if (!image)
        return std::nullopt;
    std::string posix;
    if (endsWithExe(*image)) {
        posix = *image;
    } else if (isWineLoader(*image)) {
        // Wine gives the Windows program's path as the first argument: "C:\Games\Foo\foo.exe".
        const auto arguments = readSmallFile(folder + "/cmdline", 65536);
        if (!arguments)
            return std::nullopt;
        // Arguments are separated by NUL, so the first one ends there, or at the end of the text.
        const std::string program = arguments->substr(0, arguments->find('\0'));
        // The length test comes first because the next ones read characters 0 to 2. Only a full
        // path with a drive letter passes; a bare "foo.exe" would need the process's working
        // folder.
        if (program.size() < 4 || !std::isalpha(static_cast<unsigned char>(program[0])) || program[1] != ':' ||
            program[2] != '\\' || !endsWithExe(program) || program.find('/') != std::string::npos)
            return std::nullopt;
        // The drive is a link in the prefix's "dosdevices" folder, the prefix the process's own.
        const auto environment = readSmallFile(folder + "/environ", 1 << 20);
        std::string prefix = environment ? environmentValue(*environment, "WINEPREFIX").value_or(std::string()) : std::string();
        // Wine itself uses ~/.wine when WINEPREFIX is not set; an unreadable environment is
        // treated the same way.
        if (prefix.empty())
            prefix = joinPosix(_home, ".wine");
        if (prefix.empty() || prefix[0] != '/')
            return std::nullopt;
        const std::string devices = joinPosix(prefix, "dosdevices");
        // The links in "dosdevices" have lower-case names such as "c:", while the program may be
        // given as "C:\".
        const char drive[3] = {static_cast<char>(std::tolower(static_cast<unsigned char>(program[0]))), ':', '\0'};
        const auto target = readLink(joinPosix(devices, drive));
        if (!target)
            return std::nullopt;
        // A relative target counts from the folder that holds the link. "z:" usually leads to "/",
        // which joinPosix then joins without a double slash.
        const auto root = lexicallyNormal(target->front() == '/' ? *target : devices + "/" + *target);
        if (!root)
            return std::nullopt;
        posix = *root;
        std::size_t start = 3;
        while (start < program.size()) {
            const std::size_t end = std::min(program.find('\\', start), program.size());
            const std::string part = program.substr(start, end - start);
            start = end + 1;
            // ".." could climb above the drive's folder, and an empty part comes from a doubled
            // backslash; neither belongs in a full program path.
            if (part.empty() || part == "." || part == "..")
                return std::nullopt;
            posix = joinPosix(posix, part);
        }
    } else {
        return std::nullopt;
    }
    std::u16string path = PosixToDrivePath(posix);
    if (path.empty() || path.size() > 32767)
        return std::nullopt;
    // The limit holds back new images only; a known one is still updated. When two processes run
    // the same image, the one resolved last supplies the icon.
    if (_imageProcesses.size() < detection::maxWindowRecords || _imageProcesses.contains(path))
        _imageProcesses[path] = processId;
    return path;
}

// Needs the path exactly as ProcessImagePath returned it, since the lookup respects case. The
// result is also empty when the process had no window in the last Read, as after a fallback to the
// process folder.
std::vector<std::uint8_t> LinuxSystemAccess::IconPng(const std::u16string& imagePath)
{
    const auto process = _imageProcesses.find(imagePath);
    if (process == _imageProcesses.end())
        return {};
    return WindowIconPng(_desktop->Icons(process->second));
}

std::optional<std::uint32_t> LinuxSystemAccess::SteamAppIdFor(const std::u16string& imagePath)
{
    return _steam.ResolveSteamAppId(imagePath);
}

} // namespace quorvane::host::linux_host
