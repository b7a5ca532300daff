/*
 * Brings invitations from the host system and from opened links to the member, and tells the host
 * when a token is done with. The listener, an account change and resumed all lead to consume,
 * which peeks at the pending token and sends it to the study hook or to openServerInvite. The
 * latter waits on `_previewResult` until finishPreview or the destructor sets it. `_busy` keeps
 * these flows from overlapping, and the shared `_alive` flag tells callbacks and resumed
 * coroutines whether this object still exists. start must run before tokens are consumed.
 */
#include "ui/servers/server_invite_handling.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "services/native_channels/native_server_invites.h"
#include "state/invitation_links.h"

#include <QQmlEngine>

namespace {

// Marks a study token: "study:abc" reaches the study hook as "abc".
const QString studyPrefix = QStringLiteral("study:");

} // namespace

ServerInviteHandling::ServerInviteHandling(Hooks hooks, QObject* parent) : QObject(parent), _hooks(std::move(hooks)) {}

// `_alive` is cleared first, because setting the result below may resume openServerInvite, which
// checks its own copy of the pointer before using a member.
ServerInviteHandling::~ServerInviteHandling()
{
    *_alive = false;
    if (_invites)
        _invites->dispose();
    // The flow waiting for the preview ends now; it finds this object gone and touches nothing of it.
    if (_preview)
        _preview->dismiss();
    if (std::optional<qv::SharedFuture<int>> result = std::exchange(_previewResult, std::nullopt))
        result->setValue(-1);
}

void ServerInviteHandling::start(std::unique_ptr<NativeServerInvites> invites)
{
    _started = true;
    _invites = std::move(invites);
    const std::shared_ptr<bool> alive = _alive;
    if (_invites) {
        _invites->listen([this, alive] {
            if (!*alive || _stopped)
                return;
            // A new signal from the host makes put-off tokens eligible again.
            _declined.clear();
            qv::startQuietly(consume(), "pending invitation", lcUi());
        });
    }
    if (_hooks.afterFrame)
        _hooks.afterFrame([this, alive] {
            if (*alive)
                accountChanged();
        });
}

// `_stopped` blocks new flows, yet an open preview still closes, since the deferred callback in
// closePreview tests only `_alive`.
void ServerInviteHandling::stop()
{
    if (_stopped)
        return;
    _stopped = true;
    closePreview();
    if (_invites)
        _invites->dispose();
}

// Member 42 in generation 3 gives "42:3", and nobody signed in gives "null:3". The same member in
// a new generation therefore counts as a change.
QString ServerInviteHandling::accountKey() const
{
    const std::optional<qint64> user = _hooks.userId ? _hooks.userId() : std::nullopt;
    const qint64 generation = _hooks.sessionGeneration ? _hooks.sessionGeneration() : -1;
    return (user ? QString::number(*user) : QStringLiteral("null")) + u':' + QString::number(generation);
}

void ServerInviteHandling::accountChanged()
{
    // Not listening yet: the first comparison, after the first frame that follows the start, consumes.
    if (_stopped || !_started)
        return;
    const QString key = accountKey();
    // Repeated notifications for the same account leave the open preview and the put-off tokens
    // alone.
    if (_accountKey == key)
        return;
    _accountKey = key;
    _declined.clear();
    closePreview();
    qv::startQuietly(consume(), "pending invitation", lcUi());
}

// Put-off tokens may be offered again, while `_handled` is kept, so finished ones stay hidden.
void ServerInviteHandling::resumed()
{
    if (_stopped)
        return;
    _declined.clear();
    qv::startQuietly(consume(), "pending invitation", lcUi());
}

// A missing `userId` or `signedIn` hook counts as no, a missing `shareBusy` as not busy.
// openServerInvite relies on this when it calls those hooks unchecked.
bool ServerInviteHandling::mayStart() const
{
    return !_busy && !(_hooks.shareBusy && _hooks.shareBusy()) && !_stopped && _hooks.userId && _hooks.userId() &&
           _hooks.signedIn && _hooks.signedIn();
}

// Keeps the tokens in order of arrival and drops the oldest beyond the limit. A token already
// present keeps its place.
void ServerInviteHandling::remember(QStringList& set, const QString& token)
{
    if (set.contains(token))
        return;
    set.append(token);
    while (set.size() > rememberedTokens)
        set.removeFirst();
}

// A flow that set `_busy` must end here while the object lives, or mayStart would refuse all later
// ones.
void ServerInviteHandling::ended()
{
    _busy = false;
    if (_hooks.inviteFinished)
        _hooks.inviteFinished();
}

QCoro::Task<void> ServerInviteHandling::consume()
{
    if (!_invites || !mayStart())
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    std::optional<QString> token;
    try {
        auto peeking = _invites->peek();
        token = co_await std::move(peeking);
    } catch (const NativeChannelError&) {
        // No handler on the host side, or an error answer: the token stays at the host.
        co_return;
    }
    // `*alive` is tested before the members, which may be gone after the wait.
    if (!token || !*alive || _stopped || _declined.contains(*token))
        co_return;
    if (!token->startsWith(studyPrefix)) {
        co_await openServerInvite(*token, true);
        co_return;
    }
    // Another flow may have started during the peek; the server branch repeats this test through
    // mayStart.
    if (_busy)
        co_return;
    const std::optional<qint64> user = _hooks.userId ? _hooks.userId() : std::nullopt;
    const qint64 generation = _hooks.sessionGeneration ? _hooks.sessionGeneration() : -1;
    _busy = true;
    try {
        if (_hooks.openStudyInvite) {
            auto opening = _hooks.openStudyInvite(token->mid(studyPrefix.size()));
            co_await std::move(opening);
        }
        // Acknowledged only for the member, session and phase that took it.
        if (*alive && !_stopped && _invites && _hooks.userId() == user && _hooks.sessionGeneration() == generation &&
            _hooks.signedIn()) {
            auto acknowledging = _invites->acknowledge(*token);
            co_await std::move(acknowledging);
        }
    } catch (const NativeChannelError&) {
    } catch (...) {
        if (*alive)
            ended();
        throw;
    }
    // Also reached after a dropped NativeChannelError, so a failing host channel still frees
    // `_busy`.
    if (*alive)
        ended();
}

