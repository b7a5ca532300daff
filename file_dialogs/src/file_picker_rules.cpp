/*
 * Turns a file type, a proposed file name or a Windows path into the text that the dialogs and the
 * picked files need. Everything works on UTF-8 strings with no state but one constant filter row,
 * so any thread may call it. Filter building and name checks belong before a dialog opens, since
 * both refuse bad input by throwing. The path functions serve the answer afterwards and apply
 * Windows rules on whatever platform they run.
 */
#include "file_picker_rules.h"

#include <stdexcept>
#include <string_view>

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

// Extensions matter for custom alone and are ignored for the other types. They come without a dot,
// because "*." is put before each: png and jpg give the name "Files (*.png,*.jpg)" and the pattern
// "*.png;*.jpg".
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
    // The last dot decides, so "a.tar.gz" gives "gz", while "a." and "a" give none.
    const auto dot = fileName->rfind('.');
    if (dot == std::string::npos || dot + 1 >= fileName->size())
        return std::nullopt;
    return fileName->substr(dot + 1);
}

std::string windowsBaseName(const std::string& path)
{
    const auto cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // Without a separator a drive prefix may remain: "C:x.png" becomes "x.png". A path ending in a
    // separator gives an empty name.
    if (cut == std::string::npos && name.size() >= 2 && name[1] == ':')
        name.erase(0, 2);
    return name;
}

std::string windowsFileUri(const std::string& path)
{
    std::string slashed = path;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    std::string authority;
    std::string rest;
    if (slashed.rfind("//", 0) == 0) {
        // A UNC path: its server is the URI's authority.
        const auto end = slashed.find('/', 2);
        // For "//server/share/x" the next slash is at 8, so the six characters from 2 form
        // "server" and the rest is "/share/x".
        authority = slashed.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest = end == std::string::npos ? "/" : slashed.substr(end);
    } else {
        // A drive path needs a leading slash, or "C:" would be read as the authority.
        rest = slashed.empty() || slashed[0] != '/' ? "/" + slashed : slashed;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : rest) {
        // Escaping goes byte by byte, so a two-byte "é" becomes "%C3%A9". The unsigned type keeps
        // bytes above 127 from giving a negative index into hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           std::string_view("-._~/:!$&'()*+,;=@").find(c) != std::string_view::npos;
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return "file://" + authority + encoded;
}

} // namespace qv::files
