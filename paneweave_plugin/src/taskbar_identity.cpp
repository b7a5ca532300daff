/*
 * Derives an application id from a path, carries menu ids through command-line switches, filters
 * menu items and packs PNG images into an icon file. The functions keep no state between calls, so
 * their order is free. An id of 0 or more written by TaskbarSwitchArgument is recovered unchanged
 * by TaskbarSelectionFromArguments. Unusable input gives a fallback id, a skipped entry or an
 * empty result.
 */
#include "taskbar_identity.h"

#include <climits>

namespace paneweave {

namespace {

// Low byte first; bits above the lowest 16 are dropped.
void putLe16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t value)
{
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

std::u16string ApplicationIdFromExecutablePath(std::u16string_view path)
{
    if (path.empty())
        return std::u16string(fallbackApplicationId);
    const auto slash = path.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    // Runs after the directory is cut off, so a drive's colon does no harm: "C:\apps\demo.exe:x"
    // becomes "demo.exe:x", then "demo.exe", and finally "demo".
    if (const auto colon = name.find(u':'); colon != std::u16string_view::npos)
        name = name.substr(0, colon);
    // Without this test ".." would lose its last dot and become "."; a name such as ".tool" stays
    // whole because its only dot is at 0.
    if (name != u"." && name != u"..") {
        const auto dot = name.rfind(u'.');
        if (dot != std::u16string_view::npos && dot > 0)
            name = name.substr(0, dot);
    }
    if (name.empty())
        return std::u16string(fallbackApplicationId);
    return u"Paneweave." + std::u16string(name);
}

std::u16string TaskbarSwitchArgument(int32_t id)
{
    const std::string digits = std::to_string(id);
    return std::u16string(taskbarSwitch) + std::u16string(digits.begin(), digits.end());
}

std::optional<int32_t> TaskbarSelectionFromArguments(const std::vector<std::u16string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        // The <= also passes over a bare switch with nothing after it.
        if (argument.size() <= taskbarSwitch.size() || argument.compare(0, taskbarSwitch.size(), taskbarSwitch) != 0)
            continue;
        std::size_t at = taskbarSwitch.size();
        while (at < argument.size() && isSpace(argument[at]))
            ++at;
        bool negative = false;
        if (at < argument.size() && (argument[at] == u'+' || argument[at] == u'-'))
            negative = argument[at++] == u'-';
        int64_t value = 0;
        std::size_t digits = 0;
        while (at < argument.size() && argument[at] >= u'0' && argument[at] <= u'9') {
            // Capping at one above INT32_MAX keeps the multiplication within 64 bits however many
            // digits follow, yet still marks the number as too large.
            value = std::min<int64_t>(value * 10 + (argument[at] - u'0'), int64_t(INT32_MAX) + 1);
            ++at;
            ++digits;
        }
        // Text without digits moves on to the next argument, while characters after the digits are
        // ignored: "12ab" reads as 12.
        if (digits == 0)
            continue;
        // "-0" still counts as 0.
        if (negative) {
            if (value != 0)
                continue;  // a negative id never qualifies
        } else if (value > INT32_MAX) {
            value = INT32_MAX;
        }
        return static_cast<int32_t>(value);
    }
    return std::nullopt;
}

std::vector<TaskbarItem> ReadTaskbarItems(const Value& items)
{
    std::vector<TaskbarItem> out;
    if (!items.isList())
        return out;
    for (const Value& element : items.asList()) {
        if (!element.isMap())
            continue;
        const ValueMap& map = element.asMap();
        const auto id = map.find("id");
        const auto title = map.find("title");
        if (id == map.end() || title == map.end() || !title->second.isString() || title->second.asString().empty())
            continue;
        TaskbarItem item;
        // A 64-bit id keeps only its low 32 bits, so 4294967297 becomes 1.
        if (id->second.isInt32())
            item.id = id->second.asInt32();
        else if (id->second.isInt64())
            item.id = static_cast<int32_t>(static_cast<uint32_t>(id->second.asInt64() & 0xFFFFFFFF));
        else
            continue;
        item.title = title->second.asString();
        if (const auto icon = map.find("icon"); icon != map.end() && icon->second.isString())
            item.icon = icon->second.asString();
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<uint8_t> BuildIcoFile(const std::vector<std::pair<int, std::vector<uint8_t>>>& images)
{
    std::vector<uint8_t> out;
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: with two images
    // of 100 and 300 bytes, the offsets are 38 and 138.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const auto& [size, png] : images) {
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(0);
        out.push_back(0);
        putLe16(out, 1);
        putLe16(out, 0);
        putLe32(out, static_cast<uint32_t>(png.size()));
        putLe32(out, offset);
        offset += static_cast<uint32_t>(png.size());
    }
    // Must follow the order of the entries above, since their offsets assume it.
    for (const auto& image : images)
        out.insert(out.end(), image.second.begin(), image.second.end());
    return out;
}

} // namespace paneweave
