// The shell's common open and save dialogs, each shown on a short-lived thread of its own with a
// single-threaded COM apartment, so that the caller's thread stays responsive while the modal dialog is
// open. The caller gets exactly one answer per dialog: the chosen paths, a cancel, or the failing HRESULT.
#pragma once

#include "file_picker_rules.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::files::win32 {

using qv::files::DialogAnswer;
using qv::files::DialogRequest;

// The dialog's options: no change of the working folder, file-system items only, and the file must exist
// (open) or an overwrite is confirmed (save); several files for a multiple open.
DWORD DialogOptions(const DialogRequest& request, DWORD current);

// Shows the dialog on its own thread and waits for its one answer.
DialogAnswer ShowFileDialog(const DialogRequest& request);

// Runs on the calling thread (the dialog thread's body).
DialogAnswer RunFileDialog(const DialogRequest& request);

} // namespace qv::files::win32
