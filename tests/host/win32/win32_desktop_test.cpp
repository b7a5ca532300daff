// The Windows back ends of the desktop channels under Wine: the Run value, the Discord client's named pipe
// against a fake Discord server, the clipboard's PNG, bitmap and file-list formats, and the image files and
// drop paths that may be read.
#include "test_paths.h"
#include "desktop_channels.h"
#include "win32_desktop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace quorvane::host;
using namespace quorvane::host::win32;

namespace {

// A key of the tests' own under HKEY_CURRENT_USER, so the user's real Run values stay untouched.
const wchar_t* testRunKey = L"Software\\QuorvaneTests\\Run";

// Builds a message as an 8-byte header and the payload: opcode, then payload length, each as 32
// bits with the lowest byte first. frame(3, "p") gives 03 00 00 00 01 00 00 00 and then "p".
std::string frame(std::uint32_t opcode, const std::string& payload)
{
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(opcode >> (8 * i));
        out[4 + i] = static_cast<char>(payload.size() >> (8 * i));
    }
    return out + payload;
}

// A byte pipe may return fewer bytes than asked for, so this reads on until size is reached. False
// means that the pipe failed or the other end closed it.
bool readExact(HANDLE pipe, char* out, DWORD size)
{
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!ReadFile(pipe, out + done, size - done, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

void writeAll(HANDLE pipe, const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring queryValue(const wchar_t* key, const wchar_t* name, DWORD& type)
{
    wchar_t data[512] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) != ERROR_SUCCESS)
        return L"<none>";
    return data;
}

// The caller must have the clipboard open. SetClipboardData needs movable memory and takes
// ownership of it on success, so it is not freed here.
bool putClipboard(UINT format, const std::vector<std::uint8_t>& bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    return SetClipboardData(format, memory) != nullptr;
}

std::vector<std::uint8_t> dib(std::int32_t width, std::int32_t height)
{
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes. Width 3 is 72 bits, so (72 + 31)
    // / 32 = 3 units, or 12 bytes; with height -2 the whole block is 40 + 2 * 12 = 64 bytes.
    const std::size_t row = static_cast<std::size_t>(((width * 24 + 31) / 32) * 4);
    std::vector<std::uint8_t> b(40 + row * static_cast<std::size_t>(std::abs(height)), 0x80);
    std::memset(b.data(), 0, 40);
    // Header size, width and height come first. Byte 12 is the plane count and byte 14 the bits
    // per pixel; the zeros elsewhere mean uncompressed. A negative height marks rows stored from
    // the top down.
    const std::uint32_t fields[] = {40, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    std::memcpy(b.data(), fields, sizeof fields);
    b[12] = 1;
    b[14] = 24;
    return b;
}

// Lays out a DROPFILES block: byte 0 holds the offset of the list (20, right after the header) and
// byte 16 says that the names are wide. The list must bring its own terminators, one after each
// name and one more at the end.
std::vector<std::uint8_t> dropFiles(const std::wstring& list)
{
    std::vector<std::uint8_t> b(20, 0);
    b[0] = 20;
    b[16] = 1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.data());
    b.insert(b.end(), bytes, bytes + list.size() * sizeof(wchar_t));
    return b;
}

std::wstring writeFile(const wchar_t* name, const std::string& content)
{
    const std::wstring path = wine_test::besideThisTest(name);
    std::ofstream(path.c_str(), std::ios::binary) << content;
    return path;
}

} // namespace

TEST(Win32Desktop, RunValueHoldsTheQuotedExecutablePath)
{
    // Clears what an aborted run may have left, so that the first checks see no key at all.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuorvaneTests");
    RunKeyStartup startup(testRunKey, L"Quorvane");
    EXPECT_FALSE(startup.isEnabled());
    // Switching off succeeds even when there is nothing to remove.
    EXPECT_EQ(startup.setEnabled(false), StartupChange::done);
    EXPECT_EQ(startup.setEnabled(false), StartupChange::done);
    ASSERT_EQ(startup.setEnabled(true), StartupChange::done);
    EXPECT_TRUE(startup.isEnabled());
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    DWORD type = 0;
    EXPECT_EQ(queryValue(testRunKey, L"Quorvane", type), L"\"" + std::wstring(exe) + L"\"");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(startup.setEnabled(false), StartupChange::done);
    EXPECT_FALSE(startup.isEnabled());

    // An empty string or another type counts as off.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, testRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes: 2 covers just the terminator. Below, 22 covers ten characters and the
    // terminator.
    RegSetValueExW(key, L"Quorvane", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 2);
    EXPECT_FALSE(startup.isEnabled());
    RegSetValueExW(key, L"Quorvane", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(L"\"C:\\q.exe\""), 22);
    EXPECT_FALSE(startup.isEnabled());
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuorvaneTests");
}

