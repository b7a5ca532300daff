/*
 * Reads the displays and the cursor position from a native library and works out where a window
 * should go. ScreenFfi calls the library and copies results out of its buffers, ScreenRetriever
 * turns them into points and Display values, DisplayMatcher scores displays against the cursor,
 * and WindowPositionCalculator aligns a window within the chosen display's visible area. Failure
 * changes form on the way: ScreenFfi mostly returns an empty optional, which ScreenRetriever
 * raises as runtime_error, while malformed JSON and a symbol missing in direct raise
 * invalid_argument.
 */
#include "paneweave/displays.h"

#include "core/json.h"
#include "paneweave/ffi_bridge.h"
#include "quorvane_engine/shared_library.h"

#include <cstring>
#include <stdexcept>

namespace qv::paneweave {

namespace {

// Upper limit in bytes for the scan of the library's text buffer in readJsonView.
constexpr std::size_t kJsonBufferSize = 8192;

// Does not return, so callers may use the value they have just checked without an else branch.
[[noreturn]] void typeError(const char* what)
{
    throw std::invalid_argument(std::string("Invalid display JSON: ") + what);
}

// For required members: absent, null and non-numeric values all throw, with the key in the
// message.
double number(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        typeError(key);
    }
    return found->get<double>();
}

QSizeF sizeFrom(const Json& value, const char* what)
{
    if (!value.is_object()) {
        typeError(what);
    }
    return {number(value, "width"), number(value, "height")};
}

// Absent and null both mean no value, but a present value of another type, such as "96" in quotes,
// still throws.
std::optional<double> optionalNumber(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_number()) {
        typeError(key);
    }
    return found->get<double>();
}

// A rectangle only when all four members are numbers; null or absent members give none.
std::optional<QRectF> rectFrom(const Json& object, const char* key)
{
    const auto found = object.find(key);
    // Unlike a wrong member inside the rectangle, which throws, a value that is not an object just
    // counts as no rectangle.
    if (found == object.end() || !found->is_object()) {
        return std::nullopt;
    }
    std::optional<double> parts[4];
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        parts[i] = optionalNumber(*found, names[i]);
    }
    if (!parts[0] || !parts[1] || !parts[2] || !parts[3]) {
        return std::nullopt;
    }
    return QRectF(*parts[0], *parts[1], *parts[2], *parts[3]);
}

// Requires size and id, and accepts the rest only in the right form. One wrong member rejects the
// whole display, even a member whose value is not kept.
Display displayFrom(const Json& value)
{
    if (!value.is_object()) {
        typeError("display");
    }
    Display display;
    const auto size = value.find("size");
    if (size == value.end()) {
        typeError("size");
    }
    display.size = sizeFrom(*size, "size");
    // Optional only by being absent: a null here is not an object and throws. The same holds for
    // visibleSize.
    if (const auto position = value.find("visiblePosition"); position != value.end()) {
        if (!position->is_object()) {
            typeError("visiblePosition");
        }
        display.visiblePosition = QPointF(number(*position, "dx"), number(*position, "dy"));
    }
    if (const auto visible = value.find("visibleSize"); visible != value.end()) {
        display.visibleSize = sizeFrom(*visible, "visibleSize");
    }
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string()) {
        typeError("id");
    }
    // A display may lack a name, but a null name is rejected.
    if (const auto name = value.find("name"); name != value.end() && !name->is_string()) {
        typeError("name");
    }
    // Called for the type check alone; the results are dropped. The physicalWorkArea call below
    // does the same.
    optionalNumber(value, "scaleFactor");
    optionalNumber(value, "dpi");
    display.physicalBounds = rectFrom(value, "physicalBounds");
    rectFrom(value, "physicalWorkArea");
    display.physicalWidthMm = optionalNumber(value, "physicalWidthMm");
    display.physicalHeightMm = optionalNumber(value, "physicalHeightMm");
    return display;
}

