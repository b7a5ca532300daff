/*
 * Builds the toast's XML as one string, in which each text from the caller passes through the
 * escaper before it joins the fixed markup. The escaper walks the text one decoded UTF-8 sequence
 * at a time, so validity, permitted characters and entities are decided per code point. A picture
 * path first becomes a file address and is then escaped like the other texts. The functions share
 * no mutable state, and the class id check stands apart from the XML.
 */
#include "services/notifications/windows_toast.h"

#include <cstddef>
#include <cstdint>

namespace {

// The code point of the UTF-8 sequence at `at` and its length, or a length of 0 when the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::pair<std::uint32_t, std::size_t> toastXmlCodePointAt(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::uint32_t value = 0;
    // The high bits of the lead byte give the length and its low bits the top of the value; a
    // stray continuation byte fits no branch.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return {0, 0};
    }
    // Must come before the loop, which would otherwise read past a sequence cut off at the end.
    if (at + length > text.size())
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by length: the lowest value that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0, 0};
    return {value, length};
}

// XML 1.0 carries these characters; no escape exists for the others.
bool toastXmlCarries(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || c >= 0x10000;
}

// Text content and attribute values alike: the five markup characters as entities.
std::string toastXmlEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = toastXmlCodePointAt(text, at);
        if (length == 0) {
            // Skipping one byte, not the announced length, keeps what follows: in C3 41 only C3 is
            // lost and 'A' stays.
            ++at;
            continue;
        }
        if (toastXmlCarries(c)) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(text, at, length);
            }
        }
        // Also reached for characters XML cannot carry, which are passed over without being
        // appended.
        at += length;
    }
    return out;
}

} // namespace

std::string windowsFileAddress(const std::string& path)
{
    std::string slashed;
    slashed.reserve(path.size());
    for (const char c : path)
        slashed += c == '\\' ? '/' : c;
    // A share ("\\server\share\...") names its host; a drive path has none.
    std::string address = slashed.rfind("//", 0) == 0 ? std::string("file:") : std::string("file:///");
    for (const char c : slashed) {
        switch (c) {
        case ' ': address += "%20"; break;
        case '%': address += "%25"; break;
        case '#': address += "%23"; break;
        case '?': address += "%3F"; break;
        default: address += c;
        }
    }
    return address;
}

bool isBracedGuid(const std::string& guid)
{
    static constexpr char shape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // sizeof counts the terminating zero, hence the minus one: 38 characters are required.
    if (guid.size() != sizeof(shape) - 1)
        return false;
    for (std::size_t i = 0; i < guid.size(); ++i) {
        const char c = guid[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // An 'X' in the shape stands for a hex digit of either case; braces and hyphens must match
        // exactly.
        if (shape[i] == 'X' ? !hex : c != shape[i])
            return false;
    }
    return true;
}

std::string windowsToastXml(const WindowsToastContent& content)
{
    std::string xml = "<toast launch=\"" + toastXmlEscaped(content.launch)
        + "\"><visual><binding template=\"ToastGeneric\"><text>" + toastXmlEscaped(content.title) + "</text><text>"
        + toastXmlEscaped(content.body) + "</text>";
    // The address still needs XML escaping, because '&' and quotes pass through windowsFileAddress
    // unchanged. Without a picture the alternative text is not used.
    if (content.appLogoPath)
        xml += "<image placement=\"appLogoOverride\" src=\"" + toastXmlEscaped(windowsFileAddress(*content.appLogoPath))
            + "\" alt=\"" + toastXmlEscaped(content.appLogoAlt) + "\"/>";
    xml += "</binding></visual></toast>";
    return xml;
}
