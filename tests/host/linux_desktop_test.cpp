// The Linux back ends of the desktop channels: the autostart entry, the Discord client's Unix socket against
// a fake Discord server, the clipboard through QClipboard and the plain-file rule of drops.
#include "linux_desktop.h"

#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvane::host;
using namespace quorvane::host::linux_host;

namespace {

// Builds a frame as it travels on the socket: opcode, then payload length, each as four bytes with
// the lowest first, then the payload. For example, opcode 1 with "abc" gives 01 00 00 00 03 00 00
// 00 followed by the three letters.
std::string frame(std::uint32_t opcode, const std::string& payload)
{
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(opcode >> (8 * i));
        out[4 + i] = static_cast<char>(payload.size() >> (8 * i));
    }
    return out + payload;
}

// Fills the whole buffer or returns false. A stream socket may deliver fewer bytes than asked, so
// reading goes on from the part already filled. A size of 0 succeeds without touching the socket,
// which lets a frame with an empty payload through.
bool readExact(int fd, char* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::recv(fd, out + done, size - done, 0);
        // Zero means the peer has closed the connection and a negative value is an error; both end
        // the conversation.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// A fake Discord client on "discord-ipc-<index>": records every frame it receives and answers the
// handshake with READY, a command first with a ping and then with `reply`.
class FakeDiscord {
public:
    FakeDiscord(const QString& folder, int index, std::string reply) : _reply(std::move(reply))
    {
        _listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/discord-ipc-%1").arg(index));
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 4);
        // Started last, once the socket is listening. A client may therefore connect as soon as
        // the constructor returns, and its connection waits in the backlog until the thread
        // accepts it.
        _thread = std::thread([this] { serve(); });
    }
    ~FakeDiscord() { finish(); }
    // Waits until the client has hung up; every frame received, raw with its header.
    std::vector<std::string> finish()
    {
        // Makes a second call harmless: the destructor runs this again after a test has already
        // collected the frames. The shutdown wakes a thread still waiting in accept, so the join
        // also ends when no client ever came.
        if (_thread.joinable()) {
            ::shutdown(_listener, SHUT_RDWR);
            _thread.join();
            ::close(_listener);
        }
        return frames;
    }
    // Filled by the server thread without a lock, so it may be read only after the join in finish.
    std::vector<std::string> frames;

private:
    void serve()
    {
        // Serves a single connection. A client that hung up and connected again would get no
        // answer, so the tests also show that the connection is reused.
        const int client = ::accept(_listener, nullptr, nullptr);
        if (client < 0)
            return;
        while (true) {
            char header[8];
            if (!readExact(client, header, 8))
                break;
            std::uint32_t opcode = 0, length = 0;
            // Copied rather than read through a cast pointer, because a char array need not be
            // aligned for a 32-bit value.
            std::memcpy(&opcode, header, 4);
            std::memcpy(&length, header + 4, 4);
            std::string payload(length, '\0');
            if (!readExact(client, payload.data(), length))
                break;
            frames.push_back(std::string(header, 8) + payload);
            // The first command gets the ping and the reply in one send, so the client may find
            // both frames in a single read. It has to answer the ping and go on to the real reply.
            std::string answer;
            if (opcode == 0)
                answer = frame(1, R"({"cmd":"DISPATCH","evt":"READY"})");
            else if (opcode == 1 && ++_commands == 1)
                answer = frame(3, "ping-1") + _reply;
            else if (opcode == 1)
                answer = _reply;
            // Other opcodes, such as the client's pong, are recorded but not answered.
            // MSG_NOSIGNAL makes a send to a client that has already left fail instead of ending
            // the test process with SIGPIPE.
            if (!answer.empty())
                ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    std::string _reply;
    int _listener = -1;
    int _commands = 0;
    std::thread _thread;
};

} // namespace

TEST(LinuxDesktop, AutostartEntryIsCreatedQuotedAndRemoved)
{
    QTemporaryDir home;
    // Neither config nor autostart exists yet, so enabling the entry has to create both levels.
    const QString folder = home.path() + QStringLiteral("/config/autostart");
    AutostartEntry entry(folder, QStringLiteral("/opt/Quor vane/quorvane_native"));
    EXPECT_FALSE(entry.isEnabled());
    // Switching off an entry that was never there counts as done, and so does repeating it.
    EXPECT_EQ(entry.setEnabled(false), StartupChange::done);
    EXPECT_EQ(entry.setEnabled(false), StartupChange::done);
    EXPECT_EQ(entry.setEnabled(true), StartupChange::done);
    EXPECT_TRUE(entry.isEnabled());
    QFile file(entry.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The newlines on both sides pin the complete line. The quotes matter because the program's
    // path contains a space, which would otherwise split it into two arguments.
    EXPECT_TRUE(file.readAll().contains("\nExec=\"/opt/Quor vane/quorvane_native\"\n"));
    file.close();
    EXPECT_EQ(entry.setEnabled(false), StartupChange::done);
    EXPECT_FALSE(QFile::exists(entry.entryPath()));

    // A desktop file unescapes Exec twice, first as a string and then as a quoted argument, so the
    // quote and the dollar sign each get two backslashes in the file. The percent sign is doubled
    // because a single one starts a field code.
    EXPECT_EQ(AutostartEntry::quotedExec(QStringLiteral("/a\"b$c%d")), QStringLiteral("\"/a\\\\\"b\\\\$c%%d\""));

    // With the program's picture, the entry names the PNG written into the member's icon folder.
    QImage picture(128, 128, QImage::Format_ARGB32);
    // A QColor made from a plain RGB number is fully opaque, so the pixel read back from the PNG
    // can be compared with the same value.
    picture.fill(QColor(0x4f46e5));
    const QString icons = home.path() + QStringLiteral("/data/icons/hicolor/128x128/apps");
    AutostartEntry pictured(folder, QStringLiteral("/opt/quorvane/quorvane_native"), picture, icons);
    EXPECT_EQ(pictured.setEnabled(true), StartupChange::done);
    EXPECT_EQ(pictured.iconPath(), icons + QStringLiteral("/quorvane.png"));
    QFile withIcon(pictured.entryPath());
    ASSERT_TRUE(withIcon.open(QIODevice::ReadOnly));
    EXPECT_TRUE(withIcon.readAll().contains(QStringLiteral("\nIcon=%1\n").arg(pictured.iconPath()).toUtf8()));
    const QImage written(pictured.iconPath(), "PNG");
    EXPECT_EQ(written.size(), QSize(128, 128));
    EXPECT_EQ(written.pixelColor(64, 64), QColor(0x4f46e5));
    // An icon folder that cannot be made leaves the Icon line out instead of naming a missing file.
    QFile iconBlocker(home.path() + QStringLiteral("/noicons"));
    // An empty file now holds the name the icon folder would need as its parent, so the folder
    // cannot be created. The entry itself must still be written.
    ASSERT_TRUE(iconBlocker.open(QIODevice::WriteOnly));
    iconBlocker.close();
    AutostartEntry unpictured(folder, QStringLiteral("/p"), picture, iconBlocker.fileName() + QStringLiteral("/apps"));
    EXPECT_EQ(unpictured.setEnabled(true), StartupChange::done);
    QFile withoutIcon(unpictured.entryPath());
    ASSERT_TRUE(withoutIcon.open(QIODevice::ReadOnly));
    EXPECT_FALSE(withoutIcon.readAll().contains("Icon="));
    // The autostart folder is usable here, so the result comes from the relative program path
    // alone.
    EXPECT_EQ(AutostartEntry(folder, QStringLiteral("relative/program")).setEnabled(true),
              StartupChange::executableUnknown);
    // A folder that cannot be made (a file stands in its way).
    QFile blocker(home.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(AutostartEntry(home.path() + QStringLiteral("/blocked/autostart"), QStringLiteral("/p")).setEnabled(true),
              StartupChange::settingUnavailable);
}

TEST(LinuxDesktop, DiscordPresenceOverTheUnixSocketByteForByte)
{
    QTemporaryDir runtime;
    std::vector<std::string> frames;
    {
        // Listens at index 1 with nothing at index 0, so the client has to try further socket
        // names.
        FakeDiscord discord(runtime.path(), 1, frame(1, R"({"evt":null})"));
        DiscordPresenceClient client(std::make_unique<UnixDiscordPipe>(runtime.path()), 77,
                                     std::chrono::milliseconds(2000), std::chrono::milliseconds(2));
        EXPECT_TRUE(client.SetActivity("42", "En appel", "Salon \"A\"", 1700000000000, 2));
        EXPECT_TRUE(client.SetActivity("42", "Dans Quorvane", "", 0, 0));
        client.ClearActivity();
        // Returns only when the server thread has seen the connection close, so the test relies on
        // ClearActivity hanging up; an open connection would block here.
        frames = discord.finish();
    }
    // The handshake, the first activity, the pong, the second activity and the clearing, in that
    // order.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], frame(0, R"({"v":1,"client_id":"42"})"));
    EXPECT_EQ(frames[1],
              frame(1, R"({"cmd":"SET_ACTIVITY","nonce":"quorvane","args":{"pid":77,"activity":{"name":"Quorvane","type":0,"details":"En appel","state":"Salon \"A\"","timestamps":{"start":1700000000000},"party":{"id":"quorvane-77","size":[2,2]}}}})"));
    // The pong carries back the ping's own payload under opcode 4.
    EXPECT_EQ(frames[2], frame(4, "ping-1"));
    EXPECT_EQ(frames[4], frame(1, R"({"cmd":"SET_ACTIVITY","nonce":"quorvane-clear","args":{"pid":77,"activity":null}})"));

    FakeDiscord refusing(runtime.path(), 0, frame(1, R"({"evt":"ERROR","data":{"code":4000}})"));
    // Declared after the server and therefore destroyed before it. The server's destructor joins a
    // thread that reads until the client is gone, so the reverse order could wait forever.
    DiscordPresenceClient client(std::make_unique<UnixDiscordPipe>(runtime.path()), 77);
    EXPECT_FALSE(client.SetActivity("42", "d", "s", 0, 0));
    // An error reply refuses this activity but does not cost the connection.
    EXPECT_TRUE(client.connected());
}

TEST(LinuxDesktop, ClipboardPngImageAndCopiedFiles)
{
    QTemporaryDir folder;
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString shot = folder.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(image.save(shot));
    // The link and the folder below also end in .png, so only a look at the file system can tell
    // them from a real picture.
    QFile::link(shot, folder.path() + QStringLiteral("/link.png"));
    QDir().mkpath(folder.path() + QStringLiteral("/dir.png"));

    QtClipboardImages clipboard;
    QGuiApplication::clipboard()->clear();
    ClipboardReadResult empty;
    // An empty clipboard is a successful read with no items, not a failure.
    ASSERT_TRUE(clipboard.readImages(4, empty));
    EXPECT_TRUE(empty.items.empty());
    EXPECT_FALSE(empty.hasImage);

    QGuiApplication::clipboard()->setImage(image);
    ClipboardReadResult pasted;
    ASSERT_TRUE(clipboard.readImages(4, pasted));
    ASSERT_EQ(pasted.items.size(), 1u);
    EXPECT_TRUE(IsAcceptablePng(pasted.items[0].bytes.data(), pasted.items[0].bytes.size()));
    EXPECT_FALSE(pasted.rejected);
    ClipboardReadResult none;
    // With room for no image, the read still succeeds and reports that an image was there and was
    // left out.
    ASSERT_TRUE(clipboard.readImages(0, none));
    EXPECT_TRUE(none.items.empty());
    EXPECT_TRUE(none.truncated && none.hasImage);

    // The clipboard takes ownership of the object in setMimeData, so the test must not delete it.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(shot), QUrl::fromLocalFile(folder.path() + "/link.png"),
                    QUrl::fromLocalFile(folder.path() + "/dir.png"), QUrl::fromLocalFile(folder.path() + "/notes.txt"),
                    QUrl(QStringLiteral("smb://server/share/a.png")), QUrl::fromLocalFile(shot)});
    QGuiApplication::clipboard()->setMimeData(files);
    ClipboardReadResult copied;
    ASSERT_TRUE(clipboard.readImages(4, copied));
    // The two items are both shot.png: a file listed twice is returned twice.
    ASSERT_EQ(copied.items.size(), 2u);
    EXPECT_EQ(copied.items[0].name, "shot.png");
    EXPECT_TRUE(copied.rejected);  // the link, the folder and the network address
    EXPECT_FALSE(copied.truncated);
    ClipboardReadResult limited;
    // The limit is reached with the first shot.png, so its second mention sets the truncated mark.
    ASSERT_TRUE(clipboard.readImages(1, limited));
    EXPECT_EQ(limited.items.size(), 1u);
    EXPECT_TRUE(limited.truncated);
}