Json parse(const QString& text)
{
    // Turns the parser's own exceptions into invalid_argument, so callers see one type for bad
    // syntax and bad structure.
    try {
        return parseJson(text.toUtf8());
    } catch (const std::exception& error) {
        throw std::invalid_argument(std::string("Invalid display JSON: ") + error.what());
    }
}

} // namespace

// The left and top edges belong to the rectangle, the right and bottom ones do not, whereas
// QRectF::contains accepts all four. With displays at 0 to 1920 and 1920 to 3840, x = 1920 lies in
// the second only. A rectangle of zero width or height contains nothing.
bool rectContains(const QRectF& rect, QPointF point)
{
    return rect.left() <= point.x() && point.x() < rect.left() + rect.width() && rect.top() <= point.y()
           && point.y() < rect.top() + rect.height();
}

QRectF Display::logicalBounds() const
{
    // A display that reports no visible position is taken to start at 0,0.
    const QPointF origin = visiblePosition.value_or(QPointF(0, 0));
    return {origin, size};
}

Display Display::fromJson(const std::string& jsonText)
{
    return displayFrom(parse(QString::fromStdString(jsonText)));
}

// ---- ScreenFfi ------------------------------------------------------------------------------------------

ScreenFfi::ScreenFfi(const std::string& libraryName)
{
    _library = quorvane::engine::SharedLibrary::open(libraryName);
    // A library that cannot be opened is no error here; later lookups return null and the queries
    // come back empty.
    if (_library) {
        // This goes through lookup, so a library without this symbol also disables the later
        // lookups.
        if (auto* clear = reinterpret_cast<void (*)(void (*)(const char*))>(lookup("pwv_set_screen_event_callback"))) {
            clear(nullptr);
        }
    }
}

ScreenFfi::~ScreenFfi() = default;

ScreenFfi& ScreenFfi::instance()
{
    // Built on the first call, which is when the library is opened, and shared by the whole
    // process.
    static ScreenFfi ffi(defaultPluginLibraryName());
    return ffi;
}

// Caches addresses by name. One missing symbol sets _lookupFailed for good, and since that is
// tested before the cache, names found earlier return null from then on too.
void* ScreenFfi::lookup(const char* name)
{
    if (!_library || _lookupFailed) {
        return nullptr;
    }
    if (const auto found = _bound.find(name); found != _bound.end()) {
        return found->second;
    }
    void* address = _library->symbol(name);
    if (!address) {
        _lookupFailed = true;
        return nullptr;
    }
    _bound.emplace(name, address);
    return address;
}

// For symbols that must exist: it throws instead of returning null, and neither reads nor sets the
// cache and the failure flag that lookup uses.
void* ScreenFfi::direct(const char* name)
{
    void* address = _library ? _library->symbol(name) : nullptr;
    if (!address) {
        throw std::invalid_argument(std::string("Failed to lookup symbol '") + name + "'");
    }
    return address;
}

std::optional<QPointF> ScreenFfi::getCursorScreenPoint(double ratio)
{
    auto* function = reinterpret_cast<int32_t (*)(double)>(lookup("pwv_get_cursor_screen_point"));
    // The library answers 0 for failure, in which case the buffer is not read.
    if (!function || function(ratio) == 0) {
        return std::nullopt;
    }
    // The buffer's address is asked for once and then reused, so the library must keep the buffer
    // in one place. The values are read afresh after each successful call.
    if (!_point) {
        auto* address = reinterpret_cast<double* (*)()>(direct("pwv_screen_rect_buf_ptr"))();
        if (reinterpret_cast<std::uintptr_t>(address) % 8 != 0) {
            throw std::invalid_argument("Pointer address must be aligned to a multiple of the element size (8).");
        }
        _point = address;
    }
    return QPointF(_point[0], _point[1]);
}

