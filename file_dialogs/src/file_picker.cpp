/*
 * Runs the open and save dialogs, returning picked files as names with file URIs and writing the
 * bytes of a save. Calls on FilePicker go to the one platform held by current(), whose base
 * version just throws, so a working one such as FilePickerQt must be registered first.
 * FilePickerQt lets the event in progress finish, asks the desktop's chooser if that is available,
 * and opens Qt's dialog when the chooser returns no value. An empty answer is a cancel and ends
 * the matter without a second dialog.
 */
#include "file_picker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace qv::files {

namespace {

// Made at the first call, so it is ready however early setInstance runs. The pointer is returned
// by reference so that setInstance can replace it.
std::unique_ptr<FilePickerPlatform>& current()
{
    static std::unique_ptr<FilePickerPlatform> platform = std::make_unique<FilePickerPlatform>();
    return platform;
}

// The dialogs are modal: they run an event loop of their own until closed. Opened straight from a click,
// that loop would run inside the window's delivery of the click, which the window does not expect to be
// re-entered (the composer's image button crashed the program that way). Each dialog waits for the event
// loop first, so the caller's event has been delivered when it opens.
QCoro::Task<void> afterCurrentEvent()
{
    QTimer next;
    next.setSingleShot(true);
    // Started before the wait, since awaiting a timer that is not running would not suspend. A
    // zero interval fires as soon as control is back in the event loop.
    next.start(0);
    co_await next;
}

} // namespace

PlatformFile PlatformFile::fromPath(const QString& path)
{
    if (path.isEmpty())
        throw std::invalid_argument("path cannot be empty when creating WindowsPlatformFile");
    PlatformFile file;
    file._name = QFileInfo(path).fileName();
    file._uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return file;
}

// Takes the path apart as text with the Windows helpers, because QFileInfo on other systems does
// not treat a backslash as a separator. The flag set here makes path() give the Windows form back.
PlatformFile PlatformFile::fromWindowsPath(const QString& path)
{
    if (path.isEmpty())
        throw std::invalid_argument("path cannot be empty when creating WindowsPlatformFile");
    PlatformFile file;
    file._name = QString::fromStdString(windowsBaseName(path.toStdString()));
    file._uri = QString::fromStdString(windowsFileUri(path.toStdString()));
    file._windows = true;
    return file;
}

// Derived from the URI at each call; a URI with another scheme has no path and gives no value.
std::optional<QString> PlatformFile::path() const
{
    const QUrl url(_uri);
    if (url.scheme() != QLatin1String("file"))
        return std::nullopt;
    if (!_windows)
        return url.toLocalFile();
    // Back to the Windows form: "\\server\share\x" or "C:\x".
    QString local = url.path(QUrl::FullyDecoded);
    if (!url.host().isEmpty())
        local = QStringLiteral("//") + url.host() + local;
    else if (local.size() >= 3 && local[0] == QLatin1Char('/') && local[2] == QLatin1Char(':'))
        local.remove(0, 1);
    // Done last, since both branches above work with forward slashes.
    local.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return local;
}

QString PlatformFile::toString() const
{
    return QStringLiteral("WindowsPlatformFile(name: %1, uri: %2)").arg(_name, _uri);
}

QCoro::Task<QList<PlatformFile>> FilePickerPlatform::pickFiles(PickOptions)
{
    throw std::logic_error("pickFiles() has not been implemented.");
    // Not reached, but it makes the function a coroutine: the exception is kept in the task and
    // thrown when the caller awaits it, not at the call. The next two methods do the same.
    co_return {};
}

