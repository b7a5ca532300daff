/*
 * Bridges the awaiting coroutines of the application and a blocking dialog function. Each pick or
 * save builds a DialogRequest and awaits show, which runs the stored runner on a new thread and
 * resumes with its answer. Failures travel inside that answer as plain data and become exceptions
 * again only on the awaiting side. A cancel is no failure: it ends as an empty list or no value.
 */
#include "windows_file_picker.h"

#include "core/shared_future.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>
#include <thread>

#ifdef QUORVANE_WINDOWS_FILE_DIALOGS
#include "file_picker_windows.h"
#endif

namespace qv::files {

namespace {

std::optional<std::string> utf8(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

} // namespace

// The cast to 32 unsigned bits keeps a negative HRESULT readable: -2147418113 prints as
// 0x8000FFFF, without a sign or extra leading digits.
FileDialogError::FileDialogError(long hresult)
    : std::runtime_error("the file dialog failed (HRESULT 0x" +
                         QString::number(static_cast<quint32>(hresult), 16).toUpper().toStdString() + ")"),
      _hresult(hresult)
{
}

FilePickerWindows::FilePickerWindows(DialogRunner runner) : _runner(std::move(runner)) {}

void FilePickerWindows::registerWith()
{
#ifdef QUORVANE_WINDOWS_FILE_DIALOGS
    FilePickerPlatform::setInstance(std::make_unique<FilePickerWindows>(&win32::RunFileDialog));
#else
    throw std::logic_error("the Windows file dialogs are not part of this build");
#endif
}

QCoro::Task<DialogAnswer> FilePickerWindows::show(DialogRequest request)
{
    // The answer comes back to this thread through the application's event loop; the dialog's thread ends
    // on its own once it has answered.
    SharedFuture<DialogAnswer> answered;
    // The thread owns copies of the runner and the request and never touches this object, so it
    // doesn't depend on the picker outliving the dialog.
    std::thread([runner = _runner, request = std::move(request), answered]() mutable {
        DialogAnswer answer;
        try {
            answer = runner(request);
        } catch (const std::invalid_argument& error) {
            answer = DialogAnswer{};
            answer.argumentError = error.what();
        } catch (...) {
            answer = DialogAnswer{};
            answer.error = static_cast<long>(0x8000FFFF);  // E_UNEXPECTED
        }
        // Queued delivery makes setValue run from the event loop instead of on the dialog's
        // thread, so the awaiting coroutine needs that loop to be running.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answered, answer]() mutable { answered.setValue(std::move(answer)); },
            Qt::QueuedConnection);
    }).detach();
    DialogAnswer answer = co_await answered;
    if (!answer.argumentError.empty())
        throw std::invalid_argument(answer.argumentError);
    if (answer.error != 0)
        throw FileDialogError(answer.error);
    co_return answer;
}

QCoro::Task<QList<PlatformFile>> FilePickerWindows::open(PickOptions options, bool multiple)
{
    DialogRequest request;
    request.allowMultiple = multiple;
    request.title = utf8(options.dialogTitle);
    request.type = options.type;
    request.allowedExtensions = std::move(options.allowedExtensions);
    const DialogAnswer answer = co_await show(std::move(request));
    QList<PlatformFile> files;
    // Cancel yields an empty list, which pickFile turns into no value.
    if (answer.cancelled)
        co_return files;
    for (const std::string& path : answer.paths)
        files << PlatformFile::fromWindowsPath(QString::fromStdString(path));
    co_return files;
}

QCoro::Task<QList<PlatformFile>> FilePickerWindows::pickFiles(PickOptions options)
{
    co_return co_await open(std::move(options), true);
}

QCoro::Task<std::optional<PlatformFile>> FilePickerWindows::pickFile(PickOptions options)
{
    const QList<PlatformFile> files = co_await open(std::move(options), false);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

// The bytes are taken by value because they must survive in the coroutine while the dialog is
// open. The type stays at its default, any.
QCoro::Task<std::optional<QString>> FilePickerWindows::saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                               std::optional<QString> fileName)
{
    DialogRequest request;
    request.save = true;
    request.title = utf8(dialogTitle);
    request.fileName = utf8(fileName);
    const DialogAnswer answer = co_await show(std::move(request));
    // Cancel writes nothing.
    if (answer.cancelled || answer.paths.empty())
        co_return std::nullopt;
    const QString path = QString::fromStdString(answer.paths.front());
    // A failed write throws here, so a URI is returned only for a file that was written.
    FilePickerQt::writeChosenFile(path, bytes);
    co_return QString::fromStdString(windowsFileUri(answer.paths.front()));
}

} // namespace qv::files
