// The Linux back ends of the host's desktop channels: clipboard images through QClipboard, the autostart
// entry of the XDG desktop (~/.config/autostart), the Discord client's Unix sockets
// ($XDG_RUNTIME_DIR/discord-ipc-N) and the plain-file rules of dropped and copied files.
#pragma once

#include "desktop_channels.h"

#include <QImage>
#include <QString>

#include <optional>

namespace quorvane::host::linux_host {

// What a local path is: a plain file, a folder, a symbolic link at any level, or missing.
DroppedObject InspectLocalPath(const QString& path);

// Reads a local image file named in a copied file list: an absolute path of at most 32,760 characters, no
// link at any level, a plain file of 1 byte to 8 MiB.
std::optional<ClipboardImageItem> ReadLocalImageFile(const QString& path);

class QtClipboardImages final : public ClipboardImageSource {
public:
    // PNG data first, then a decoded image (encoded as PNG here), then up to `limit` image files named by
    // the copied file URLs.
    bool readImages(std::uint32_t limit, ClipboardReadResult& result) override;
};

// The autostart entry "quorvane.desktop" in `folder` (by default $XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), starting `executable` (by default the running program). With an `icon`, the entry
// shows it: the picture is written as "quorvane.png" into `iconFolder` (by default the member's own icon
// theme folder, $XDG_DATA_HOME/icons/hicolor/128x128/apps, else under ~/.local/share) and the entry's Icon
// names that file.
class AutostartEntry final : public StartupRegistry {
public:
    explicit AutostartEntry(QString folder = {}, QString executable = {}, QImage icon = {}, QString iconFolder = {});
    bool isEnabled() override;
    StartupChange setEnabled(bool enabled) override;
    QString entryPath() const;
    QString iconPath() const;

    // The Exec line's program, quoted and escaped as desktop entries require.
    static QString quotedExec(const QString& program);

private:
    // The icon file, written when its bytes changed; empty when there is no icon or it cannot be written.
    QString writeIcon() const;

    QString _folder;
    QString _executable;
    QImage _icon;
    QString _iconFolder;
};

// The Discord client's socket "discord-ipc-N" in `folder` (by default $XDG_RUNTIME_DIR, else the temporary
// folder).
class UnixDiscordPipe final : public DiscordPipe {
public:
    explicit UnixDiscordPipe(QString folder = {});
    ~UnixDiscordPipe() override;
    bool open(int index) override;
    bool isOpen() const override { return _socket >= 0; }
    bool write(const std::uint8_t* data, std::size_t size) override;
    std::optional<std::size_t> available() override;
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    void close() override;

private:
    QString _folder;
    int _socket = -1;
};

} // namespace quorvane::host::linux_host