TEST(Win32Desktop, DiscordPresenceOverTheNamedPipeByteForByte)
{
    const std::wstring prefix = L"\\\\.\\pipe\\quorvane-test-discord-";
    // The server exists only under the suffix "1", while the client is given the bare prefix and
    // has to find the suffix itself.
    HANDLE server = CreateNamedPipeW((prefix + L"1").c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536,
                                     65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::vector<std::string> frames;
    std::thread fake([&] {
        // ERROR_PIPE_CONNECTED means that the client connected before this call, which is just as
        // good.
        if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        int commands = 0;
        while (true) {
            char header[8];
            if (!readExact(server, header, 8))
                break;
            std::uint32_t opcode = 0, length = 0;
            std::memcpy(&opcode, header, 4);
            std::memcpy(&length, header + 4, 4);
            std::string payload(length, '\0');
            if (length && !readExact(server, payload.data(), length))
                break;
            frames.push_back(std::string(header, 8) + payload);
            // The handshake gets READY. The first command gets a ping ahead of its reply, so the
            // client must answer the ping and keep reading. Later commands get ERROR.
            if (opcode == 0)
                writeAll(server, frame(1, R"({"evt":"READY"})"));
            else if (opcode == 1 && ++commands == 1)
                writeAll(server, frame(3, "p") + frame(1, R"({"evt":null})"));
            else if (opcode == 1)
                writeAll(server, frame(1, R"({"evt":"ERROR"})"));
        }
    });
    {
        // The inner scope destroys the client before the join: the server thread leaves its loop
        // only when reading fails. The 9 returns in the frames as the pid and in the party id.
        DiscordPresenceClient client(std::make_unique<NamedPipeDiscordPipe>(prefix), 9);
        EXPECT_TRUE(client.SetActivity("42", "d\t", "s", -1, 1));
        // An ERROR reply fails the call but keeps the connection.
        EXPECT_FALSE(client.SetActivity("42", "d", "s", 0, 0));
        EXPECT_TRUE(client.connected());
        client.ClearActivity();
    }
    fake.join();
    CloseHandle(server);
    // Handshake, first activity, answer to the ping, second activity and clearing. The thread
    // fills the vector, so it is read only after the join.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], frame(0, R"({"v":1,"client_id":"42"})"));
    EXPECT_EQ(frames[1], frame(1, R"({"cmd":"SET_ACTIVITY","nonce":"quorvane","args":{"pid":9,"activity":{"name":"Quorvane","type":0,"details":"d\t","state":"s","timestamps":{"start":-1},"party":{"id":"quorvane-9","size":[1,1]}}}})"));
    EXPECT_EQ(frames[2], frame(4, "p"));
    EXPECT_EQ(frames[4], frame(1, R"({"cmd":"SET_ACTIVITY","nonce":"quorvane-clear","args":{"pid":9,"activity":null}})"));
}

TEST(Win32Desktop, ClipboardBitmapIsConvertedAndFileListsAreRead)
{
    const std::wstring png = writeFile(L"clip-a.png", std::string(40, 'x'));
    const std::wstring text = writeFile(L"clip-b.txt", "t");
    const std::wstring folder = wine_test::besideThisTest(L"clip-dir.png");
    CreateDirectoryW(folder.c_str(), nullptr);
    Win32ClipboardImages clipboard;

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(putClipboard(CF_DIB, dib(3, -2)));
    CloseClipboard();
    ClipboardReadResult bitmap;
    ASSERT_TRUE(clipboard.readImages(4, bitmap));
    EXPECT_TRUE(bitmap.hasImage);
    ASSERT_EQ(bitmap.items.size(), 1u);
    EXPECT_EQ(bitmap.items[0].name, "capture-collee.png");
    EXPECT_TRUE(IsAcceptablePng(bitmap.items[0].bytes.data(), bitmap.items[0].bytes.size()));
    EXPECT_FALSE(bitmap.rejected);
    // A limit of zero still reports that an image is there, and marks the result as truncated.
    ClipboardReadResult zero;
    ASSERT_TRUE(clipboard.readImages(0, zero));
    EXPECT_TRUE(zero.items.empty() && zero.hasImage && zero.truncated);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The last two terminators end the final name and the list. The image is listed twice to show
    // that duplicates are kept: two items come back.
    ASSERT_TRUE(putClipboard(CF_HDROP, dropFiles(folder + L'\0' + png + L'\0' + text + L'\0' + png + L'\0' + L'\0')));
    CloseClipboard();
    ClipboardReadResult files;
    ASSERT_TRUE(clipboard.readImages(4, files));
    ASSERT_EQ(files.items.size(), 2u);
    EXPECT_EQ(files.items[0].name, "clip-a.png");
    EXPECT_EQ(files.items[0].bytes.size(), 40u);
    EXPECT_TRUE(files.rejected);  // the folder named like an image; the text file is skipped silently
    EXPECT_FALSE(files.truncated);
    // With a limit of 1 the second listing of the image no longer fits, which sets truncated.
    ClipboardReadResult limited;
    ASSERT_TRUE(clipboard.readImages(1, limited));
    EXPECT_EQ(limited.items.size(), 1u);
    EXPECT_TRUE(limited.truncated);
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
}

TEST(Win32Desktop, OnlyPlainFilesOnLocalDrivesAreReadOrDropped)
{
    const std::wstring png = writeFile(L"drop-a.png", "abc");
    const std::wstring empty = writeFile(L"drop-empty.png", "");
    EXPECT_EQ(InspectDrivePath(png), DroppedObject::file);
    // An empty name gives the test's folder with its trailing backslash.
    EXPECT_EQ(InspectDrivePath(wine_test::besideThisTest(L"")), DroppedObject::folder);
    EXPECT_EQ(InspectDrivePath(png + L".missing"), DroppedObject::missing);
    EXPECT_EQ(InspectDrivePath(L"\\\\server\\share\\a.png"), DroppedObject::missing);

    const auto read = ReadImageFile(std::u16string(png.begin(), png.end()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "drop-a.png");
    EXPECT_FALSE(ReadImageFile(std::u16string(empty.begin(), empty.end())));
    EXPECT_FALSE(ReadImageFile(u"\\\\server\\share\\a.png"));
    // The same existing file, with its last backslash turned into a slash, is refused.
    std::u16string slash(png.begin(), png.end());
    slash[slash.rfind(u'\\')] = u'/';
    EXPECT_FALSE(ReadImageFile(slash));
}

// "set" on the icon channel loads the style's icon group from the program at the system's two icon sizes;
// the program carries all 24, each down to 16 and up to 256 pixels.
TEST(Win32Desktop, TheProgramCarriesEveryIconStyle)
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    for (const AppIconEntry& entry : appIcons) {
        for (const int size : {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON), 16, 256}) {
            const auto icon = static_cast<HICON>(
                LoadImageW(module, MAKEINTRESOURCEW(entry.resource), IMAGE_ICON, size, size, 0));
            ASSERT_NE(icon, nullptr) << entry.key << " " << size;
            // GetIconInfo creates copies of both bitmaps that the caller must delete, besides
            // destroying the icon. Otherwise each turn of the loops would leak them.
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP bitmap{};
            GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
            EXPECT_EQ(bitmap.bmWidth, size) << entry.key;
            EXPECT_EQ(bitmap.bmBitsPixel, 32) << entry.key;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
    // A number without an icon group loads nothing, so the successes above do come from the
    // program's own resources.
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(125), IMAGE_ICON, 32, 32, 0), nullptr);
}
