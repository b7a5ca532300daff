#pragma once
// Displays read from the plug-in's display exports, the choice of the display under the cursor and the
// placement of a window on it by alignment. Positions and sizes are logical units.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::engine {
class SharedLibrary;
}

namespace qv::paneweave {

// An alignment inside an area: -1 is the left or top edge, 1 the right or bottom edge.
struct Alignment {
    double x = 0;
    double y = 0;
    bool operator==(const Alignment&) const = default;

    static constexpr Alignment topLeft() { return {-1, -1}; }
    static constexpr Alignment topCenter() { return {0, -1}; }
    static constexpr Alignment topRight() { return {1, -1}; }
    static constexpr Alignment centerLeft() { return {-1, 0}; }
    static constexpr Alignment center() { return {0, 0}; }
    static constexpr Alignment centerRight() { return {1, 0}; }
    static constexpr Alignment bottomLeft() { return {-1, 1}; }
    static constexpr Alignment bottomCenter() { return {0, 1}; }
    static constexpr Alignment bottomRight() { return {1, 1}; }
};

struct Display {
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
    std::optional<QRectF> physicalBounds;
    std::optional<double> physicalWidthMm;
    std::optional<double> physicalHeightMm;

    // Top-left at the visible position (or 0, 0), of the display's size.
    QRectF logicalBounds() const;

    // Throws std::invalid_argument for a member of the wrong kind.
    static Display fromJson(const std::string& jsonText);
};

// Reads the display exports of the plug-in library (opened by file name, apart from the window bridge).
class ScreenFfi {
public:
    explicit ScreenFfi(const std::string& libraryName);
    ~ScreenFfi();
    static ScreenFfi& instance();

    std::optional<QPointF> getCursorScreenPoint(double ratio);
    std::optional<QString> primaryDisplayJson();
    std::optional<QString> allDisplaysJson();

private:
    void* lookup(const char* name); // null when the display exports count as missing
    void* direct(const char* name);
    std::optional<QString> readJsonView();

    std::unique_ptr<quorvane::engine::SharedLibrary> _library;
    std::map<std::string, void*> _bound;
    bool _lookupFailed = false;
    double* _point = nullptr;
    uint8_t* _json = nullptr;
};

// The display queries; each throws std::runtime_error with its message when the reader gives nothing.
class ScreenRetriever {
public:
    explicit ScreenRetriever(ScreenFfi& ffi, std::function<double()> devicePixelRatio = {});

    QPointF getCursorScreenPoint();
    QPointF getCursorPhysicalPoint();
    Display getPrimaryDisplay();
    std::vector<Display> getAllDisplays();

private:
    ScreenFfi& _ffi;
    std::function<double()> _devicePixelRatio;
};

namespace DisplayMatcher {
double nearness(const QRectF& rect, QPointF point, double weight);
double scoreOf(const Display& display, QPointF logical, QPointF physical);
Display pick(const std::vector<Display>& displays, const Display& fallback, QPointF logical, QPointF physical);
} // namespace DisplayMatcher

class WindowPositionCalculator {
public:
    using Resolver = std::function<Display()>;
    explicit WindowPositionCalculator(Resolver resolver);
    // The display under the cursor, else the primary one, read through the retriever.
    static Resolver underCursorOrPrimary(ScreenRetriever& retriever);

    QPointF calcWindowPosition(QSizeF windowSize, Alignment alignment) const;
    static QPointF calcPosition(Alignment alignment, double areaX, double areaY, QSizeF windowSize,
                                double areaHeight, double areaWidth);

private:
    Resolver _resolver;
};

// Whether a rectangle holds a point (right and bottom edges excluded).
bool rectContains(const QRectF& rect, QPointF point);

} // namespace qv::paneweave
