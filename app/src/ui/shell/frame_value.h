#pragma once
// A value that the view takes up when its next frame is laid out, not when the value changes. A page may be
// given a state and be replaced in the same turn (the start-up page told that the update check is done, then
// replaced by the sign-in page): what only that state shows, read from `shown`, is then never read for
// nothing. Every frame lays itself out after taking up the value, so a frame never shows an older one.
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv::shell {

class FrameValue : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    // `value` as of the last frame laid out; at once while the item is being made or is in no window. An item
    // taken out of its window keeps what it showed: it takes up a value given meanwhile at its next frame.
    Q_PROPERTY(QVariant shown READ shown NOTIFY shownChanged)
public:
    explicit FrameValue(QQuickItem* parent = nullptr);

    QVariant value() const { return _value; }
    void setValue(const QVariant& value);
    QVariant shown() const { return _shown; }

signals:
    void valueChanged();
    void shownChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;

private:
    void takeUp();

    QVariant _value;
    QVariant _shown;
};

} // namespace qv::shell
