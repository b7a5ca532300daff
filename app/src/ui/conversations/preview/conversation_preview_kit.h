#pragma once
// What the conversation screen tools share: a stand-in server with the demo data run in this process, the
// application controller signed in as its first member with one room open, the conversation page drawn in
// a window of its own, and the pictures written one per state. Test infrastructure, not part of the
// application.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QSize>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class AppController;
class QQuickItem;
class QQuickWindow;

namespace qv::standin {
class StandinServer;
struct DemoAccount;
}

namespace qv::conversations::preview {

// Runs the event loop for `ms` milliseconds.
void settle(int ms);

// Runs a step to its end; a failure is printed, not thrown.
template<class T>
void runStep(QCoro::Task<T> task)
{
    auto quietly = [](QCoro::Task<T> inner) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "step failed: %s\n", error.what());
        }
    };
    QCoro::waitFor(quietly(std::move(task)));
}

// The pictures: <out>/<prefix>-<state>.png, each path printed.
struct Shots
{
    QDir out;
    QString prefix;
    int failures = 0;

    void take(QQuickWindow& window, const char* state);
};

// The visible items under `root` whose object name starts with `prefix`, top to bottom (the list's delegates
// are child items, not child objects).
std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& prefix);

// How a session starts: the public room opened after sign-in (none when empty), whether the stand-in offers
// server workspaces, and what the tool changes in the demo data before the member signs in.
struct PreviewSetup
{
    QString roomName;
    bool serverWorkspaces = false;
    std::function<void(qv::standin::StandinServer&)> beforeSignIn;
};

// The stand-in with the demo data on loopback and the controller signed in as its first member with the
// public room `roomName` open; the conversation views and the message media follow this controller, and
// pictures load through the media image provider.
class PreviewSession
{
public:
    explicit PreviewSession(const QString& roomName);
    explicit PreviewSession(const PreviewSetup& setup);
    ~PreviewSession();

    AppController& controller();
    // The stand-in, none once stopped; the demo members (the controller signed in as the first).
    qv::standin::StandinServer* server();
    const std::vector<qv::standin::DemoAccount>& accounts() const;
    // Stops the stand-in: later requests fail as with a server gone.
    void stopServer();
    // Draws the conversation page (or `pageQml`, whose conversation view is named "view") in `palette` at
    // `size` and hands its window and view to `states`; a page that cannot be made counts as a failure of
    // `shots`.
    void draw(Shots& shots, const QString& palette, QSize size,
              const std::function<void(QQuickWindow&, QQuickItem&)>& states, const char* pageQml = nullptr);

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

// A tool's main: the command line (--out-dir DIR, --prefix NAME), a session with `roomName` open, then
// `pictures`; 0 when every picture was written.
int runPreviewTool(int argc, char** argv, const QString& defaultPrefix, const QString& roomName,
                   const std::function<void(PreviewSession&, Shots&)>& pictures);
// The same with the session's whole setup (a server channel is opened with the server workspace on).
int runPreviewTool(int argc, char** argv, const QString& defaultPrefix, const PreviewSetup& setup,
                   const std::function<void(PreviewSession&, Shots&)>& pictures);

} // namespace qv::conversations::preview
