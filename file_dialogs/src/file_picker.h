// The file picker every screen goes through to choose files to send or import and a place to save bytes:
// the static facade FilePicker forwards to the current FilePickerPlatform. The default platform answers
// every call with "not implemented"; the application registers the dialogs of its platform at start-up.
#pragma once

#include "desktop_file_chooser.h"
#include "file_picker_rules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qv::files {

// A picked file: its base name and its file URI.
class PlatformFile {
public:
    // Throws std::invalid_argument for an empty path.
    static PlatformFile fromPath(const QString& path);
    // A path the Windows dialogs gave: its name and file URI by Windows path rules, whatever the platform.
    static PlatformFile fromWindowsPath(const QString& path);
    const QString& name() const { return _name; }
    const QString& uri() const { return _uri; }
    // The local path when the URI is a file URI.
    std::optional<QString> path() const;
    QString toString() const;
    bool operator==(const PlatformFile&) const = default;

private:
    QString _name;
    QString _uri;
    bool _windows = false;
};

struct PickOptions {
    FileType type = FileType::any;
    std::optional<std::vector<std::string>> allowedExtensions;
    std::optional<QString> dialogTitle;
};

class FilePickerPlatform {
public:
    virtual ~FilePickerPlatform() = default;
    virtual QCoro::Task<QList<PlatformFile>> pickFiles(PickOptions options);
    virtual QCoro::Task<std::optional<PlatformFile>> pickFile(PickOptions options);
    // Writes the bytes to the chosen file and gives its file URI; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                        std::optional<QString> fileName);

    static FilePickerPlatform& instance();
    static void setInstance(std::unique_ptr<FilePickerPlatform> platform);
};

// The desktop's own dialogs where its chooser answers (the portal), else Qt's file dialog, shown at once.
class FilePickerQt : public FilePickerPlatform {
public:
    explicit FilePickerQt(std::unique_ptr<DesktopFileChooser> desktop = platformDesktopFileChooser());
    static void registerWith();

    QCoro::Task<QList<PlatformFile>> pickFiles(PickOptions options) override;
    QCoro::Task<std::optional<PlatformFile>> pickFile(PickOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                std::optional<QString> fileName) override;

    // The dialog's filter text ("Name (*.a *.b);;…") for the type.
    static QString nameFilters(FileType type, const std::optional<std::vector<std::string>>& allowedExtensions);
    // Writes the bytes (creating or replacing the file); throws on failure.
    static void writeChosenFile(const QString& path, const QByteArray& bytes);

    // The chooser's filter rows for the type.
    static std::vector<DesktopFileChooser::Filter> desktopFilters(FileType type,
                                                                  const std::optional<std::vector<std::string>>& allowedExtensions);

protected:
    // Qt's dialogs (tests replace them): the chosen paths, empty when cancelled. Qt's own widgets, never a
    // platform theme's helper, so that they draw at once.
    virtual QStringList openDialog(const QString& title, const QString& filters, bool multiple);
    virtual QString saveDialog(const QString& title, const QString& filters, const QString& fileName,
                               const QString& defaultSuffix);

private:
    // The desktop's chooser when it answers, else Qt's dialog.
    QCoro::Task<QStringList> open(PickOptions options, bool multiple);

    std::unique_ptr<DesktopFileChooser> _desktop;
};

class FilePicker {
public:
    static QCoro::Task<QList<PlatformFile>> pickFiles(FileType type,
                                                      std::optional<std::vector<std::string>> allowedExtensions = {});
    static QCoro::Task<std::optional<PlatformFile>> pickFile(FileType type,
                                                             std::optional<std::vector<std::string>> allowedExtensions = {},
                                                             std::optional<QString> dialogTitle = {});
    static QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                       std::optional<QString> fileName);
};

} // namespace qv::files
