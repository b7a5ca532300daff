#include "linux_game_activity.h"

#include "host_text.h"

#include <xcb/xcb.h>

#include <algorithm>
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
    explicit DirectoryStream(const std::string& path) : _dir(opendir(path.c_str())) {}
    ~DirectoryStream()
    {
        if (_dir)
            closedir(_dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return _dir; }

private:
    DIR* _dir;
};

std::string joinPosix(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::optional<std::string> readLink(const std::string& path)
{
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
}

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
        std::free(real);
        const std::u16string root = detection::NormalizeLocalPath(PosixToDrivePath(folder));
        if (root.empty())
            continue;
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
    const int fd = open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::uint64_t>(info.st_size) <= maximum) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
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
        if (++count > maximum)
            return std::nullopt;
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
    return detection::FileStat{static_cast<std::uint64_t>(info.st_size),
                               static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                   static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

std::uint64_t LinuxSteamFiles::NowMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// ---- The X server's active window ------------------------------------------------------------------------

struct ActiveWindowProcess::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t windowPid = XCB_ATOM_NONE;
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

ActiveWindowProcess::ActiveWindowProcess() = default;
ActiveWindowProcess::~ActiveWindowProcess() = default;

namespace {

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

std::optional<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<std::uint32_t> value;
    if (reply && reply->type == type && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

} // namespace

std::uint32_t ActiveWindowProcess::processId()
{
    if (_connection && xcb_connection_has_error(_connection->connection))
        _connection.reset();
    if (!_connection) {
        auto made = std::make_unique<Connection>();
        int screenNumber = 0;
        made->connection = xcb_connect(nullptr, &screenNumber);
        if (!made->connection || xcb_connection_has_error(made->connection))
            return 0;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(made->connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return 0;
        made->root = screens.data->root;
        made->activeWindow = existingAtom(made->connection, "_NET_ACTIVE_WINDOW");
        made->windowPid = existingAtom(made->connection, "_NET_WM_PID");
        _connection = std::move(made);
    }
    const Connection& c = *_connection;
    if (c.activeWindow == XCB_ATOM_NONE || c.windowPid == XCB_ATOM_NONE)
        return 0;
    const auto window = property32(c.connection, c.root, c.activeWindow, XCB_ATOM_WINDOW);
    if (!window || *window == 0)
        return 0;
    return property32(c.connection, *window, c.windowPid, XCB_ATOM_CARDINAL).value_or(0);
}

// ---- The system ------------------------------------------------------------------------------------------

LinuxSystemAccess::LinuxSystemAccess(std::string home, std::string proc)
    : _proc(std::move(proc)), _steam(std::make_unique<LinuxSteamFiles>(std::move(home)), &ListedLinuxFolder)
{
}

bool LinuxSystemAccess::EnumerateWindows(detection::WindowList& out)
{
    out = detection::WindowList{};
    out.ownProcessId = static_cast<std::uint32_t>(getpid());
    out.foregroundProcessId = _foreground.processId();
    const DirectoryStream processes(_proc);
    if (!processes.get())
        return false;
    const uid_t user = getuid();
    std::vector<std::uint32_t> ids;
    while (const dirent* entry = readdir(processes.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            continue;
        const unsigned long pid = std::stoul(name);
        if (pid == 0 || pid > 0xFFFFFFFFu)
            continue;
        struct stat info {};
        if (stat(joinPosix(_proc, name).c_str(), &info) != 0 || info.st_uid != user)
            continue;
        // Only a ".exe" file can pass the executable-name rule: the others are not recorded.
        const auto image = readLink(joinPosix(_proc, name) + "/exe");
        if (image && endsWithExe(*image))
            ids.push_back(static_cast<std::uint32_t>(pid));
    }
    std::sort(ids.begin(), ids.end());
    for (const std::uint32_t pid : ids) {
        if (out.windows.size() >= detection::maxWindowRecords)
            break;
        out.windows.push_back(detection::WindowInfo{pid, true, true, false});
    }
    return true;
}

void LinuxSystemAccess::BeginScan()
{
    _steam.BeginScan();
}

std::optional<std::u16string> LinuxSystemAccess::ProcessImagePath(std::uint32_t processId)
{
    const auto image = readLink(joinPosix(_proc, std::to_string(processId)) + "/exe");
    if (!image)
        return std::nullopt;
    std::u16string path = PosixToDrivePath(*image);
    if (path.empty() || path.size() > 32767)
        return std::nullopt;
    return path;
}

std::optional<std::uint32_t> LinuxSystemAccess::SteamAppIdFor(const std::u16string& imagePath)
{
    return _steam.ResolveSteamAppId(imagePath);
}

} // namespace quorvane::host::linux_host
