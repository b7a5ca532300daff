/*
 * Builds native windows with an engine view inside, as plain windows, dialogs or popups. Each
 * creator reads its options with defaults, picks a scale, turns the logical size into physical
 * pixels, makes the window and passes it to attachView, which registers the record. The styling
 * commands act on that record, so they run only after registration. Each creator then fits the
 * view, refreshes the scale and ends in announce, which reports the new view together with the
 * caller's token. A creator that cannot finish returns -1 and sends no event.
 */
#include "plugin_core.h"

namespace paneweave {

namespace {

struct Position {
    double x = 0;
    double y = 0;
};

// None unless the key holds a map. A map without one of the coordinates still counts as a
// position, with 0 in its place: only x = 50 gives (50, 0).
std::optional<Position> readPosition(const ValueMap& options)
{
    const Value* v = find(options, "position");
    if (!v || !v->isMap())
        return std::nullopt;
    return Position{readNumber(v->asMap(), "x", 0), readNumber(v->asMap(), "y", 0)};
}

int32_t physical(double logical, double scale)
{
    // The cast drops the fraction: 333 logical at scale 1.25 is 416.25 and becomes 416.
    return static_cast<int32_t>(logical * scale);
}

// Steps 5 and 6 of every creator: a controller of the window's size, its view inside the window, the
// record registered. None when the controller cannot be made (the window is then destroyed).
Paneweave* attachView(NativeWindow window, int32_t width, int32_t height)
{
    EnginePort& engine = *state().engine;
    ViewController controller = engine.createViewController(width, height);
    if (!controller) {
        windows().destroyWindow(window);
        return nullptr;
    }
    const int64_t viewId = engine.viewId(controller);
    // A controller without a view window is still registered; only the parenting and sizing are
    // skipped.
    if (NativeWindow view = engine.viewWindow(controller)) {
        windows().setParent(view, window);
        // Shown inside its window as the main view is: a view window starts hidden on Qt (an X window is
        // then never made for it, so the frame shows whatever lay below and nothing is ever drawn there).
        windows().setWindowRect(view, Rect{0, 0, width, height}, true);
    }
    registerView(window, viewId, controller);
    // The registry owns the record, so the pointer returned here is valid only while the view
    // stays registered.
    return findViewById(viewId);
}

int64_t announce(int64_t viewId, int64_t token)
{
    // Looked up again by id instead of taking a pointer, so a record that is gone by now costs
    // only the redraw; the event is sent and the id returned all the same.
    Paneweave* record = findViewById(viewId);
    if (record && record->viewController)
        state().engine->forceRedraw(record->viewController);
    // Only the low 32 bits of the token are sent. The -1 that readInteger gives for a missing
    // token is still -1 after the two casts.
    emitEvent("viewCreated", viewId, static_cast<int32_t>(static_cast<uint32_t>(token)));
    return viewId;
}

void applyTitleAndStyle(Paneweave& record, const std::string& title, const std::string& titleBarStyle,
                        bool windowButtonVisibility, bool alwaysApplyStyle)
{
    record.titleBarStyle = titleBarStyle;
    record.windowButtonVisibility = windowButtonVisibility;
    ValueMap titleArgs;
    titleArgs["title"] = Value(title);
    runViewCommand(record, "setTitle", titleArgs);
    // Plain windows pass false and run the style command only for "hidden"; dialogs pass true and
    // run it for every style.
    if (alwaysApplyStyle || titleBarStyle == "hidden") {
        ValueMap styleArgs;
        styleArgs["titleBarStyle"] = Value(titleBarStyle);
        styleArgs["windowButtonVisibility"] = Value(windowButtonVisibility);
        runViewCommand(record, "setTitleBarStyle", styleArgs);
    }
}

// The coordinates go to the command as they were given, unlike the size, which the creators have
// already multiplied by the scale.
void placeAt(Paneweave& record, const Position& position)
{
    ValueMap args;
    args["x"] = Value(position.x);
    args["y"] = Value(position.y);
    runViewCommand(record, "setPosition", args);
}

} // namespace

int64_t createWindowView(const ValueMap& options)
{
    if (!state().engineCreated || !state().engine)
        return -1;
    const int64_t token = readInteger(options, "token");
    const double width = readNumber(options, "width", 800);
    const double height = readNumber(options, "height", 600);
    const std::string title = readText(options, "title", "");
    const std::string titleBarStyle = readText(options, "titleBarStyle", "normal");
    const bool buttons = readFlag(options, "windowButtonVisibility", true);
    const auto position = readPosition(options);

    // The scale is needed before there is a window to measure, so it comes from the rectangle
    // asked for, or from the primary monitor. At 1.5 the default 800 by 600 becomes a window of
    // 1200 by 900 pixels.
    const double scale = position ? scaleFactorForRect(position->x, position->y, width, height) : primaryScale();
    const int32_t w = physical(width, scale);
    const int32_t h = physical(height, scale);
    NativeWindow window = windows().newHostWindow(title, w, h);
    if (!window)
        return -1;
    Paneweave* record = attachView(window, w, h);
    if (!record)
        return -1;
    const int64_t viewId = record->viewId;
    // Replaces the scale that registerView measured, so the commands below work with the one the
    // size was computed from.
    record->scale = scale;
    fitViewToClient(*record);
    applyTitleAndStyle(*record, title, titleBarStyle, buttons, false);
    if (position)
        placeAt(*record, *position);
    else
        centerOnWorkArea(*record);
    // Placing the window may have moved it to a monitor with another scale, so the record is
    // measured again at its final place.
    refreshScale(*record);
    return announce(viewId, token);
}

int64_t createDialogView(const ValueMap& options)
{
    if (!state().engineCreated || !state().engine)
        return -1;
    const int64_t token = readInteger(options, "token");
    const int64_t parentId = readInteger(options, "parentId");
    const bool modal = readFlag(options, "modal", false);
    const double width = readNumber(options, "width", 400);
    const double height = readNumber(options, "height", 300);
    const std::string title = readText(options, "title", "");
    const std::string titleBarStyle = readText(options, "titleBarStyle", "normal");
    const bool buttons = readFlag(options, "windowButtonVisibility", true);
    const auto position = readPosition(options);

    Paneweave* parent = findViewById(parentId);
    // Checked before any window is made, so there is nothing to undo. A dialog that is not modal
    // may name an unknown parent and is then made without an owner.
    if (modal && !parent)
        return -1;
    NativeWindow parentWindow = parent ? parent->window : nullptr;

    double scale = 1;
    if (position) {
        scale = scaleFactorForRect(position->x, position->y, width, height);
    } else if (parentWindow) {
        // The parent may have changed monitor since its scale was stored, so it is measured again
        // before the dialog takes it over.
        refreshScale(*parent);
        scale = parent->scale > 0 ? parent->scale : 1.0;
    } else {
        scale = primaryScale();
    }
    const int32_t w = physical(width, scale);
    const int32_t h = physical(height, scale);
    NativeWindow window = windows().newDialogWindow(title, w, h, modal, buttons, parentWindow);
    if (!window)
        return -1;
    Paneweave* record = attachView(window, w, h);
    if (!record)
        return -1;
    const int64_t viewId = record->viewId;
    record->scale = scale;
    record->isDialog = true;
    record->isModal = modal;
    // Kept for modal dialogs only: showCreatedView and destroyView use it to find the owner to
    // disable or enable. The owner is not disabled here but when the dialog is shown.
    record->parentId = modal ? parentId : -1;
    fitViewToClient(*record);
    applyTitleAndStyle(*record, title, titleBarStyle, buttons, true);
    // A modal dialog is centred on its parent's window even if a position was given. The position
    // places the others, and without one they are centred on the parent or, lacking that, on the
    // work area.
    if (modal && parentWindow)
        centerOnParent(window, parentWindow);
    else if (position)
        placeAt(*record, *position);
    else if (parentWindow)
        centerOnParent(window, parentWindow);
    else
        centerOnWorkArea(*record);
    refreshScale(*record);
    return announce(viewId, token);
}

int64_t createPopupView(const ValueMap& options)
{
    if (!state().engineCreated || !state().engine)
        return -1;
    const int64_t token = readInteger(options, "token");
    const int64_t parentId = readInteger(options, "parentId");
    const double width = readNumber(options, "width", 240);
    const double height = readNumber(options, "height", 320);

    Paneweave* parent = findViewById(parentId);
    // A popup cannot exist without a registered parent, whose scale and window it takes.
    if (!parent)
        return -1;
    if (parent->window)
        parent->scale = scaleFactorForWindow(parent->window);
    const double scale = parent->scale > 0 ? parent->scale : primaryScale();
    NativeWindow parentWindow = parent->window;

    const int32_t w = physical(width, scale);
    const int32_t h = physical(height, scale);
    NativeWindow window = windows().newPopupWindow(w, h, parentWindow);
    if (!window)
        return -1;
    Paneweave* record = attachView(window, w, h);
    if (!record)
        return -1;
    const int64_t viewId = record->viewId;
    record->scale = scale;
    record->isPopup = true;
    record->confirmClose = true;
    record->preConfirmClose = true;
    // The three looks of a popup are set by the same commands as for other views: no frame, a
    // shadow, and a background with all four components at 0.
    runViewCommand(*record, "setAsFrameless", {});
    ValueMap shadow;
    shadow["hasShadow"] = Value(true);
    runViewCommand(*record, "setHasShadow", shadow);
    ValueMap colour;
    for (const char* key : {"backgroundColorA", "backgroundColorR", "backgroundColorG", "backgroundColorB"})
        colour[key] = Value(int32_t{0});
    runViewCommand(*record, "setBackgroundColor", colour);
    ValueMap taskbar;
    taskbar["isSkipTaskbar"] = Value(true);
    runViewCommand(*record, "hideAppFromTaskbar", taskbar);
    // No step here moves the popup; it stays where newPopupWindow put it until a later command
    // places it.
    fitViewToClient(*record);
    refreshScale(*record);
    return announce(viewId, token);
}

} // namespace paneweave
