#pragma once
// Holds every animation of its content still while `stopped` is true, and lets them go on from where they
// were once it is false again: the home uses it so a hidden window saving resources burns no frames.
// Running animations are paused (a loop or a started entrance included, also one that starts while held),
// playing pictures paused, and behaviours and transitions switched off so a change jumps to its end.
// Animations inside a group, behaviour or transition follow their owner and are not touched one by one.
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QvAnimationSwitch : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool stopped READ stopped WRITE setStopped NOTIFY stoppedChanged)

public:
    explicit QvAnimationSwitch(QQuickItem* parent = nullptr);

    bool stopped() const { return _stopped; }
    void setStopped(bool stopped);
    // Looks again for what the content holds now (content loaded while held).
    Q_INVOKABLE void sweep();

signals:
    void stoppedChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private slots:
    void _onGoingChanged();

private:
    void _visit(QObject* object);
    void _hold(QObject* object);
    void _release();

    bool _stopped = false;
    QList<QPointer<QObject>> _paused;
    QList<QPointer<QObject>> _disabled;
    QList<QPointer<QObject>> _watched;
};
