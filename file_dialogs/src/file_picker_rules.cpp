#include "file_picker_rules.h"

#include <stdexcept>

namespace qv::files {

namespace {

const FilterSpec videoRow{"Videos (*.avi,*.flv,*.mkv,*.mov,*.mp4,*.mpeg,*.webm,*.wmv)",
                          "*.avi;*.flv;*.mkv;*.mov;*.mp4;*.mpeg;*.webm;*.wmv"};

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::vector<FilterSpec> fileTypeFilterSpecs(FileType type, const std::optional<std::vector<std::string>>& allowedExtensions)
{
    switch (type) {
    case FileType::any:
        return {{"All Files (*.*)", "*.*"}};
    case FileType::media:
        return {videoRow, {"Images (*.bmp,*.gif,*.jpeg,*.jpg,*.png)", "*.bmp;*.gif;*.jpeg;*.jpg;*.png"}};
    case FileType::image:
        return {{"Images (*.bmp,*.gif,*.jpeg,*.jpg,*.png,*.webp)", "*.bmp;*.gif;*.jpeg;*.jpg;*.png;*.webp"}};
    case FileType::video:
        return {videoRow};
    case FileType::audio:
        return {{"Audio (*.aac,*.midi,*.mp3,*.ogg,*.wav,*.m4a)", "*.aac;*.midi;*.mp3;*.ogg;*.wav;*.m4a"}};
    case FileType::custom:
        break;
    }
    if (!allowedExtensions || allowedExtensions->empty())
        throw std::invalid_argument("If type is set to FileType.custom, allowedExtensions cannot be null or empty.");
    return {{"Files (*." + joined(*allowedExtensions, ",*.") + ")", "*." + joined(*allowedExtensions, ";*.")}};
}

void validateFileName(const std::string& name)
{
    if (name.find_first_of("<>:/\\|?*\"") != std::string::npos)
        throw std::invalid_argument(
            "Reserved characters may not be used in file names. See: "
            "https://learn.microsoft.com/windows/win32/fileio/naming-a-file#naming-conventions");
}

std::optional<std::string> resolveDefaultExtension(const std::optional<std::string>& fileName)
{
    if (!fileName)
        return std::nullopt;
    const auto dot = fileName->rfind('.');
    if (dot == std::string::npos || dot + 1 >= fileName->size())
        return std::nullopt;
    return fileName->substr(dot + 1);
}

} // namespace qv::files
