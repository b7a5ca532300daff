/*
 * Keeps the registry of windows under two numberings, real engine ids and public ids a shift
 * apart, and carries windows through creation, fades and closing. createWindow makes the native
 * window, has it registered, waits for its first frame and fades it in. A close goes through the
 * plug-in: a soft close brings preconfirm-close, which runs firstCloseStep, and the confirm-close
 * event runs lastCloseStep. The cascade service holds a future per requested close, answered true
 * at the end or false when a newer attempt aborts it. Coroutines recheck the manager after
 * suspending before they use it again.
 */
#include "paneweave/views_manager.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qv::paneweave {

namespace {

// A window that has drawn nothing by then is shown anyway, because the callers ignore the answer.
constexpr qint64 kFirstFrameTimeoutMs = 10000;
const QString kShiftKey = QStringLiteral("shift");
const QString kClose = QStringLiteral("close");
const QString kCreate = QStringLiteral("create");

PwvLog& viewsLog() { return PwvLog::instance(); }

QString sizeText(const std::optional<QSizeF>& size)
{
    return size ? QStringLiteral("%1x%2").arg(size->width()).arg(size->height()) : QString();
}

} // namespace

// The curve is the cubic Bézier with inner control points (0.42, 0) and (1, 1); t is the share of
// time, x, and the result is y at the same curve parameter. Half the time gives about 0.32, so a
// fade starts slowly.
double easeIn(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // x(s) = 3(1-s)^2 s 0.42 + 3(1-s) s^2 + s^3 rises monotonically: solve it for s by bisection.
    const auto x = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s + s * s * s; };
    double low = 0;
    double high = 1;
    // Sixty halvings narrow s to 2^-60, about as fine as a double allows, at a fixed cost.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (x(mid) < t ? low : high) = mid;
    }
    const double s = (low + high) / 2;
    return 3 * (1 - s) * s * s + s * s * s;
}

// ---- CascadeCloseService ----------------------------------------------------------------------------------

void CascadeCloseService::attach(qint64 realId)
{
    viewsLog().info(kClose, QStringLiteral("CascadeCloseService.attach"), {{QStringLiteral("realId"), realId}});
    // An entry already there is kept, so a second request to close the same window shares the
    // first one's answer.
    if (!_pending.count(realId)) {
        _pending.emplace(realId, SharedFuture<bool>());
    }
}

QCoro::Task<bool> CascadeCloseService::wait(qint64 realId)
{
    const auto found = _pending.find(realId);
    if (found == _pending.end()) {
        // With nothing attached there is nothing to wait for, which counts as closed.
        co_return true;
    }
    // The copy shares the answer with the map entry, which abort may erase while this coroutine is
    // suspended.
    SharedFuture<bool> answer = found->second;
    const bool value = co_await answer;
    // Remove the entry unless a newer wait was attached meanwhile.
    if (const auto again = _pending.find(realId); again != _pending.end() && again->second.isReady()) {
        _pending.erase(again);
    }
    co_return value;
}

void CascadeCloseService::complete(qint64 realId)
{
    viewsLog().info(kClose, QStringLiteral("CascadeCloseService.complete"), {{QStringLiteral("realId"), realId}});
    if (const auto found = _pending.find(realId); found != _pending.end()) {
        // The entry stays in the map for wait to remove. A window closed without a request has no
        // entry, and nothing happens.
        SharedFuture<bool> answer = found->second;
        answer.setValue(true);
    }
}

void CascadeCloseService::abort(qint64 realId)
{
    std::vector<qint64> ids;
    for (const auto& [id, answer] : _pending) {
        ids.push_back(id);
    }
    viewsLog().info(kClose, QStringLiteral("CascadeCloseService.abort"),
                {{QStringLiteral("realId"), realId}, {QStringLiteral("pending"), joinIds(ids)}});
    const auto found = _pending.find(realId);
    if (found == _pending.end()) {
        return;
    }
    SharedFuture<bool> answer = found->second;
    // Erased before the answer is given, so code resumed by it can attach a new wait without
    // meeting the old one.
    _pending.erase(found);
    answer.setValue(false);
}