QCoro::Task<std::optional<PlatformFile>> FilePickerPlatform::pickFile(PickOptions)
{
    throw std::logic_error("pickFile() has not been implemented.");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FilePickerPlatform::saveFile(QByteArray, std::optional<QString>,
                                                                 std::optional<QString>)
{
    throw std::logic_error("saveFile() has not been implemented.");
    co_return std::nullopt;
}

// The reference is good until setInstance puts another platform in place.
FilePickerPlatform& FilePickerPlatform::instance()
{
    return *current();
}

// Null brings back the base platform, whose methods throw. The previous platform is destroyed
// here, so none of its dialogs may still be awaited: their coroutines go on using it.
void FilePickerPlatform::setInstance(std::unique_ptr<FilePickerPlatform> platform)
{
    current() = platform ? std::move(platform) : std::make_unique<FilePickerPlatform>();
}

// A null chooser is allowed; Qt's dialog then serves every request.
FilePickerQt::FilePickerQt(std::unique_ptr<DesktopFileChooser> desktop) : _desktop(std::move(desktop)) {}

void FilePickerQt::registerWith()
{
    FilePickerPlatform::setInstance(std::make_unique<FilePickerQt>());
}

// A row "Images" with "*.png;*.jpg" becomes "Images (*.png *.jpg)", and rows are joined with ";;",
// the form QFileDialog parses.
QString FilePickerQt::nameFilters(FileType type, const std::optional<std::vector<std::string>>& allowedExtensions)
{
    QStringList filters;
    for (const FilterSpec& spec : fileTypeFilterSpecs(type, allowedExtensions)) {
        // Qt reads the patterns from the parentheses: the row's name is kept and its pattern list follows.
        QString patterns = QString::fromStdString(spec.pattern);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(spec.name), patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

// Built from the same rows as nameFilters, so both dialogs offer the same choices; "*.png;*.jpg"
// becomes a list of two patterns, and an empty part is dropped.
std::vector<DesktopFileChooser::Filter> FilePickerQt::desktopFilters(
    FileType type, const std::optional<std::vector<std::string>>& allowedExtensions)
{
    std::vector<DesktopFileChooser::Filter> filters;
    for (const FilterSpec& spec : fileTypeFilterSpecs(type, allowedExtensions))
        filters.push_back({QString::fromStdString(spec.name),
                           QString::fromStdString(spec.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return filters;
}

void FilePickerQt::writeChosenFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place at commit. If opening, writing or
    // committing fails, an existing file keeps its old content, and a short write counts as a
    // failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("the file cannot be written: " + file.errorString()).toStdString());
}

QStringList FilePickerQt::openDialog(const QString& title, const QString& filters, bool multiple)
{
    QFileDialog dialog(nullptr, title, QString(), filters);
    // Set before the other properties, as Qt expects the choice between its own and the native
    // dialog to be made first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // exec() runs a nested event loop until the dialog closes, so callers must have awaited
    // afterCurrentEvent. Cancelling gives an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString FilePickerQt::saveDialog(const QString& title, const QString& filters, const QString& fileName,
                                 const QString& defaultSuffix)
{
    QFileDialog dialog(nullptr, title, QString(), filters);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Keeps the question about overwriting switched on; writeChosenFile replaces an existing file
    // without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    // Qt adds the suffix to a name typed without one: "notes" with suffix "txt" becomes
    // "notes.txt".
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QCoro::Task<QStringList> FilePickerQt::open(PickOptions options, bool multiple)
{
    co_await afterCurrentEvent();
    const QString title = options.dialogTitle.value_or(QString::fromLatin1(defaultOpenTitle));
    // Asked anew for each dialog, since a portal can start or stop while the program runs.
    if (_desktop && _desktop->available()) {
        QCoro::Task<std::optional<QStringList>> choosing =
            _desktop->open(title, desktopFilters(options.type, options.allowedExtensions), multiple);
        const std::optional<QStringList> chosen = co_await choosing;
        // This tests for a value, not for paths: an empty list is a cancel and is returned as
        // such. For a single pick mid(0, 1) keeps at most one path and also accepts an empty list.
        if (chosen)
            co_return multiple ? *chosen : chosen->mid(0, 1);
    }
    // Reached without a usable chooser or after it failed.
    co_return openDialog(title, nameFilters(options.type, options.allowedExtensions), multiple);
}

QCoro::Task<QList<PlatformFile>> FilePickerQt::pickFiles(PickOptions options)
{
    // A cancel yields no paths and so an empty result, not an exception.
    const QStringList paths = co_await open(std::move(options), true);
    QList<PlatformFile> files;
    for (const QString& path : paths)
        files << PlatformFile::fromPath(path);
    co_return files;
}

QCoro::Task<std::optional<PlatformFile>> FilePickerQt::pickFile(PickOptions options)
{
    const QStringList paths = co_await open(std::move(options), false);
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return PlatformFile::fromPath(paths.first());
}

QCoro::Task<std::optional<QString>> FilePickerQt::saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                          std::optional<QString> fileName)
{
    std::optional<std::string> name;
    if (fileName) {
        name = fileName->toStdString();
        // The proposed name is checked before any dialog opens, and before the extension is
        // derived from it.
        validateFileName(*name);
    }
    const std::optional<std::string> extension = resolveDefaultExtension(name);
    co_await afterCurrentEvent();
    const QString title = dialogTitle.value_or(QString::fromLatin1(defaultSaveTitle));
    const QString suffix = extension ? QString::fromStdString(*extension) : QString();
    std::optional<QString> chosen;
    if (_desktop && _desktop->available()) {
        QCoro::Task<std::optional<QStringList>> choosing =
            _desktop->save(title, desktopFilters(FileType::any, std::nullopt), fileName.value_or(QString()));
        const std::optional<QStringList> answer = co_await choosing;
        if (answer) {
            // An empty list gives an empty string here. That still sets the variable, so a cancel
            // does not lead on to Qt's dialog. With suffix "pdf", "report" becomes "report.pdf",
            // while "report.v2" already has a suffix and stays.
            chosen = answer->value(0);
            // As Qt's dialog does: a name typed without an extension gets the proposed one.
            if (!chosen->isEmpty() && !suffix.isEmpty() && QFileInfo(*chosen).suffix().isEmpty())
                *chosen += QLatin1Char('.') + suffix;
        }
    }
    // Only a missing answer comes here, and saveDialog applies the suffix itself.
    if (!chosen)
        chosen = saveDialog(title, nameFilters(FileType::any, std::nullopt), fileName.value_or(QString()), suffix);
    const QString path = *chosen;
    // Cancel writes nothing.
    if (path.isEmpty())
        co_return std::nullopt;
    // A failed write throws, which reaches the caller through the awaited task; a URI is returned
    // only once the file is in place.
    writeChosenFile(path, bytes);
    co_return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QCoro::Task<QList<PlatformFile>> FilePicker::pickFiles(FileType type, std::optional<std::vector<std::string>> allowedExtensions)
{
    // No title can be given for several files, so FilePickerQt falls back to its default open
    // title.
    PickOptions options{type, std::move(allowedExtensions), std::nullopt};
    co_return co_await FilePickerPlatform::instance().pickFiles(std::move(options));
}

QCoro::Task<std::optional<PlatformFile>> FilePicker::pickFile(FileType type,
                                                              std::optional<std::vector<std::string>> allowedExtensions,
                                                              std::optional<QString> dialogTitle)
{
    PickOptions options{type, std::move(allowedExtensions), std::move(dialogTitle)};
    co_return co_await FilePickerPlatform::instance().pickFile(std::move(options));
}

QCoro::Task<std::optional<QString>> FilePicker::saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                        std::optional<QString> fileName)
{
    // The platform is looked up at each call, so one set later serves the calls that follow.
    co_return co_await FilePickerPlatform::instance().saveFile(std::move(bytes), std::move(dialogTitle),
                                                                std::move(fileName));
}

} // namespace qv::files
