/*
 * Lists the X11 screens and windows that can be shared and opens one of them as a video track.
 * Listing opens its own xcb connection for each call, takes the screens from Qt or the X root
 * window, then adds the visible windows that have a title. Opening reads the wanted id and frame
 * rate from the constraints, lists the sources afresh and builds the track from the entry whose id
 * matches. Ids are "screen:" plus a name or "window:" plus the X window number, so both functions
 * have to agree on that form.
 */
#include "services/webrtc/gst/gst_screen_sources.h"

#include "services/webrtc/gst/gst_video_capture.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace qv::webrtc::gst {

namespace {

// Asks only for an atom that already exists, so a name nobody has registered on this X server
// gives `XCB_ATOM_NONE` instead of creating it.
xcb_atom_t screenShareAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// A text property of `window` (UTF-8 or Latin-1 as its type says), empty when absent.
QString screenShareText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t utf8)
{
    if (property == XCB_ATOM_NONE)
        return {};
    // The length is counted in 32-bit units: at most 4096 bytes of text are read, and a longer
    // title is cut there.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    QString text;
    // Format 8 means the value is a run of bytes; any other format is not text and leaves the
    // result empty.
    if (reply && reply->format == 8) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        text = reply->type == utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
    }
    free(reply);
    return text;
}

std::vector<xcb_window_t> screenShareWindowList(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    // A window manager lists the application windows itself; without one, the root's children are them.
    const xcb_atom_t clients = screenShareAtom(connection, "_NET_CLIENT_LIST");
    if (clients != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            // The value's length is in bytes and each window id takes four: 12 bytes are three
            // windows.
            windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        // A missing, unreadable or empty list falls through to the root's children.
        if (!windows.empty())
            return windows;
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.assign(children, children + xcb_query_tree_children_length(tree));
        free(tree);
    }
    return windows;
}

} // namespace

std::vector<ScreenSource> listScreenSources()
{
    std::vector<ScreenSource> sources;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return sources;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display name selects, as `xcb_connect` reported it; the `rem` check
    // stops at the end of the list.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* root = screens.data;

    // Qt's screens are the X display's only when Qt draws on it.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->geometry();
            ScreenSource entry;
            entry.source = {QStringLiteral("screen:") + screen->name(), screen->name(), true};
            entry.target = {false, area.x(), area.y(), area.width(), area.height(), 0};
            sources.push_back(entry);
        }
    } else if (root) {
        // When Qt draws on another platform, its screen geometry need not match the X display, so
        // the whole root window is offered as a single screen named after DISPLAY.
        const QString name = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        ScreenSource entry;
        entry.source = {QStringLiteral("screen:") + name, name, true};
        entry.target = {false, 0, 0, root->width_in_pixels, root->height_in_pixels, 0};
        sources.push_back(entry);
    }

    if (root) {
        const xcb_atom_t utf8 = screenShareAtom(connection, "UTF8_STRING");
        const xcb_atom_t netName = screenShareAtom(connection, "_NET_WM_NAME");
        for (const xcb_window_t window : screenShareWindowList(connection, root->root)) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
            // An unmapped window, or one with an unmapped ancestor, is not viewable, and an
            // input-only window has no pixels: neither has a picture to capture. A window that
            // closed since the list was read gives no attributes and is skipped as well.
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            free(attributes);
            if (!shown)
                continue;
            // The UTF-8 title of the window manager hints comes first; the older WM_NAME is read
            // only when that one is empty, and a window with neither is left out.
            QString name = screenShareText(connection, window, netName, utf8);
            if (name.isEmpty())
                name = screenShareText(connection, window, XCB_ATOM_WM_NAME, utf8);
            if (name.trimmed().isEmpty())
                continue;
            // A window whose geometry cannot be read is still listed, with zeros for its place and
            // size, because its id is what names it.
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
            ScreenSource entry;
            entry.source = {QStringLiteral("window:") + QString::number(window), name, false};
            if (geometry)
                entry.target = {true, geometry->x, geometry->y, geometry->width, geometry->height, window};
            else
                entry.target = {true, 0, 0, 0, 0, window};
            free(geometry);
            sources.push_back(entry);
        }
    }
    xcb_disconnect(connection);
    return sources;
}

std::shared_ptr<MediaTrack> openScreenShare(const qv::Json& constraints)
{
    // A missing "video" becomes an empty object and fails at the id check below, while a plain
    // `true` is rejected here: a display capture has no default source to fall back on.
    const qv::Json video = constraints.value("video", qv::Json::object());
    if (!video.is_object())
        throw std::runtime_error("display capture needs a source");
    const qv::Json id = video.value("deviceId", qv::Json::object()).value("exact", qv::Json());
    if (!id.is_string())
        throw std::runtime_error("display capture needs a source");
    const QString wanted = QString::fromStdString(id.get<std::string>());
    const qv::Json rate = video.value("mandatory", qv::Json::object()).value("frameRate", qv::Json(24.0));
    // Fractions are cut off and the result is held within 1 to 30: 29.97 gives 29, 60 gives 30 and
    // 0 gives 1. A missing or non-numeric rate gives 24.
    const int frameRate = std::clamp(rate.is_number() ? int(rate.get<double>()) : 24, 1, 30);
    // The sources are listed again rather than remembered, so a window closed since the user chose
    // it ends in the exception below, and a moved one is opened with its present geometry.
    for (const ScreenSource& entry : listScreenSources()) {
        if (entry.source.id != wanted)
            continue;
        const std::string caps = "video/x-raw,format=I420,framerate=" + std::to_string(frameRate) + "/1";
        return std::make_shared<GstVideoTrack>(screenElement(capturePlatform, entry.target), caps, entry.source.name,
                                               entry.source.id);
    }
    throw std::runtime_error("capture source not found");
}

} // namespace qv::webrtc::gst