// ---- ViewsManager: ids and registry -----------------------------------------------------------------------

ViewsManager::ViewsManager(ViewsManagerDeps deps, MultiAppConfig config)
    : _deps(deps), _config(std::move(config)), _closeMode(_config.platform.defaultCloseMode)
{
    _deps.bridge.setMethodCallHandler(
        [this](const QString& method, const QVariantMap& arguments) { handleEvent(method, arguments); });
}

ViewsManager::~ViewsManager()
{
    // The handler holds this, so it must not outlive the manager.
    _deps.bridge.setMethodCallHandler(nullptr);
}

// A public id is the real id minus the shift; realToPublic and publicToReal both read these two
// values.
void ViewsManager::setInitialIds(qint64 initialRealId, qint64 shift)
{
    _initialRealId = initialRealId;
    _shift = shift;
}

qint64 ViewsManager::realToPublic(qint64 realId) const
{
    // While real id 0 is registered, the first window is pinned to 1, because registerWindow may
    // move the shift for later windows. With windows 0 and 5 the shift is 3: 5 becomes 2, while 0
    // by plain subtraction would become -3.
    if (_windows.count(0) && realId == _initialRealId) {
        return 1;
    }
    const qint64 publicId = realId - _shift;
    // An id out of range is logged but still returned.
    if (publicId < 1) {
        viewsLog().error(kShiftKey, QStringLiteral("realToShifted produced public id < 1"),
                     {{QStringLiteral("realId"), realId},
                      {QStringLiteral("publicId"), publicId},
                      {QStringLiteral("shift"), _shift},
                      {QStringLiteral("initRealId"), _initialRealId},
                      {QStringLiteral("initPlatformId"), 0},
                      {QStringLiteral("isWindow"), isWindow(realId)},
                      {QStringLiteral("isDialog"), false},
                      {QStringLiteral("isPopup"), false},
                      {QStringLiteral("windows"), joinIds(_windowOrder)}});
    }
    return publicId;
}

qint64 ViewsManager::publicToReal(qint64 publicId) const
{
    // The inverse of the pinned case: public id 1 gives the first window, and with shift 3 public
    // id 2 gives 5. The result need not be registered.
    if (_windows.count(0) && publicId == 1) {
        return _initialRealId;
    }
    if (publicId < 1) {
        viewsLog().error(kShiftKey, QStringLiteral("shiftedToReal received public id < 1"),
                     {{QStringLiteral("publicId"), publicId},
                      {QStringLiteral("shift"), _shift},
                      {QStringLiteral("initRealId"), _initialRealId}});
    }
    return publicId + _shift;
}

std::vector<qint64> ViewsManager::allPublicWindowIds() const
{
    std::vector<qint64> ids;
    for (const auto realId : _windowOrder) {
        ids.push_back(realToPublic(realId));
    }
    return ids;
}

const ViewWindowEntry* ViewsManager::window(qint64 realId) const
{
    const auto found = _windows.find(realId);
    return found == _windows.end() ? nullptr : &found->second;
}

std::vector<qint64> ViewsManager::anchorCandidates(std::optional<qint64> excluding) const
{
    std::vector<qint64> ids;
    for (const auto& [realId, entry] : _windows) { // a std::map: ascending
        // An empty excluding is unequal to every id, so nothing is left out.
        if (realId != excluding && _deps.frames.isLive(realId)) {
            ids.push_back(realId);
        }
    }
    return ids;
}

