#include "plugin_core.h"

#include <charconv>
#include <cmath>

namespace paneweave {

namespace {

double scaleOf(double dpi)
{
    const double s = dpi / 96.0;
    return s > 0 ? s : 1.0;
}

double overlapArea(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh)
{
    const double w = std::min(ax + aw, bx + bw) - std::max(ax, bx);
    const double h = std::min(ay + ah, by + bh) - std::max(ay, by);
    if (w <= 0 || h <= 0)
        return 0;
    return w * h;
}

struct DisplayRecord {
    std::string id;
    std::string name;
    double width = 0, height = 0;
    double visibleX = 0, visibleY = 0;
    double visibleWidth = 0, visibleHeight = 0;
    double scaleFactor = 1;
    double dpi = 96;
    Rect bounds;
    Rect work;
    double widthMm = 0, heightMm = 0;
};

DisplayRecord buildRecord(const Monitor& m)
{
    DisplayRecord r;
    r.dpi = m.dpi;
    r.scaleFactor = m.dpi / 96.0;
    r.bounds = m.bounds;
    r.work = m.workArea;
    const double s = r.scaleFactor;
    r.visibleX = std::round(m.workArea.left / s);
    r.visibleY = std::round(m.workArea.top / s);
    r.visibleWidth = std::round(m.workArea.width() / s);
    r.visibleHeight = std::round(m.workArea.height() / s);
    r.width = std::round(m.bounds.width() / s);
    r.height = std::round(m.bounds.height() / s);
    r.widthMm = m.widthMm > 0 ? m.widthMm : 0;
    r.heightMm = m.heightMm > 0 ? m.heightMm : 0;
    r.name = m.deviceName;
    r.id = m.deviceId;
    return r;
}

void appendQuoted(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        default: out.push_back(c); break;
        }
    }
    out.push_back('"');
}

// Appends "key": and the value's text; a comma first unless the member opens its object.
void appendKey(std::string& out, const char* key)
{
    if (out.back() != '{')
        out.push_back(',');
    appendQuoted(out, key);
    out.push_back(':');
}

void appendNumber(std::string& out, const char* key, double value)
{
    appendKey(out, key);
    out.append(formatNumber(value));
}

void appendPair(std::string& out, const char* key, const char* first, double a, const char* second, double b)
{
    appendKey(out, key);
    out.push_back('{');
    appendNumber(out, first, a);
    appendNumber(out, second, b);
    out.push_back('}');
}

void appendRect(std::string& out, const char* key, const Rect& r)
{
    appendKey(out, key);
    out.push_back('{');
    appendNumber(out, "x", r.left);
    appendNumber(out, "y", r.top);
    appendNumber(out, "width", r.width());
    appendNumber(out, "height", r.height());
    out.push_back('}');
}

ValueMap rectMap(const Rect& r)
{
    ValueMap m;
    m["x"] = Value(double(r.left));
    m["y"] = Value(double(r.top));
    m["width"] = Value(double(r.width()));
    m["height"] = Value(double(r.height()));
    return m;
}

} // namespace

