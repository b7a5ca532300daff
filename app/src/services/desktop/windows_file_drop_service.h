#pragma once
// Files dropped on the program's window: the host sends their paths ("filesDropped" on
// "quorvane/file_drop"); this service keeps the acceptable ones and hands them to its listeners, which add
// them to the message being written. The composition root owns the one instance.
#include "quorvane_engine/binary_messenger.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

class WindowsFileDropService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* channelName = "quorvane/file_drop";
    static constexpr int maxFiles = 4;

    explicit WindowsFileDropService(quorvane::engine::BinaryMessenger* messenger, QObject* parent = nullptr);
    ~WindowsFileDropService() override;

    // The stream of drops: the first call installs the channel's handler; connect to `dropped` after it.
    WindowsFileDropService& drops();

    // A path this platform accepts from a drop: under 32,768 characters, no NUL, and an absolute local
    // path of the platform (a drive letter, ":" and a backslash on Windows; a leading "/" elsewhere).
    static bool isAcceptedPath(const QString& path);
    // The first four accepted paths of the host's list, without repeats; empty when none.
    static QStringList acceptedFiles(const QStringList& paths);

signals:
    void dropped(const QStringList& files);

private:
    quorvane::engine::BinaryMessenger* _messenger;
    bool _handlerInstalled = false;
};

// The start-with-the-system switch, kept by the host ("quorvane/windows_startup").
class WindowsStartupService
{
public:
    static constexpr const char* channelName = "quorvane/windows_startup";

    // A null answer counts as off; channel errors reach the caller (NativeChannelError).
    static QCoro::Task<bool> isEnabled(quorvane::engine::BinaryMessenger* messenger);
    // Completes once the host has changed the setting; its errors ("invalid_argument",
    // "startup_registry_error" with its message) reach the caller.
    static QCoro::Task<void> setEnabled(quorvane::engine::BinaryMessenger* messenger, bool enabled);
};