void ViewsManager::registerWindow(qint64 realId, WindowBuilder builder)
{
    // The first secondary window may settle the shift so that it gets public id 2.
    if (realId == 2) {
        _shiftSettled = true;
    } else if (_windows.size() == 1 && realToPublic(_windowOrder.front()) == 1 && realId > 2 && !_shiftSettled) {
        // Reached while just the first window, public id 1, is registered. Real id 7 sets the
        // shift to 5 and becomes 2, so a following 8 becomes 3.
        const qint64 previous = _shift;
        _shift = realId - 2;
        viewsLog().info(kShiftKey, QStringLiteral("shift updated by first secondary view"),
                    {{QStringLiteral("realId"), realId},
                     {QStringLiteral("previousShift"), previous},
                     {QStringLiteral("shift"), _shift},
                     {QStringLiteral("initRealId"), _initialRealId}});
        // The shift is not moved here again, so public ids given out later keep their meaning.
        _shiftSettled = true;
    }
    _windows[realId] = ViewWindowEntry{std::move(builder), std::nullopt};
    _windowOrder.push_back(realId);
    // Computed after the shift and the registry are updated, as realToPublic depends on both.
    const qint64 publicId = realToPublic(realId);
    viewsLog().ids(kCreate, QStringLiteral("window registered"), realId, publicId, _shift,
               {{QStringLiteral("hasParentContext"), false},
                {QStringLiteral("shell"), QStringLiteral("none")},
                {QStringLiteral("windows"), joinIds(_windowOrder)}});
    emit windowIdsChanged();
    notifyObservers([publicId](WindowObserver& observer) { observer.onWindowRegistered(publicId); });
}

void ViewsManager::removeWindow(qint64 realId)
{
    if (!_windows.erase(realId)) {
        // An unknown id changes nothing and emits no signal, so a second removal goes unnoticed.
        return;
    }
    std::erase(_windowOrder, realId);
    emit windowIdsChanged();
}

void ViewsManager::setAnchor(qint64 realId, bool force)
{
    if (!force) {
        return;
    }
    // Public ids are compared, and an anchor not set before differs from any id, so the first call
    // notifies. The bridge gets the real id even when the public id is unchanged.
    const std::optional<qint64> previous = _anchor ? std::optional<qint64>(realToPublic(*_anchor)) : std::nullopt;
    _anchor = realId;
    const qint64 publicId = realToPublic(realId);
    if (previous != publicId) {
        viewsLog().ids(QStringLiteral("anchor"), QStringLiteral("anchor changed"), realId, publicId, {},
                   {{QStringLiteral("previousPublicId"), previous ? QVariant(*previous) : QVariant()},
                    {QStringLiteral("force"), force}});
        notifyObservers([publicId](WindowObserver& observer) { observer.onAnchorChanged(publicId); });
    }
    _deps.bridge.setAnchorViewId(realId);
}

void ViewsManager::notifyObservers(const std::function<void(WindowObserver&)>& notification)
{
    const auto observers = _config.observers; // a copy: an observer cannot change the list under us
    for (const auto& observer : observers) {
        if (observer) {
            notification(*observer);
        }
    }
}

// ---- Creation ---------------------------------------------------------------------------------------------

qint64 ViewsManager::createNativeWindow(const WindowOptions& options)
{
    const QSizeF size = options.size.value_or(QSizeF(800, 600));
    const QPointF position = _deps.placement.calcWindowPosition(size, options.alignment.value_or(Alignment::center()));
    const qint64 result = _deps.bridge.createWindow(position, options.title.value_or(QString()), size);
    // The bridge returns failures in place of the id. Throwing here means createWindow neither
    // configures nor registers a window that does not exist.
    if (CreateViewError::isErrorCode(result)) {
        const auto kind = CreateViewError::fromCode(result);
        viewsLog().error(kCreate, QStringLiteral("native create failed"),
                     {{QStringLiteral("code"), result},
                      {QStringLiteral("token"), 0},
                      {QStringLiteral("error"), CreateViewError::kindName(kind)}});
        throw CreateViewError(kind, 0);
    }
    return result;
}

