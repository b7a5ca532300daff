// The root view's what's-new dialog: when it may open, single-flight presentation, and closing it without
// acknowledging when its moment ends (a call, an update, another member or session).
#include "ui/shell/root_view_model.h"

#include "core/app_version.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/release_notes/release_notes_service.h"
#include "services/update/native_update_service.h"
#include "ui/foundation/qv_navigator.h"
#include "core/detached_task.h"
#include "ui/shell/shell_components.h"

#include <QDesktopServices>
#include <QQuickWindow>
#include <QTimer>

namespace qv::shell {

namespace {

// Presents the release notes as a dialog over the root view, either by itself after a frame or on
// request. Route and release-control changes funnel into scheduleWhatsNew, which coalesces them
// into one deferred attempt, and showWhatsNew then loads the notes, shows the route, waits for its
// result and acknowledges it. Two flags, one for a pending attempt and one for a running
// presentation, keep attempts from overlapping. Since every wait can outlive the session or the
// view itself, the owner captured at the start is compared again after loading, before showing and
// before acknowledging.
const QString kWhatsNewBlockedNotice =
    QStringLiteral(QV_TR_KEY("Terminez l’appel ou fermez la fenêtre ouverte pour consulter les nouveautés."));
constexpr int kNoticeMs = 4000;

} // namespace

void RootViewModel::setLanguage(AppLanguage* language)
{
    _language = language;
}

QString RootViewModel::translated(const QString& text) const
{
    // Without a language of its own (the application sets none), the process's interface language.
    return (_language ? _language.data() : &AppLanguage::current())->text(text);
}

// Snapshot of whose notes these are. Comparing two snapshots reveals a change of member, session
// generation, session object or notes service during a wait; without a session, the user and
// generation keep their defaults.
RootViewModel::NotesOwner RootViewModel::notesOwner() const
{
    NotesOwner owner;
    owner.session = _session.data();
    owner.releaseNotes = _releaseNotes.data();
    if (_session) {
        owner.userId = _session->userId();
        owner.sessionGeneration = _session->sessionGeneration();
    }
    return owner;
}

// True while the dialog may neither open nor stay open. A missing session or a signed-in phase
// without a user id counts as blocked, whereas a missing update service does not block.
bool RootViewModel::notesBlocked() const
{
    if (!_session || _session->phase() != ShellPhase::signedIn || !_session->userId()) {
        return true;
    }
    if (_session->inCallOrVoiceChannel() || _session->incomingCallRinging()) {
        return true;
    }
    if (_update) {
        if (_update->operationRunning() || _update->restartPending()) {
            return true;
        }
        const NativeUpdatePhase phase = _update->phase();
        if (phase == NativeUpdatePhase::checking || phase == NativeUpdatePhase::downloading ||
            phase == NativeUpdatePhase::installing) {
            return true;
        }
    }
    return false;
}

bool RootViewModel::canShowWhatsNew() const
{
    // Obstructing routes and an inactive application only prevent opening. They are left out of
    // notesBlocked, so releaseControlChanged does not close an open dialog because of them. An
    // unset lifecycle counts as active.
    return !notesBlocked() && _routes.unobstructed(_navigator) &&
           (!_lifecycle || *_lifecycle == Qt::ApplicationActive);
}

void RootViewModel::routesChanged()
{
    scheduleWhatsNew();
}

void RootViewModel::scheduleWhatsNew()
{
    // Requests made during a presentation are dropped, not queued; finish schedules again if the
    // owner has changed meanwhile.
    if (!_mounted || _whatsNewScheduled || _whatsNewPresenting) {
        return;
    }
    _whatsNewScheduled = true;
    const qv::StaleGuard alive(this);
    auto afterFrame = [alive, this] {
        if (!alive.stillCurrent()) {
            return;
        }
        // Cleared before the mounted check, so that an attempt skipped here does not block later
        // scheduling.
        _whatsNewScheduled = false;
        if (_mounted) {
            startShowWhatsNew(false);
        }
    };
    if (_frames) {
        _frames(afterFrame);
    } else if (_window && _window->isExposed()) {
        // The queued connection brings the call to this object's thread, as frameSwapped may be
        // emitted from the render thread. Single-shot keeps later frames from repeating it.
        connect(_window, &QQuickWindow::frameSwapped, this, afterFrame,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        // An idle scene swaps no frame by itself, so one is requested to make the signal arrive.
        _window->update();
    } else {
        QTimer::singleShot(0, this, afterFrame);
    }
}

void RootViewModel::openWhatsNew()
{
    startShowWhatsNew(true);
}

void RootViewModel::startShowWhatsNew(bool manual)
{
    startQuietly(showWhatsNew(manual), "what's new", lcUi());
}

QCoro::Task<void> RootViewModel::showWhatsNew(bool manual)
{
    if (_whatsNewPresenting) {
        co_return;
    }
    if (!canShowWhatsNew()) {
        // Only a manual request explains the refusal; an automatic attempt gives up silently.
        if (manual && _navigator) {
            _navigator->showNotice(translated(kWhatsNewBlockedNotice), kNoticeMs);
        }
        co_return;
    }
    const qv::StaleGuard alive(this);
    const NotesOwner owner = notesOwner();
    const QPointer<ReleaseNotesService> notes = _releaseNotes;
    // Set before the first co_await, so a second call arriving during loading returns at the check
    // above.
    _whatsNewPresenting = true;
    // Runs in every outcome, errors included (they go on to the caller).
    auto finish = [alive, this, owner] {
        if (!alive.stillCurrent()) {
            return;
        }
        _whatsNewRoute.clear();
        _ownerAtOpening.reset();
        _whatsNewPresenting = false;
        // A new owner gets an attempt of its own. With the same owner nothing is scheduled, which
        // keeps a dialog just closed from leading straight to another attempt.
        if (_mounted && notesOwner() != owner) {
            scheduleWhatsNew();
        }
    };
    // The order matters: the guard is tested first, so no member is read once the view is gone.
    const auto stillCurrent = [alive, this, owner] { return alive.stillCurrent() && _mounted && notesOwner() == owner; };
    try {
        std::optional<ReleaseNotesContent> document;
        if (notes) {
            auto loading = notes->load();
            document = co_await std::move(loading);
        }
        if (!document || !stillCurrent()) {
            finish();
            co_return;
        }
        // A manual request skips shouldPresent and shows the notes whatever its answer.
        if (!manual) {
            bool present = false;
            if (notes) {
                auto asking = notes->shouldPresent(*document);
                present = co_await std::move(asking);
            }
            if (!present) {
                finish();
                co_return;
            }
        }
        // Conditions are tested again because a call, another route or a sign-out may have come
        // during the waits.
        if (!stillCurrent() || !canShowWhatsNew() || !_navigator) {
            finish();
            co_return;
        }
        QVariantMap properties;
        properties.insert(QStringLiteral("document"), documentProperties(*document));
        properties.insert(QStringLiteral("installedVersion"), QString::fromLatin1(qv::kInstalledVersion));
        properties.insert(QStringLiteral("root"), QVariant::fromValue<QObject*>(this));
        QvRoute* route = qvShowDialog(_navigator,
                                      shellComponent(_navigator, QStringLiteral("WhatsNewDialog.qml")), {},
                                      properties);
        if (!route) {
            finish();
            co_return;
        }
        _whatsNewRoute = route;
        _ownerAtOpening = owner;
        // Reset for each dialog, otherwise an earlier forced closing would suppress this one's
        // acknowledgement.
        _closedByGate = false;
        auto closed = route->result();
        co_await std::move(closed);
        if (stillCurrent() && !_closedByGate && notes) {
            auto acknowledging = notes->acknowledge(*document);
            co_await std::move(acknowledging);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

QvRoute* RootViewModel::whatsNewRoute() const
{
    return _whatsNewRoute;
}

void RootViewModel::releaseControlChanged()
{
    // Owner and blocked state are compared as a pair, so repeated signals that alter neither do
    // nothing.
    const ReleaseControl control{notesOwner(), notesBlocked()};
    if (_lastReleaseControl == control) {
        return;
    }
    _lastReleaseControl = control;
    if (_whatsNewRoute && (control.blocked || (_ownerAtOpening && *_ownerAtOpening != control.owner))) {
        // Set before the route is removed, so showWhatsNew finds it when the result resumes it.
        // For example, a call starting over the dialog sets blocked, the route goes and
        // acknowledge is skipped; the call's end changes the pair again and schedules a new
        // attempt.
        _closedByGate = true;
        if (QvNavigator* navigator = _whatsNewRoute->navigator(); navigator && !_whatsNewRoute->closing()) {
            navigator->removeRoute(_whatsNewRoute);
        }
    }
    scheduleWhatsNew();
}

void RootViewModel::openReleaseNotesDetails(QObject* context)
{
    // Held weakly, since the dialog may be destroyed while the browser is being opened; the notice
    // is then dropped.
    const QPointer<QObject> dialog(context);
    const QUrl address = _releaseNotes ? _releaseNotes->detailsUri() : QUrl();
    const BrowserOpener open = _browser ? _browser : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (address.isValid() && !address.isEmpty() && open(address)) {
        return;
    }
    if (!dialog) {
        return;
    }
    QString host = address.host();
    // Without a usable details address, the notice names the service's base host instead.
    if (host.isEmpty() && _releaseNotes) {
        host = _releaseNotes->baseUri().host();
    }
    if (QvNavigator* navigator = QvNavigator::of(dialog)) {
        const QString notice = (_language ? _language.data() : &AppLanguage::current())
                                   ->text(QStringLiteral(QV_TR_KEY("Les notes détaillées sont disponibles sur {host}.")),
                                          {{QStringLiteral("host"), host}});
        navigator->showNotice(notice, kNoticeMs);
    }
}

QVariantMap RootViewModel::documentProperties(const ReleaseNotesContent& document, qv::DesktopSystem system)
{
    // The title is the notes' own text, in the language they are written in: only the system it names changes.
    QString title = document.title;
    const QString windowsSuffix = QStringLiteral(QV_AS_WRITTEN(" pour Windows"));
    // Only an exact ending is replaced: off Windows, "Notes pour Windows" loses its last 13
    // characters, leaving "Notes" before the other system's wording is appended. Other titles pass
    // unchanged.
    if (system != qv::DesktopSystem::windows && title.endsWith(windowsSuffix))
        title = title.chopped(windowsSuffix.size()) +
                QString::fromUtf8(qv::namingSystem(system, "", QV_AS_WRITTEN(" pour Linux")));
    QVariantList items;
    for (const ReleaseNoteItem& item : document.items) {
        items.push_back(QVariantMap{{QStringLiteral("title"), item.title},
                                    {QStringLiteral("description"), item.description}});
    }
    return {{QStringLiteral("id"), document.id},
            {QStringLiteral("title"), title},
            {QStringLiteral("summary"), document.summary},
            {QStringLiteral("items"), items}};
}

} // namespace qv::shell
