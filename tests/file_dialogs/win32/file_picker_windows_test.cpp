// The Windows dialogs' options and the answers given before any dialog is shown, under Wine.
#include "file_picker_windows.h"

#include <shobjidl.h>

#include <gtest/gtest.h>

using namespace qv::files;
using namespace qv::files::win32;

// Checks the parts of the Windows dialog that need no visible window: the option flags worked out
// from a request, and the argument errors returned in the answer when a request is refused.
TEST(FilePickerWindows, DialogOptionsPerKind)
{
    DialogRequest open;
    EXPECT_EQ(DialogOptions(open, 0), DWORD(FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST));
    open.allowMultiple = true;
    // Flags passed as the second argument are kept, so FOS_PATHMUSTEXIST comes out next to the
    // ones the request adds.
    EXPECT_EQ(DialogOptions(open, FOS_PATHMUSTEXIST),
              DWORD(FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT));
    DialogRequest save;
    save.save = true;
    EXPECT_EQ(DialogOptions(save, 0), DWORD(FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT));
}

TEST(FilePickerWindows, RefusedArgumentsEndTheCallWithTheirErrorOnItsThread)
{
    DialogRequest custom;
    custom.type = FileType::custom;
    const DialogAnswer noExtensions = ShowFileDialog(custom);
    EXPECT_EQ(noExtensions.argumentError, "If type is set to FileType.custom, allowedExtensions cannot be null or empty.");
    EXPECT_FALSE(noExtensions.cancelled);

    DialogRequest save;
    save.save = true;
    // The colon is reserved in Windows file names.
    save.fileName = "rapport:final.pdf";
    const DialogAnswer reserved = ShowFileDialog(save);
    // rfind with position 0 matches only at the start, so the message may go on after this
    // sentence.
    EXPECT_EQ(reserved.argumentError.rfind("Reserved characters may not be used in file names.", 0), 0u);
    EXPECT_TRUE(reserved.paths.empty());
}
