// The rules of the file picker that do not depend on the dialog: the filter rows of each file type, the
// reserved characters of file names and the default extension of a proposed name. Qt-free, shared by the
// Windows dialogs and the facade.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::files {

enum class FileType { any, media, image, video, audio, custom };

struct FilterSpec {
    std::string name;     // shown in the dialog
    std::string pattern;  // "*.png;*.gif"
    bool operator==(const FilterSpec&) const = default;
};

inline constexpr const char* defaultOpenTitle = "Select File";
inline constexpr const char* defaultSaveTitle = "Save File";

// The filter rows of the type; `custom` without extensions throws std::invalid_argument.
std::vector<FilterSpec> fileTypeFilterSpecs(FileType type, const std::optional<std::vector<std::string>>& allowedExtensions);

// Throws std::invalid_argument when the name holds < > : / \ | ? * or a double quote.
void validateFileName(const std::string& name);

// The proposed name's extension without its dot, when it has at least one character.
std::optional<std::string> resolveDefaultExtension(const std::optional<std::string>& fileName);

// What the Windows dialog is asked and what it answers, in UTF-8: the dialog runs on a thread of its own
// and hands back exactly one answer.
struct DialogRequest {
    bool save = false;
    bool allowMultiple = false;
    std::optional<std::string> title;
    std::optional<std::string> fileName;  // save only
    FileType type = FileType::any;
    std::optional<std::vector<std::string>> allowedExtensions;
};

struct DialogAnswer {
    bool cancelled = false;
    std::vector<std::string> paths;
    long error = 0;             // a failing HRESULT of COM or of the dialog; 0 when none
    std::string argumentError;  // a refused argument (reserved characters, custom without extensions)
};

// A Windows path's base name (after the last separator or the drive's colon) and its file URI
// ("C:\a b\x.png" gives "file:///C:/a%20b/x.png", "\\server\share\x" gives "file://server/share/x").
std::string windowsBaseName(const std::string& path);
std::string windowsFileUri(const std::string& path);

} // namespace qv::files
