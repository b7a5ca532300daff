#pragma once
// The signed-in home window's invitations. They arrive in two ways: the tokens the host program keeps
// pending (links the system or a second start of the program handed to it), and invitation links clicked
// inside the application. Both open the same invitation preview, one at a time. A host token leaves the
// host's queue only once it ended for good (joined, opened or "Ignorer", or a token already ended during
// this home); "Plus tard" puts it off until the next trigger (a new token, an account change, a resume).
// Study tokens go to the home's study flow. Links clicked inside the application never touch the host.
#include "ui/servers/server_invitation_dialogs.h"
#include "ui/servers/server_workspace_access.h"

#include "core/shared_future.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class NativeServerInvites;

class ServerInviteHandling : public QObject
{
    Q_OBJECT
    // The open invitation preview (a ServerInvitationPreviewModel), null when none.
    Q_PROPERTY(QObject* preview READ preview NOTIFY previewChanged)

public:
    // Host tokens remembered as ended, and as put off: the oldest goes beyond this many.
    static constexpr int rememberedTokens = 32;

    // What the handling needs of the home window and the signed-in application.
    struct Hooks
    {
        // The signed-in member (none without one), its session generation, and whether the phase is signed in.
        std::function<std::optional<qint64>()> userId;
        std::function<qint64()> sessionGeneration;
        std::function<bool()> signedIn;
        // The home's incoming-share handling is busy (never on this platform): nothing starts meanwhile.
        std::function<bool()> shareBusy;
        // The home's study-invitation flow, with the invitation text (a study token's 64 digits or a link).
        std::function<QCoro::Task<void>(QString)> openStudyInvite;
        // An invitation was accepted (the home shows its first section); every invitation flow ended.
        std::function<void()> inviteOpened;
        std::function<void()> inviteFinished;
        // The server screens' access, for the preview.
        std::function<std::shared_ptr<const ServerWorkspaceAccess>()> access;
        // Runs a step after the current frame.
        std::function<void(std::function<void()>)> afterFrame;
    };

    explicit ServerInviteHandling(Hooks hooks, QObject* parent = nullptr);
    ~ServerInviteHandling() override;

    // Listens to the host's new tokens and, after the first frame, compares the account key once (which
    // always consumes). Null `invites`: only links inside the application are handled.
    void start(std::unique_ptr<NativeServerInvites> invites);
    // Final: closes the preview and stops listening; nothing starts afterwards.
    void stop();

    // Every change of the signed-in application: a new member or session puts off nothing more, closes the
    // preview after the frame and consumes.
    void accountChanged();
    // The application came back to the foreground: the put-off tokens are offered again.
    void resumed();

    // Takes the host's first pending token and handles it (see the file's comment).
    QCoro::Task<void> consume();
    // Shows the preview of one server code; `fromOperatingSystem` only for a host token.
    QCoro::Task<void> openServerInvite(QString code, bool fromOperatingSystem = false);
    // An invitation link clicked inside the application (a study or a server invitation): the same
    // preview as a host token, or the study flow; its outcome never reaches the host.
    Q_INVOKABLE void openLink(const QString& address);

    QObject* preview() const;
    bool busy() const { return _busy; }

signals:
    void previewChanged();

private:
    QString accountKey() const;
    bool mayStart() const;
    // Removes the open preview after the current frame (its flow then ends with no result).
    void closePreview();
    void finishPreview(ServerInvitationPreviewModel* preview, int result);
    void ended();
    static void remember(QStringList& set, const QString& token);

    Hooks _hooks;
    std::unique_ptr<NativeServerInvites> _invites;
    // False once this object is being destroyed: a flow that resumes then touches nothing of it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _busy = false;
    bool _started = false;
    bool _stopped = false;
    QStringList _handled;
    QStringList _declined;
    std::optional<QString> _accountKey;
    std::unique_ptr<ServerInvitationPreviewModel> _preview;
    // The preview's result (see ServerInvitationPreviewModel::finished), awaited by the flow that opened it.
    std::optional<qv::SharedFuture<int>> _previewResult;
};