void ViewsManager::applyWindowOptions(qint64 realId, const WindowOptions& options)
{
    viewsLog().info(QStringLiteral("options"), QStringLiteral("applyWindow"),
                {{QStringLiteral("realId"), realId},
                 {QStringLiteral("title"), options.title.value_or(QString())},
                 {QStringLiteral("size"), sizeText(options.size)},
                 {QStringLiteral("titleBarStyle"), QVariant()},
                 {QStringLiteral("fullScreen"), options.fullScreen},
                 {QStringLiteral("alwaysOnTop"), options.alwaysOnTop ? QVariant(*options.alwaysOnTop) : QVariant()}});
    FfiBridge& bridge = _deps.bridge;
    if (options.size) {
        bridge.setSize(realId, *options.size);
    }
    // Measured after setSize, so that alignment works with the frame's actual size instead of the
    // requested one.
    const QSizeF frameSize = bridge.getBounds(realId).size();
    bridge.setPosition(realId,
                       _deps.placement.calcWindowPosition(frameSize, options.alignment.value_or(Alignment::center())));
    // Background and position are set on each call, with white and centre as defaults; the other
    // options are touched when given.
    bridge.setBackgroundColor(realId, options.backgroundColor.value_or(QColor(Qt::white)));
    if (options.minimumSize) {
        bridge.setMinSize(realId, *options.minimumSize);
    }
    if (options.title) {
        bridge.setTitle(realId, *options.title);
    }
    if (options.alwaysOnTop) {
        bridge.setAlwaysOnTop(realId, *options.alwaysOnTop);
    }
}

QCoro::Task<qint64> ViewsManager::createWindow(WindowOptions options, WindowBuilder builder)
{
    const WindowOptions merged = options.over(_config.globalWindowOptions);
    viewsLog().info(kCreate, QStringLiteral("createWindow (independent)"),
                {{QStringLiteral("parentRealId"), QVariant()},
                 {QStringLiteral("title"), merged.title.value_or(QString())},
                 {QStringLiteral("hasShellOverrides"), false},
                 {QStringLiteral("shell"), QStringLiteral("none")}});
    const qint64 realId = createNativeWindow(merged);
    viewsLog().ids(kCreate, QStringLiteral("WindowOwner native created"), realId, {}, {},
               {{QStringLiteral("title"), merged.title.value_or(QString())}});
    applyWindowOptions(realId, merged);
    // The root's callback registers the window and also builds its content; without a callback the
    // window is registered alone.
    if (_rootRegistration) {
        _rootRegistration(realId, std::move(builder));
    } else {
        registerWindow(realId, std::move(builder));
    }
    // firstFrameReported drops a report for an untracked id, so this must run before the frame
    // arrives; otherwise the wait would last until the time-out.
    trackFirstFrame(realId);
    QPointer<ViewsManager> self(this);
    auto firstFrame = waitFirstFrame(realId);
    co_await std::move(firstFrame);
    if (self) {
        auto fade = animateOpen(realId);
        co_await std::move(fade);
    }
    // The id is returned even when the manager went away during a wait; the caller has to check
    // that itself.
    co_return realId;
}

void ViewsManager::trackFirstFrame(qint64 realId)
{
    _pendingCreates[realId] = SharedFuture<std::optional<qint64>>();
}

void ViewsManager::firstFrameReported(qint64 realId)
{
    viewsLog().info(kCreate, QStringLiteral("first frame"), {{QStringLiteral("realId"), realId}});
    const auto found = _pendingCreates.find(realId);
    if (found == _pendingCreates.end()) {
        return;
    }
    SharedFuture<std::optional<qint64>> completer = found->second;
    // Erased first, so that code resumed by the answer no longer sees a pending creation.
    _pendingCreates.erase(found);
    completer.setValue(std::nullopt); // ignored when the time-out already completed it
}