// Must follow a successful display query, because both queries deliver their text through this one
// buffer. The text is copied out, so a later query does not change a string already returned.
std::optional<QString> ScreenFfi::readJsonView()
{
    if (!_json) {
        _json = reinterpret_cast<uint8_t* (*)()>(direct("pwv_screen_str_buf_ptr"))();
    }
    const auto* bytes = reinterpret_cast<const char*>(_json);
    // The scan stops at the limit, so a buffer without a terminator yields 8192 bytes instead of a
    // read past its end.
    const std::size_t length = strnlen(bytes, kJsonBufferSize);
    QString text = readUtf8Strict(QByteArray(bytes, static_cast<qsizetype>(length)));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> ScreenFfi::primaryDisplayJson()
{
    auto* function = reinterpret_cast<int32_t (*)()>(lookup("pwv_get_primary_display"));
    if (!function || function() == 0) {
        return std::nullopt;
    }
    return readJsonView();
}

std::optional<QString> ScreenFfi::allDisplaysJson()
{
    auto* function = reinterpret_cast<int32_t (*)()>(lookup("pwv_get_all_displays"));
    if (!function || function() == 0) {
        return std::nullopt;
    }
    return readJsonView();
}

// ---- ScreenRetriever ------------------------------------------------------------------------------------

ScreenRetriever::ScreenRetriever(ScreenFfi& ffi, std::function<double()> devicePixelRatio)
    : _ffi(ffi), _devicePixelRatio(std::move(devicePixelRatio))
{
}

QPointF ScreenRetriever::getCursorScreenPoint()
{
    // Asked on each call, so a changed ratio takes effect at once; without a callback the ratio is
    // 1.
    const double ratio = _devicePixelRatio ? _devicePixelRatio() : 1.0;
    const auto point = _ffi.getCursorScreenPoint(ratio);
    if (!point) {
        throw std::runtime_error("Unable to get cursor screen point.");
    }
    return *point / ratio;
}

QPointF ScreenRetriever::getCursorPhysicalPoint()
{
    // A ratio of 1 asks for the position without any scaling by the device pixel ratio.
    const auto point = _ffi.getCursorScreenPoint(1.0);
    if (!point) {
        throw std::runtime_error("Unable to get cursor screen point.");
    }
    return *point;
}

Display ScreenRetriever::getPrimaryDisplay()
{
    const auto text = _ffi.primaryDisplayJson();
    if (!text) {
        throw std::runtime_error("Unable to get primary display.");
    }
    return displayFrom(parse(*text));
}

// Accepts either a bare array or an object with a "displays" array. An object without that member
// leaves the list empty and ends in the same runtime_error as a failed query, so a returned vector
// has at least one display. A single malformed element makes the whole call throw.
std::vector<Display> ScreenRetriever::getAllDisplays()
{
    const auto text = _ffi.allDisplaysJson();
    if (!text) {
        throw std::runtime_error("Unable to get all displays.");
    }
    const Json value = parse(*text);
    Json list = Json::array();
    if (value.is_array()) {
        list = value;
    } else {
        if (!value.is_object()) {
            typeError("displays");
        }
        if (const auto found = value.find("displays"); found != value.end()) {
            if (!found->is_array()) {
                typeError("displays");
            }
            list = *found;
        }
    }
    std::vector<Display> displays;
    for (const auto& element : list) {
        displays.push_back(displayFrom(element));
    }
    if (displays.empty()) {
        throw std::runtime_error("Unable to get all displays.");
    }
    return displays;
}

// ---- DisplayMatcher -------------------------------------------------------------------------------------

double DisplayMatcher::nearness(const QRectF& rect, QPointF point, double weight)
{
    if (rectContains(rect, point)) {
        return weight;
    }
    const double left = rect.left();
    const double right = rect.left() + rect.width();
    const double top = rect.top();
    const double bottom = rect.top() + rect.height();
    const double dx = point.x() < left ? left - point.x() : (point.x() > right ? point.x() - right : 0);
    const double dy = point.y() < top ? top - point.y() : (point.y() > bottom ? point.y() - bottom : 0);
    const double d = dx + dy;
    // A point exactly on the right or bottom edge is not contained but has a distance of 0, so it
    // keeps the full weight.
    return d > 0 ? weight / (d / 500 + 1) : weight;
}

// Lets the physical position decide: a display containing the physical point scores at least 80,
// while one that does not gets at most 40 + 30 = 70, even with a logical hit. A display without
// physical bounds is judged by the logical point alone and reaches 30 at most.
double DisplayMatcher::scoreOf(const Display& display, QPointF logical, QPointF physical)
{
    double score = 0;
    if (display.physicalBounds) {
        score += rectContains(*display.physicalBounds, physical) ? 80 : nearness(*display.physicalBounds, physical, 40);
    }
    const QRectF bounds = display.logicalBounds();
    score += rectContains(bounds, logical) ? 30 : nearness(bounds, logical, 15);
    return score;
}

Display DisplayMatcher::pick(const std::vector<Display>& displays, const Display& fallback, QPointF logical,
                             QPointF physical)
{
    // Scores are never negative, so the first display always beats this start value and the
    // fallback is returned only for an empty list.
    double best = -1;
    const Display* chosen = nullptr;
    for (const auto& display : displays) {
        const double score = scoreOf(display, logical, physical);
        // Strictly greater, so the earlier display wins a tie.
        if (score > best) {
            best = score;
            chosen = &display;
        }
    }
    return chosen ? *chosen : fallback;
}

// ---- WindowPositionCalculator ---------------------------------------------------------------------------

WindowPositionCalculator::WindowPositionCalculator(Resolver resolver) : _resolver(std::move(resolver)) {}

WindowPositionCalculator::Resolver WindowPositionCalculator::underCursorOrPrimary(ScreenRetriever& retriever)
{
    // Keeps a reference, so the retriever must outlive the returned function. Displays and cursor
    // are queried anew on each call, and an exception from any of these queries reaches the
    // caller.
    return [&retriever] {
        const Display primary = retriever.getPrimaryDisplay();
        const auto displays = retriever.getAllDisplays();
        const QPointF physical = retriever.getCursorPhysicalPoint();
        const QPointF logical = retriever.getCursorScreenPoint();
        return DisplayMatcher::pick(displays, primary, logical, physical);
    };
}

QPointF WindowPositionCalculator::calcWindowPosition(QSizeF windowSize, Alignment alignment) const
{
    const Display display = _resolver();
    // Prefers the visible area over the full size, so that the window is aligned within the part
    // reported as visible.
    const QSizeF area = display.visibleSize.value_or(display.size);
    const QPointF origin = display.visiblePosition.value_or(QPointF(0, 0));
    // The height goes before the width in this parameter list; both are doubles, so swapping them
    // would compile.
    return calcPosition(alignment, origin.x(), origin.y(), windowSize, area.height(), area.width());
}

QPointF WindowPositionCalculator::calcPosition(Alignment alignment, double areaX, double areaY, QSizeF windowSize,
                                               double areaHeight, double areaWidth)
{
    // The nine named alignments and every alignment in between follow one formula: an edge at -1 or 1, the
    // middle at 0. No clamping: a window larger than the area starts before its origin.
    const double w = windowSize.width();
    const double h = windowSize.height();
    // Half the free space times 0, 1 or 2 for an alignment of -1, 0 or 1. In an area 1920 wide at
    // 0, a window 800 wide leaves 1120 free and starts at 0, 560 or 1120. A window 2000 wide
    // centred there starts at -40.
    const double x = areaX + (areaWidth - w) / 2 * (1 + alignment.x);
    const double y = areaY + (areaHeight - h) / 2 * (1 + alignment.y);
    return {x, y};
}

} // namespace qv::paneweave
