// One home rebuild: how long the home window takes to follow one change of the application state, with 200
// rooms selected in turn (each change is a new room selection, the heaviest kind: section, pane and room
// area all move). Run by hand: QT_QPA_PLATFORM=offscreen quorvane_home_bench [changes]. Not a test.
#include "core/clock.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/shell_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ShellPlugin)

namespace {

using qv::shell::ShellPhase;

class BenchSession final : public qv::shell::ShellSession {
public:
    std::optional<OpenRoom> room;
    qint64 revision = 0;

    ShellPhase phase() const override { return ShellPhase::signedIn; }
    std::optional<qint64> userId() const override { return 4; }
    std::optional<QString> userTheme() const override { return std::nullopt; }
    QString userDisplayName() const override { return QStringLiteral("camille"); }
    bool sessionRestoring() const override { return false; }
    QString startupError() const override { return {}; }
    bool accountDeletionPending() const override { return false; }
    ServerClient* api() const override { return nullptr; }
    qint64 sessionGeneration() const override { return 1; }
    void setForeground(bool) override {}
    bool inCallOrVoiceChannel() const override { return false; }
    bool incomingCallRinging() const override { return false; }
    bool sending() const override { return false; }
    void refreshGameActivity() override {}
    void loadResourceSaving() override {}
    QString visibleError() const override { return {}; }
    bool refreshing() const override { return false; }
    void refreshAll() override {}
    void setMessageViewVisible(bool) override {}
    std::optional<OpenRoom> openRoom() const override { return room; }
    qint64 roomSelectionRevision() const override { return revision; }
    QCoro::Task<void> bootstrap() override { co_return; }
    QCoro::Task<void> login(QString, QString, bool) override { co_return; }
    QCoro::Task<void> registerAccount(QString, QString, QString, QString) override { co_return; }
    QCoro::Task<void> loginWithDiscord(QString, QString, bool) override { co_return; }
    QCoro::Task<void> loginWithPasskey(qv::Json) override { co_return; }
};

// What the home view reads of the root view.
class BenchRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* home READ home CONSTANT)
    Q_PROPERTY(QString homeError READ homeError CONSTANT)
    Q_PROPERTY(bool homeRefreshing READ homeRefreshing CONSTANT)
    Q_PROPERTY(QObject* composer READ composer CONSTANT)
public:
    explicit BenchRoot(QObject* home) : _home(home) {}
    QObject* home() const { return _home; }
    QString homeError() const { return {}; }
    bool homeRefreshing() const { return false; }
    QObject* composer() const { return nullptr; }
signals:
    void globalSearchRequested();

private:
    QObject* _home;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int changes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    constexpr int rooms = 200;
    BenchSession session;
    qv::shell::HomePageModel home(&session, nullptr, [](std::function<void()> callback) { callback(); },
                                  qv::Clock::system());
    BenchRoot root(&home);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/HomeShell.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&root)}}));
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1200, 800);
    auto* item = qobject_cast<QQuickItem*>(made.get());
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1200, 800));
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < changes; ++i) {
        const int n = i % rooms;
        session.room = qv::shell::ShellSession::OpenRoom{n + 1, n % 3 == 0 ? QStringLiteral("private") : QStringLiteral("public"), n % 7 == 0};
        ++session.revision;
        emit session.changed();
        QCoreApplication::processEvents();
    }
    const double perChange = double(timer.nsecsElapsed()) / 1e6 / changes;
    std::printf("home rebuilds: %d changes over %d rooms, %.3f ms per change\n", changes, rooms, perChange);
    return 0;
}

#include "home_bench.moc"