TEST(LinuxDesktop, DroppedPathsArePlainLocalFilesOnly)
{
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/a.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile::link(file, folder.path() + QStringLiteral("/link.txt"));
    QDir().mkpath(folder.path() + QStringLiteral("/sub"));
    QFile::link(folder.path() + QStringLiteral("/sub"), folder.path() + QStringLiteral("/sublink"));
    QFile inner(folder.path() + QStringLiteral("/sub/b.txt"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();

    EXPECT_EQ(InspectLocalPath(file), DroppedObject::file);
    EXPECT_EQ(InspectLocalPath(folder.path() + "/link.txt"), DroppedObject::link);
    EXPECT_EQ(InspectLocalPath(folder.path() + "/sub"), DroppedObject::folder);
    // The file itself is plain, but a folder on its way is a link, so checking the last part of
    // the path alone would miss it.
    EXPECT_EQ(InspectLocalPath(folder.path() + "/sublink/b.txt"), DroppedObject::link);
    // The path leads to the existing a.txt, yet it is reported missing because of the parent step
    // in it.
    EXPECT_EQ(InspectLocalPath(folder.path() + "/sub/../a.txt"), DroppedObject::missing);
    EXPECT_EQ(InspectLocalPath(folder.path() + "/missing"), DroppedObject::missing);
    // Relative paths are reported missing too, so the answer does not hang on the current folder.
    EXPECT_EQ(InspectLocalPath(QStringLiteral("relative")), DroppedObject::missing);
}