// `fromOperatingSystem` is true for tokens the host holds; only those are acknowledged or
// remembered.
QCoro::Task<void> ServerInviteHandling::openServerInvite(QString code, bool fromOperatingSystem)
{
    if (!mayStart())
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    const qint64 user = *_hooks.userId();
    const qint64 generation = _hooks.sessionGeneration ? _hooks.sessionGeneration() : -1;
    const auto current = [this, alive, user, generation] {
        return *alive && !_stopped && _hooks.userId() == user && _hooks.signedIn() &&
               (_hooks.sessionGeneration ? _hooks.sessionGeneration() : -1) == generation;
    };
    _busy = true;
    try {
        if (fromOperatingSystem && _handled.contains(code)) {
            // Ended for good earlier in this home: the host is told again, nothing is shown.
            if (_invites) {
                auto acknowledging = _invites->acknowledge(code);
                co_await std::move(acknowledging);
            }
        } else {
            const std::shared_ptr<const ServerWorkspaceAccess> access = _hooks.access ? _hooks.access() : nullptr;
            int result = -1;
            if (access) {
                // Ending an older preview this way gives its waiter a result, which plain
                // replacement by the assignment below would not.
                if (_preview)
                    finishPreview(_preview.get(), -1);
                _preview = std::make_unique<ServerInvitationPreviewModel>(access, code);
                ServerInvitationPreviewModel* preview = _preview.get();
                // `_preview` owns the object, so the QML engine must not collect it.
                QQmlEngine::setObjectOwnership(preview, QQmlEngine::CppOwnership);
                qv::SharedFuture<int> finished;
                // Stored before the preview is announced, so that even an immediate close finds
                // the waiting result.
                _previewResult = finished;
                // Closed after the current frame, so that the button's own handler has returned.
                connect(preview, &ServerInvitationPreviewModel::finished, this,
                        [this, preview](int value) { finishPreview(preview, value); }, Qt::QueuedConnection);
                emit previewChanged();
                // Not awaited, because the member may close the preview before the reply arrives.
                qv::startDetached(preview->load());
                result = co_await finished;
            }
            if (result == 1 && current()) {
                if (_hooks.inviteOpened)
                    _hooks.inviteOpened();
                if (fromOperatingSystem && *alive) {
                    // Remembered before the acknowledgement: if that fails, the next offer of this
                    // code only acknowledges it again and shows no preview.
                    remember(_handled, code);
                    if (_invites) {
                        auto acknowledging = _invites->acknowledge(code);
                        co_await std::move(acknowledging);
                    }
                }
            } else if (fromOperatingSystem && *alive) {
                // Put off: the host keeps the token, offered again at the next trigger.
                remember(_declined, code);
            }
        }
    } catch (const NativeChannelError&) {
    } catch (...) {
        if (*alive)
            ended();
        throw;
    }
    if (*alive)
        ended();
}

// Study links are tried first and passed on whole. An address that neither parser accepts does
// nothing.
void ServerInviteHandling::openLink(const QString& address)
{
    if (parseStudyInvite(address)) {
        if (_hooks.openStudyInvite && !_stopped)
            qv::startQuietly(_hooks.openStudyInvite(address), "study invitation", lcUi());
        return;
    }
    if (const std::optional<QString> code = parseServerInvite(address))
        qv::startQuietly(openServerInvite(*code, false), "server invitation", lcUi());
}

QObject* ServerInviteHandling::preview() const
{
    return _preview.get();
}

// By the next frame this preview may have been deleted or replaced; the QPointer covers the first
// case, the comparison in finishPreview the second.
void ServerInviteHandling::closePreview()
{
    if (!_preview || !_hooks.afterFrame)
        return;
    const std::shared_ptr<bool> alive = _alive;
    const QPointer<ServerInvitationPreviewModel> preview(_preview.get());
    _hooks.afterFrame([this, alive, preview] {
        if (*alive && preview)
            finishPreview(preview, -1);
    });
}

void ServerInviteHandling::finishPreview(ServerInvitationPreviewModel* preview, int result)
{
    // A queued `finished` and a deferred close can both arrive for one preview. The second stops
    // here, comparing the pointer without following it.
    if (_preview.get() != preview)
        return;
    preview->dismiss();
    // Released before the signal, so preview() already returns null to its listeners.
    _preview.release()->deleteLater();
    emit previewChanged();
    // The member is emptied before the value is set, since the resumed flow may lead to a new
    // preview with its own result.
    if (std::optional<qv::SharedFuture<int>> finished = std::exchange(_previewResult, std::nullopt))
        finished->setValue(result);
}
