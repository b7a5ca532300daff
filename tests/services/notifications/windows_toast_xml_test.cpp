// The Windows toast's XML and the few texts it is made of; Qt-free, run on Linux and under Wine alike.
#include "services/notifications/windows_toast.h"

#include <gtest/gtest.h>

namespace {

WindowsToastContent toastOf(std::string title, std::string body)
{
    WindowsToastContent content;
    content.title = std::move(title);
    content.body = std::move(body);
    content.launch = "message:42";
    return content;
}

TEST(WindowsToastXml, TheGenericTemplateWithTheLogoOverrideOnlyWhenThereIsAPicture)
{
    WindowsToastContent content = toastOf("camille · Atelier", "Salut !");
    EXPECT_EQ(windowsToastXml(content),
              "<toast launch=\"message:42\"><visual><binding template=\"ToastGeneric\"><text>camille · Atelier</text>"
              "<text>Salut !</text></binding></visual></toast>");
    content.appLogoPath = "C:\\Program Files\\Quorvane\\branding\\quorvane-windows-1.0.99.png";
    content.appLogoAlt = "Quorvane";
    EXPECT_EQ(windowsToastXml(content),
              "<toast launch=\"message:42\"><visual><binding template=\"ToastGeneric\"><text>camille · Atelier</text>"
              "<text>Salut !</text><image placement=\"appLogoOverride\" "
              "src=\"file:///C:/Program%20Files/Quorvane/branding/quorvane-windows-1.0.99.png\" alt=\"Quorvane\"/>"
              "</binding></visual></toast>");
}

// A member's text never changes the document: markup is escaped, and what XML cannot carry is left out.
TEST(WindowsToastXml, MembersTextsStayText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"<b>gras</b> & co", "&lt;b&gt;gras&lt;/b&gt; &amp; co"},
        {"</text><text>faux", "&lt;/text&gt;&lt;text&gt;faux"},
        {"l'\"avis\"", "l&apos;&quot;avis&quot;"},
        {"&amp;", "&amp;amp;"},
        {"ligne 1\nligne 2\tfin\r", "ligne 1\nligne 2\tfin\r"},
        {std::string("bip\x01\x07\x1B", 6) + "!", "bip!"},
        {std::string("nul\0 ici", 8), "nul ici"},
        {"cassé \xC3 \xFF \xE2\x82 fin", "cassé    fin"},
        {"surrogate \xED\xA0\x80 overlong \xC0\xAF", "surrogate  overlong "},
        {"émoji 👍 ❤️ 字", "émoji 👍 ❤️ 字"},
        {"\xEF\xBF\xBE\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const auto& [text, escaped] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(windowsToastXml(toastOf(text, "b")),
                  "<toast launch=\"message:42\"><visual><binding template=\"ToastGeneric\"><text>" + escaped
                      + "</text><text>b</text></binding></visual></toast>");
        EXPECT_EQ(windowsToastXml(toastOf("t", text)),
                  "<toast launch=\"message:42\"><visual><binding template=\"ToastGeneric\"><text>t</text><text>"
                      + escaped + "</text></binding></visual></toast>");
    }
    WindowsToastContent content = toastOf("t", "b");
    content.appLogoPath = "C:\\a\"b<c>&d'.png";
    content.appLogoAlt = "Quor\"vane";
    EXPECT_NE(windowsToastXml(content).find("src=\"file:///C:/a&quot;b&lt;c&gt;&amp;d&apos;.png\" alt=\"Quor&quot;vane\""),
              std::string::npos);
}

TEST(WindowsToastXml, FileAddresses)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Users\\camille\\logo.png", "file:///C:/Users/camille/logo.png"},
        {"C:/Program Files/Quorvane/logo.png", "file:///C:/Program%20Files/Quorvane/logo.png"},
        {"\\\\serveur\\partage\\logo #1?.png", "file://serveur/partage/logo%20%231%3F.png"},
        {"D:\\100%\\é.png", "file:///D:/100%25/é.png"},
    };
    for (const auto& [path, address] : cases)
        EXPECT_EQ(windowsFileAddress(path), address) << path;
}

TEST(WindowsToastXml, ActivatorClassIdsAreBraced)
{
    const std::pair<std::string, bool> cases[] = {
        {"{B5B26320-6593-469D-88D0-907B5626FD89}", true},
        {"{b5b26320-6593-469d-88d0-907b5626fd89}", true},
        {"B5B26320-6593-469D-88D0-907B5626FD89", false},
        {"{B5B26320-6593-469D-88D0-907B5626FD8}", false},
        {"{B5B26320-6593-469D-88D0-907B5626FD8G}", false},
        {"{B5B26320x6593-469D-88D0-907B5626FD89}", false},
        {"{B5B26320-6593-469D-88D0-907B5626FD89}\\x", false},
        {"", false},
    };
    for (const auto& [guid, braced] : cases)
        EXPECT_EQ(isBracedGuid(guid), braced) << guid;
}

} // namespace