// Answers nullopt for a reported frame or an untracked id, and -1 after the time-out.
QCoro::Task<std::optional<qint64>> ViewsManager::waitFirstFrame(qint64 realId)
{
    const auto found = _pendingCreates.find(realId);
    if (found == _pendingCreates.end()) {
        co_return std::nullopt;
    }
    SharedFuture<std::optional<qint64>> completer = found->second;
    // A ready entry still in the map is one that timed out, since a reported frame erases its
    // entry.
    if (completer.isReady()) {
        auto ready = completer;
        co_return co_await ready;
    }
    std::unique_ptr<Timer> timer = _deps.clock.createTimer();
    // The callback captures its own copy of the future and not the manager, so the wait ends even
    // if the manager is destroyed.
    QObject::connect(timer.get(), &Timer::timeout, [completer, realId]() mutable {
        if (completer.isReady()) {
            return;
        }
        viewsLog().error(kCreate, QStringLiteral("first frame timeout"),
                     {{QStringLiteral("realId"), realId}, {QStringLiteral("timeoutMs"), kFirstFrameTimeoutMs}});
        completer.setValue(std::optional<qint64>(-1));
    });
    timer->start(kFirstFrameTimeoutMs);
    const std::optional<qint64> answer = co_await completer;
    // The completion may come from inside the timer's own signal: let it go later.
    timer->stop();
    timer.release()->deleteLater();
    co_return answer;
}

bool ViewsManager::hasPendingCreates() const
{
    // Timed-out entries stay in the map but are ready, so they do not hold up a close.
    return std::any_of(_pendingCreates.begin(), _pendingCreates.end(),
                       [](const auto& pending) { return !pending.second.isReady(); });
}

QCoro::Task<void> ViewsManager::waitAllCreatingViews()
{
    // A copy, because reported frames erase map entries while this coroutine is suspended.
    // Creations begun later are not waited for.
    std::vector<SharedFuture<std::optional<qint64>>> waits;
    for (const auto& [realId, completer] : _pendingCreates) {
        waits.push_back(completer);
    }
    for (auto& completer : waits) {
        if (!completer.isReady()) {
            try {
                co_await completer;
            } catch (...) {
                co_return;
            }
        }
    }
}

// ---- Fades ------------------------------------------------------------------------------------------------

QCoro::Task<void> ViewsManager::animateOpen(qint64 realId)
{
    const auto& policy = _config.platform.animation.window;
    viewsLog().info(QStringLiteral("animation"), QStringLiteral("animateOpen"),
                {{QStringLiteral("realId"), realId},
                 {QStringLiteral("type"), QStringLiteral("createWindow")},
                 {QStringLiteral("fadeInOnOpen"), policy.fadeInOnOpen},
                 {QStringLiteral("hasForceOverride"), false}});
    if (!policy.fadeInOnOpen) {
        // Opacity is set before show here and in the fading branch, so the window does not appear
        // for a moment at a wrong opacity.
        setOpacity(realId, 1.0);
        show(realId);
        co_return;
    }
    // A new number ends an earlier fade of the same window at its next check, so that two fades do
    // not compete over the opacity.
    const quint64 generation = ++_generations[realId];
    setOpacity(realId, 0.0);
    show(realId);
    auto fade = runFade(realId, generation, 0.0, 1.0, policy.openDurationMs);
    co_await std::move(fade);
}

QCoro::Task<void> ViewsManager::animateClose(qint64 realId)
{
    const auto& policy = _config.platform.animation.window;
    viewsLog().info(QStringLiteral("animation"), QStringLiteral("animateClose"),
                {{QStringLiteral("realId"), realId},
                 {QStringLiteral("type"), QStringLiteral("closeWindow")},
                 {QStringLiteral("fadeOutOnClose"), policy.fadeOutOnClose},
                 {QStringLiteral("hasForceOverride"), false}});
    if (!policy.fadeOutOnClose) {
        co_return;
    }
    // Closing during the opening fade stops that fade.
    const quint64 generation = ++_generations[realId];
    auto fade = runFade(realId, generation, 1.0, 0.0, policy.closeDurationMs);
    co_await std::move(fade);
}

