// The application's side of the Windows file dialogs: each dialog runs on a short-lived thread of its own
// (the shell's dialogs want a single-threaded COM apartment and block until the member answers), while the
// caller only awaits its one answer; the chosen paths become files by Windows path rules and the saved
// bytes are written here, after the dialog.
#pragma once

#include "file_picker.h"

#include <functional>
#include <stdexcept>

namespace qv::files {

// A failing HRESULT of COM or of the dialog (cancel is not one).
class FileDialogError : public std::runtime_error {
public:
    explicit FileDialogError(long hresult);
    long hresult() const { return _hresult; }

private:
    long _hresult;
};

class FilePickerWindows : public FilePickerPlatform {
public:
    // Shows the dialog and gives its answer; runs on the dialog's own thread.
    using DialogRunner = std::function<DialogAnswer(const DialogRequest&)>;

    explicit FilePickerWindows(DialogRunner runner);

    // Installs the shell's dialogs as the picker in use (Windows builds).
    static void registerWith();

    QCoro::Task<QList<PlatformFile>> pickFiles(PickOptions options) override;
    QCoro::Task<std::optional<PlatformFile>> pickFile(PickOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                std::optional<QString> fileName) override;

private:
    // Runs the dialog on a new thread; a refused argument or a failing HRESULT is thrown here.
    QCoro::Task<DialogAnswer> show(DialogRequest request);
    QCoro::Task<QList<PlatformFile>> open(PickOptions options, bool multiple);

    DialogRunner _runner;
};

} // namespace qv::files
