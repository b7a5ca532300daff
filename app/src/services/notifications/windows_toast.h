#pragma once
// Windows toasts without Qt: what identifies the program to the shell, what one toast shows, the toast's XML,
// and the system's toast centre behind an interface. The Windows centre (win32/) is built and tested with
// the other Windows units; the XML is portable and tested on every platform. Texts are UTF-8.
#include <memory>
#include <optional>
#include <string>

struct WindowsToastIdentity
{
    std::string appName;
    std::string appUserModelId;
    // The toast activator's class id, braced ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}").
    std::string activatorGuid;
    std::optional<std::string> iconPath;
};

struct WindowsToastContent
{
    std::string title;
    std::string body;
    // What a click on the toast would hand to the program ("message:<id>").
    std::string launch;
    // A picture file shown in place of the program's logo, with its alternative text.
    std::optional<std::string> appLogoPath;
    std::string appLogoAlt;
};

// The toast's XML: the title and body as the two lines of the generic template, the logo override when there
// is a picture. Every text is escaped, and characters XML cannot carry (C0 controls other than tab, line feed
// and carriage return, invalid UTF-8) are left out, so no text changes the document's structure.
std::string windowsToastXml(const WindowsToastContent& content);

// A file path as a "file:///" address: backslashes become slashes; blanks, '%', '#' and '?' are
// percent-encoded.
std::string windowsFileAddress(const std::string& path);

// Whether `guid` is a braced class id as the registry stores it.
bool isBracedGuid(const std::string& guid);

class WindowsToastCenter
{
public:
    virtual ~WindowsToastCenter() = default;
    // Registers the program for toasts and takes the system's toast notifier; false when the system has no
    // toasts (before Windows 10, under Wine) or refuses the identity. A later call tries again.
    virtual bool initialize(const WindowsToastIdentity& identity) = 0;
    // Empty when the system took the toast, else what failed.
    virtual std::string show(const WindowsToastContent& content) = 0;

    // The system's toasts (Windows only).
    static std::unique_ptr<WindowsToastCenter> platform();
};