QCoro::Task<void> ViewsManager::runFade(qint64 realId, quint64 generation, double from, double to, int durationMs)
{
    QPointer<ViewsManager> self(this);
    // True while the manager lives and no newer fade has started for the window. It is tested
    // after each suspension, before a member is used.
    const auto current = [self, realId, generation] { return self && self->_generations[realId] == generation; };
    if (!_deps.frames.isIdle()) {
        auto frameEnd = _deps.frames.endOfFrame();
        co_await frameEnd;
    }
    if (!current()) {
        co_return;
    }
    setOpacity(realId, from);
    // Time starts at the first drawn frame, so a slow start does not skip part of the fade.
    std::optional<qint64> timeZero;
    for (;;) {
        // Opacity moves once per drawn frame; elapsed time is read on the injectable clock.
        auto frameEnd = self->_deps.frames.endOfFrame();
        const qint64 stamp = co_await frameEnd;
        if (!current()) {
            co_return;
        }
        const qint64 now = _deps.clock.monotonicMs();
        if (!timeZero) {
            timeZero = now;
        }
        // With a duration of 200 ms, 100 ms gives t = 0.5, eased to about 0.32: opacity 0.32 when
        // opening, 0.68 when closing. A negative frame stamp jumps to the end.
        const double t = stamp < 0 ? 1.0 : std::clamp(double(now - *timeZero) / durationMs, 0.0, 1.0);
        setOpacity(realId, from + (to - from) * easeIn(t));
        if (t >= 1.0) {
            // easeIn is solved numerically; this sets the exact final value.
            setOpacity(realId, to);
            co_return;
        }
    }
}

// ---- Proxies ----------------------------------------------------------------------------------------------

bool ViewsManager::exists(qint64 realId, bool /*dialogsAllowed: no dialogs or popups are ever registered*/) const
{
    // Both tests are needed: the engine can drop a view before onViewsChanged disposes it, and a
    // disposed window can still have a live view. The setters below use this to ignore such ids.
    return isWindow(realId) && _deps.frames.isLive(realId);
}

void ViewsManager::setOpacity(qint64 realId, double value)
{
    if (exists(realId, true)) {
        _deps.bridge.setOpacity(realId, value);
    }
}

void ViewsManager::setBrightness(qint64 realId, Brightness brightness)
{
    if (exists(realId, true)) {
        _deps.bridge.setBrightness(realId, brightness);
    }
}

void ViewsManager::show(qint64 realId)
{
    if (exists(realId, true)) {
        _deps.bridge.show(realId);
    }
}

void ViewsManager::focus(qint64 realId)
{
    if (exists(realId, true)) {
        _deps.bridge.focus(realId);
    }
}

void ViewsManager::restore(qint64 realId)
{
    if (exists(realId, false)) {
        _deps.bridge.restore(realId);
    }
}

// ---- Closing ----------------------------------------------------------------------------------------------

QCoro::Task<bool> ViewsManager::closeView(qint64 realId)
{
    viewsLog().ids(kClose, QStringLiteral("closeView requested"), realId, realToPublic(realId), {},
               {{QStringLiteral("isDialog"), false},
                {QStringLiteral("isPopup"), false},
                {QStringLiteral("closeMode"), closeModeText()}});
    if (!exists(realId, false)) {
        co_return false;
    }
    // Attached before the request, so that lastCloseStep finds an entry to complete. The wait then
    // answers true from there, or false when a newer attempt aborts it.
    _cascade.attach(realId);
    _deps.bridge.softCloseWindow(realId); // the plug-in begins with "preconfirm-close"
    auto answer = _cascade.wait(realId);
    co_return co_await std::move(answer);
}

