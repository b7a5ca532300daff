/*
 * Tells each active QuickDeleteShift whether Shift is held, through one event filter on the
 * application that they share. The first to become active creates the filter object, and the last
 * to become inactive deletes it, so no key events are filtered while nobody needs them. The shared
 * pointer and its count have no lock, so all of this belongs on the GUI thread.
 */
#include "ui/conversations/quick_delete_shift.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace qv::conversations {

class ShiftState : public QObject
{
    Q_OBJECT
public:
    ShiftState()
    {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            app->installEventFilter(this);
            // A Shift released while another application has the focus sends no event here, so
            // leaving the active state counts as a release.
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    setDown(false);
            });
            installed = true;
        }
    }
    ~ShiftState() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool down = false;
    bool installed = false;
    int users = 0;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Any key event corrects the state through its modifiers, even if the Shift event
            // itself was missed.
            bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
            // The modifiers of a Shift event itself still describe the moment before it.
            if (key->key() == Qt::Key_Shift)
                shift = event->type() == QEvent::KeyPress;
            setDown(shift);
        }
        // The base returns false, so the key still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    void setDown(bool value)
    {
        if (value == down)
            return;
        down = value;
        emit changed();
    }
};

namespace {
ShiftState* shared = nullptr;
}

QuickDeleteShift::QuickDeleteShift(QObject* parent) : QObject(parent) {}

QuickDeleteShift::~QuickDeleteShift()
{
    // Gives back this object's share of the count if it is destroyed while active.
    setActive(false);
}

void QuickDeleteShift::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    if (active) {
        if (!shared)
            shared = new ShiftState;
        ++shared->users;
        connect(shared, &ShiftState::changed, this, &QuickDeleteShift::shiftDownChanged);
    } else if (shared) {
        disconnect(shared, nullptr, this, nullptr);
        // With two active users, the first to leave brings the count to 1 and the filter stays;
        // the second brings it to 0.
        if (--shared->users == 0) {
            delete shared;
            shared = nullptr;
        }
    }
    emit activeChanged();
    // shiftDown() depends on _active too: switching off with Shift held turns it from true to
    // false without a key event.
    emit shiftDownChanged();
}

bool QuickDeleteShift::shiftDown() const
{
    return _active && shared && shared->down;
}

int QuickDeleteShift::users()
{
    return shared ? shared->users : 0;
}

bool QuickDeleteShift::filterInstalled()
{
    return shared && shared->installed;
}

} // namespace qv::conversations

#include "quick_delete_shift.moc"