std::string formatNumber(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

double scaleFactorForWindow(NativeWindow window)
{
    if (!window)
        return 1.0;
    double dpi = windows().windowDpi(window);
    if (dpi == 0) {
        Monitor monitor;
        dpi = windows().monitorNearestWindow(window, monitor) ? monitor.dpi : 96;
    }
    return scaleOf(dpi);
}

double scaleFactorForRect(double x, double y, double width, double height)
{
    const auto monitors = windows().monitors();
    if (monitors.empty())
        return 1.0;
    double result = scaleOf(monitors.front().dpi);
    double bestScore = -1;
    double bestDiagonal = -1;
    for (const Monitor& m : monitors) {
        const double s = scaleOf(m.dpi);
        const Rect& b = m.bounds;
        const double logical = overlapArea(x, y, width, height, b.left / s, b.top / s, b.width() / s, b.height() / s);
        const double physicalOverlap = overlapArea(b.left, b.top, b.width(), b.height(), s * x, s * y, s * width,
                                                   s * height);
        const double score = logical + physicalOverlap;
        const double diagonal = (m.widthMm > 0 && m.heightMm > 0) ? std::hypot(double(m.widthMm), double(m.heightMm))
                                                                  : std::hypot(double(b.width()), double(b.height()));
        if (score > bestScore || (score == bestScore && diagonal > bestDiagonal)) {
            bestScore = score;
            bestDiagonal = diagonal;
            result = s;
        }
    }
    return result > 0 ? result : 1.0;
}

std::string displayJson(const Monitor& monitor)
{
    const DisplayRecord r = buildRecord(monitor);
    std::string json = "{";
    appendKey(json, "id");
    appendQuoted(json, r.id);
    appendKey(json, "name");
    appendQuoted(json, r.name);
    appendPair(json, "size", "width", r.width, "height", r.height);
    appendPair(json, "visiblePosition", "dx", r.visibleX, "dy", r.visibleY);
    appendPair(json, "visibleSize", "width", r.visibleWidth, "height", r.visibleHeight);
    appendNumber(json, "scaleFactor", r.scaleFactor);
    appendNumber(json, "dpi", r.dpi);
    appendRect(json, "physicalBounds", r.bounds);
    appendRect(json, "physicalWorkArea", r.work);
    if (r.widthMm > 0 && r.heightMm > 0) {
        appendNumber(json, "physicalWidthMm", r.widthMm);
        appendNumber(json, "physicalHeightMm", r.heightMm);
    }
    json.push_back('}');
    return json;
}

ValueMap displayMap(const Monitor& monitor)
{
    const DisplayRecord r = buildRecord(monitor);
    ValueMap m;
    m["id"] = Value(r.id);
    m["name"] = Value(r.name);
    m["size"] = Value(ValueMap{{"width", Value(r.width)}, {"height", Value(r.height)}});
    m["visiblePosition"] = Value(ValueMap{{"dx", Value(r.visibleX)}, {"dy", Value(r.visibleY)}});
    m["visibleSize"] = Value(ValueMap{{"width", Value(r.visibleWidth)}, {"height", Value(r.visibleHeight)}});
    m["scaleFactor"] = Value(r.scaleFactor);
    m["dpi"] = Value(r.dpi);
    m["physicalBounds"] = Value(rectMap(r.bounds));
    m["physicalWorkArea"] = Value(rectMap(r.work));
    if (r.widthMm > 0 && r.heightMm > 0) {
        m["physicalWidthMm"] = Value(r.widthMm);
        m["physicalHeightMm"] = Value(r.heightMm);
    }
    return m;
}

std::string allDisplaysJson()
{
    std::string json = "[";
    for (const Monitor& m : windows().monitors()) {
        if (json.size() > 1)
            json.push_back(',');
        json.append(displayJson(m));
    }
    json.push_back(']');
    return json;
}

std::optional<std::string> primaryDisplayJson()
{
    Monitor monitor;
    if (!windows().monitorAtPointOrPrimary(Point{0, 0}, monitor))
        return std::nullopt;
    return displayJson(monitor);
}

int32_t countMonitors()
{
    return static_cast<int32_t>(windows().monitors().size());
}

void handleDisplayChange()
{
    PluginState& s = state();
    const int32_t count = countMonitors();
    if (s.lastMonitorCount >= 0 && count != s.lastMonitorCount && s.screenEventCallback)
        s.screenEventCallback(count > s.lastMonitorCount ? "display-added" : "display-removed");
    s.lastMonitorCount = count;
}

MethodReply dispatchScreenMethod(const std::string& method, const Value& arguments)
{
    if (method == "getCursorScreenPoint") {
        double ratio = 1;
        if (arguments.isMap())
            ratio = strictNumber(arguments.asMap(), "devicePixelRatio").value_or(1.0);
        if (!(ratio > 0))
            ratio = 1;
        Point p;
        windows().cursorPosition(p);
        return MethodReply::success(Value(ValueMap{{"dx", Value(p.x / ratio)}, {"dy", Value(p.y / ratio)}}));
    }
    if (method == "getPrimaryDisplay") {
        Monitor monitor;
        if (!windows().monitorAtPointOrPrimary(Point{0, 0}, monitor))
            return MethodReply::error("NO_MONITOR", "No monitors found");
        return MethodReply::success(Value(displayMap(monitor)));
    }
    if (method == "getAllDisplays") {
        ValueList list;
        for (const Monitor& m : windows().monitors())
            list.push_back(Value(displayMap(m)));
        return MethodReply::success(Value(ValueMap{{"displays", Value(std::move(list))}}));
    }
    return MethodReply::notImplemented();
}

} // namespace paneweave