void ViewsManager::handleEvent(const QString& method, const QVariantMap& arguments)
{
    if (method != QLatin1String("onEvent")) {
        return;
    }
    const QString name = arguments.value(QStringLiteral("eventName")).toString();
    const QVariant viewIdValue = arguments.value(QStringLiteral("viewId"));
    const bool hasViewId = viewIdValue.isValid();
    const qint64 id = hasViewId ? viewIdValue.toLongLong() : -1;
    // Moving and resizing are left out of the log; observers still hear of them.
    if (name != QLatin1String("move") && name != QLatin1String("resize")) {
        LogFields fields{{QStringLiteral("realId"), hasViewId ? QVariant(id) : QVariant()}};
        if (hasViewId) {
            fields.emplace_back(QStringLiteral("publicId"), realToPublic(id));
            fields.emplace_back(QStringLiteral("isWindow"), isWindow(id));
            fields.emplace_back(QStringLiteral("isDialog"), false);
            fields.emplace_back(QStringLiteral("isPopup"), false);
        }
        viewsLog().info(QStringLiteral("event"), name, fields);
    }
    if (name == QLatin1String("popup-closed") || name == QLatin1String("viewCreated")
        || name == QLatin1String("taskbar-callback") || name == QLatin1String("taskbarMenuItemSelected")) {
        // No popups are registered and the taskbar menu has no callbacks here.
        return;
    }
    if (name == QLatin1String("preconfirm-close") || name == QLatin1String("confirm-close")) {
        if (hasViewId) {
            // The steps run after the frame being produced, never inside the delivery.
            closeStepAfterFrame(id, name == QLatin1String("preconfirm-close"));
        }
        return;
    }
    if (name == QLatin1String("applicationShouldTerminateRequest")) {
        viewsLog().info(QStringLiteral("lifecycle"), QStringLiteral("applicationShouldTerminateRequest"));
        // Termination is confirmed without asking; closeIsolateLocal is called before the reply
        // goes out.
        const bool confirm = true;
        viewsLog().info(QStringLiteral("lifecycle"), QStringLiteral("applicationShouldTerminate reply"),
                    {{QStringLiteral("confirm"), confirm}});
        _deps.bridge.closeIsolateLocal();
        _deps.bridge.replyToApplicationShouldTerminate(confirm);
        return;
    }
    // What remains goes to observers under the public id, provided the window is registered; the
    // close requests have returned above.
    if (hasViewId && isWindow(id)) {
        const qint64 publicId = realToPublic(id);
        notifyObservers([publicId, name](WindowObserver& observer) { observer.onWindowEvent(publicId, name); });
    }
}

