#pragma once
// Whether a Shift key is down, for the quick-delete buttons of the message cards. One event filter on the
// application, shared by every enabled card and counted by them: the first enabled card installs it, the
// last one to go removes it. The value is cleared when the application stops being active, so a Shift
// released in another window does not leave the buttons showing. Events pass through untouched.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv::conversations {

class ShiftState;

// One card's use of the shared state (QML: `QuickDeleteShift { active: enabled }`).
class QuickDeleteShift : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool shiftDown READ shiftDown NOTIFY shiftDownChanged)

public:
    explicit QuickDeleteShift(QObject* parent = nullptr);
    ~QuickDeleteShift() override;

    bool active() const { return _active; }
    void setActive(bool active);
    bool shiftDown() const;

    // For tests: the users of the shared state and whether its filter is installed.
    static int users();
    static bool filterInstalled();

signals:
    void activeChanged();
    void shiftDownChanged();

private:
    bool _active = false;
};

} // namespace qv::conversations