// Nobody awaits this task, so an exception from a close step is caught and logged here.
QCoro::Task<void> ViewsManager::closeStepAfterFrame(qint64 realId, bool first)
{
    QPointer<ViewsManager> self(this);
    try {
        auto frameEnd = _deps.frames.endOfFrame();
        co_await frameEnd;
        if (!self) {
            co_return;
        }
        auto step = first ? firstCloseStep(realId) : lastCloseStep(realId);
        co_await std::move(step);
    } catch (const std::exception& error) {
        viewsLog().error(kClose, QStringLiteral("close step failed"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
    }
}

QCoro::Task<void> ViewsManager::firstCloseStep(qint64 realId)
{
    QPointer<ViewsManager> self(this);
    viewsLog().info(kClose, QStringLiteral("first close step"),
                {{QStringLiteral("realId"), realId},
                 {QStringLiteral("closeMode"), closeModeText()},
                 {QStringLiteral("isWindow"), isWindow(realId)},
                 {QStringLiteral("isDialog"), false},
                 {QStringLiteral("parentWindow"), QVariant()},
                 {QStringLiteral("children"), QString()},
                 {QStringLiteral("anchorId"), _anchor ? QVariant(*_anchor) : QVariant()}});
    const std::vector<qint64> others = anchorCandidates(realId);
    // With anchor 0 and windows 5 and 6, the order is 6, 5, 0. If 6 answers false, 5 and 0 stay
    // open. A window other than the anchor goes straight to its own close.
    if (_anchor == realId && !others.empty()) {
        // Closing the anchor closes the other windows first, newest first; one refusal keeps the anchor.
        for (auto it = others.rbegin(); it != others.rend(); ++it) {
            const qint64 other = *it;
            // Ends an older wait with false and makes room for a new future; attach alone would
            // keep the old one. Both calls precede the close so that complete finds the new entry.
            _cascade.abort(other);
            _cascade.attach(other);
            auto subtree = closeSubtreeByMode(other);
            co_await std::move(subtree);
            if (!self) {
                co_return;
            }
            auto answer = _cascade.wait(other);
            const bool closed = co_await std::move(answer);
            if (!self || !closed) {
                co_return;
            }
        }
    }
    auto own = closeSubtreeByMode(realId);
    co_await std::move(own);
}

QCoro::Task<void> ViewsManager::closeSubtreeByMode(qint64 realId)
{
    QPointer<ViewsManager> self(this);
    viewsLog().info(kClose, QStringLiteral("closeSubtreeByMode"),
                {{QStringLiteral("rootId"), realId},
                 {QStringLiteral("mode"), closeModeText()},
                 {QStringLiteral("descendants"), QString()},
                 {QStringLiteral("pendingCreates"), hasPendingCreates()}});
    // A window still being created is allowed to draw or time out first; its own wait limits that
    // to 10 seconds.
    if (hasPendingCreates()) {
        auto creations = waitAllCreatingViews();
        co_await std::move(creations);
        if (!self) {
            co_return;
        }
    }
    // Windows here have no descendants, so the modes differ only in the final close of the window itself.
    preConfirmClose(realId, _closeMode == CloseMode::destroyAll);
}

void ViewsManager::preConfirmClose(qint64 realId, bool force)
{
    if (!exists(realId, true)) {
        return;
    }
    // Set before the second request: without the flag the plug-in would begin with
    // preconfirm-close again and firstCloseStep would repeat.
    _deps.bridge.setPreConfirmClose(realId, true);
    if (force) {
        _deps.bridge.forceCloseView(realId);
    } else {
        _deps.bridge.softCloseWindow(realId); // the plug-in now asks "confirm-close"
    }
}

QCoro::Task<void> ViewsManager::lastCloseStep(qint64 realId)
{
    QPointer<ViewsManager> self(this);
    viewsLog().info(kClose, QStringLiteral("last close step"),
                {{QStringLiteral("realId"), realId},
                 {QStringLiteral("isModalDialog"), false},
                 {QStringLiteral("isPopup"), false},
                 {QStringLiteral("parentWindow"), QVariant()},
                 {QStringLiteral("children"), QString()}});
    // A view no longer registered, for example one disposed because its engine view went away, is
    // not faded.
    if (isWindow(realId)) {
        auto fade = animateClose(realId);
        co_await std::move(fade);
        if (!self) {
            co_return;
        }
    }
    // Disposal comes before the native close, so observers are told while the window still exists,
    // and the engine's later view change finds nothing left to dispose.
    disposeView(realId);
    // The bridge is called directly, because the window is no longer registered and the manager's
    // own methods would ignore it.
    FfiBridge& bridge = _deps.bridge;
    bridge.setConfirmClose(realId, true);
    if (realId == _initialRealId) {
        // The first window stays in existence, hidden and transparent to the mouse.
        bridge.hide(realId);
        bridge.setIgnoreMouseEvents(realId, true);
    } else {
        bridge.forceCloseView(realId); // every flag is set: the plug-in destroys the window
    }
    // Comes last, so that closeView and an anchor waiting for this window go on after it has been
    // hidden or told to close.
    _cascade.complete(realId);
}

void ViewsManager::disposeView(qint64 realId)
{
    // Taken before the removal: once real id 0 is unregistered, its pinned mapping no longer
    // applies.
    const qint64 publicId = realToPublic(realId);
    viewsLog().ids(kClose, QStringLiteral("dispose window"), realId, publicId, {},
               {{QStringLiteral("wasAnchor"), _anchor == realId},
                {QStringLiteral("children"), QString()},
                {QStringLiteral("closeMode"), closeModeText()}});
    // Observers are told while the window is still registered; disposing of it again is silent.
    if (isWindow(realId)) {
        notifyObservers([publicId](WindowObserver& observer) { observer.onWindowClosed(publicId); });
    }
    removeWindow(realId);
}

} // namespace qv::paneweave
