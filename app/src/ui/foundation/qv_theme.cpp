/*
 * Turns a palette into the complete set of theme colours and hands it to the interface through
 * attached objects linked like the items themselves. An object with data of its own answers with
 * it; otherwise the question climbs the parents and ends at the midnight theme. Change signals
 * travel the opposite way and stop where an object has its own data. Separately, an animator
 * blends from the palette on show to a new target and rebuilds the theme data at each step.
 */
#include "ui/foundation/qv_theme.h"

#include "core/font_family.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

const QString& qvThemeFontFamily()
{
    // Looked up once and kept, so a font installed later does not change the answer while the
    // program runs.
    static const QString family = qv::installedFontFamily(QStringLiteral("Arial"));
    return family;
}

// setData and attachToParent rely on this to decide whether to signal. A field left out would let
// its changes pass unnoticed.
bool QvThemeData::operator==(const QvThemeData& o) const
{
    return palette == o.palette && fontFamily == o.fontFamily && primary == o.primary && onPrimary == o.onPrimary
           && secondary == o.secondary && onSecondary == o.onSecondary && error == o.error
           && onError == o.onError && surface == o.surface && onSurface == o.onSurface
           && onSurfaceVariant == o.onSurfaceVariant && primaryContainer == o.primaryContainer
           && onPrimaryContainer == o.onPrimaryContainer && windowBackground == o.windowBackground
           && divider == o.divider && highlight == o.highlight && selectedText == o.selectedText
           && filledButtonForeground == o.filledButtonForeground
           && outlinedButtonForeground == o.outlinedButtonForeground
           && textButtonForeground == o.textButtonForeground && iconButtonForeground == o.iconButtonForeground;
}

QColor qvOnAccent(const QvPalette& palette)
{
    // 0.179 is where black and white text contrast equally with the accent: (0.179 + 0.05) / 0.05
    // and 1.05 / (0.179 + 0.05) are both about 4.58. Brighter accents get black, the rest white.
    if (palette.name() == QLatin1String("custom"))
        return QvPalette::luminance(palette.accent()) > 0.179 ? QColor(0xFF000000u) : QColor(0xFFFFFFFFu);
    return palette.isLight() ? QColor(0xFFFFFFFFu) : QColor(0xFF111521u);
}

QColor qvHighlight(const QvPalette& palette)
{
    QColor highlight = palette.accentSoft();
    // A personal or channel theme's accentSoft is one of its opaque surfaces, on which nothing would show.
    if (highlight.alpha() == 255) {
        // Replaced before the light-palette step, because doubling an opaque colour would leave it
        // opaque. 0x24 is 36 of 255, about 14%.
        highlight = palette.accent();
        highlight.setAlpha(0x24);
    }
    // The translucent accent shows far less over a light surface than over a dark one: laid twice, the lit
    // row of a light palette stands out as much as on the dark ones.
    if (palette.isLight()) {
        // Two layers let through the square of what one does. Ivory's alpha of 0x21 is 0.129, so
        // 0.871 squared is 0.758 and the result is about 0.242.
        const float clear = 1.0f - highlight.alphaF();
        highlight.setAlphaF(1.0f - clear * clear);
    }
    return highlight;
}

QvThemeData qvTheme(const QvPalette& p)
{
    QvThemeData t;
    t.palette = p;
    const QColor onAccent = qvOnAccent(p);
    t.primary = p.accent();
    t.secondary = p.accent();
    t.onPrimary = onAccent;
    t.onSecondary = onAccent;
    // The error pair is fixed and does not follow the palette.
    t.error = QColor(0xFFEF7777u);
    t.onError = QColor(Qt::white);
    t.surface = p.panel();
    t.onSurface = p.text();
    t.onSurfaceVariant = p.text();
    t.primaryContainer = p.accentSoft();
    t.onPrimaryContainer = p.text();
    t.windowBackground = p.background();
    t.divider = p.line();
    t.highlight = qvHighlight(p);
    QColor selected = p.accent();
    selected.setAlphaF(0.28f);
    t.selectedText = selected;
    t.filledButtonForeground = onAccent;
    t.outlinedButtonForeground = p.text();
    t.textButtonForeground = p.accent();
    t.iconButtonForeground = p.muted();
    return t;
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// The attached object of an item, made on demand. The function is given directly: looked up through the
// QML type registry from an object outside any engine, Qt caches a different key, and later lookups would
// miss the objects QML attached.
QvThemeAttached* themeOf(QObject* object, bool create = true)
{
    // Creating an object runs its constructor, which asks for the parent's object in turn, so one
    // call can link the whole chain up to the topmost item.
    return qobject_cast<QvThemeAttached*>(qmlAttachedPropertiesObject(
        object, reinterpret_cast<QQmlAttachedPropertiesFunc>(&QvTheme::qmlAttachedProperties), create));
}

} // namespace

QvThemeAttached::QvThemeAttached(QObject* owner) : QObject(owner), _item(qobject_cast<QQuickItem*>(owner))
{
    if (_item)
        connect(_item, &QQuickItem::parentChanged, this, &QvThemeAttached::attachToParent);
    else
        // Not an item (a pointer handler, a popup): the theme of the item it belongs to.
        for (QObject* up = owner ? owner->parent() : nullptr; up && !_holder; up = up->parent())
            _holder = qobject_cast<QQuickItem*>(up);
    // A parent set before this object existed sends no parentChanged, so the first link is made by
    // hand.
    attachToParent();
}

QvThemeAttached* QvThemeAttached::findParent() const
{
    if (!_item)
        return _holder ? themeOf(_holder) : nullptr;
    // The visual parent counts here, not the QObject owner, so a reparented item takes the theme
    // of the place it is drawn in.
    QQuickItem* parent = _item->parentItem();
    if (!parent)
        return nullptr;
    return themeOf(parent);
}

void QvThemeAttached::attachToParent()
{
    QvThemeAttached* parent = findParent();
    // Without a parent, a connection that is still live falls through so that it gets dropped
    // below.
    if (parent == _parent && (parent || !_parentConnection))
        return;
    // Taken before relinking, to be compared afterwards. Moving between parents with equal themes,
    // or moving an item with its own data, therefore stays silent.
    const QvThemeData before = data();
    disconnect(_parentConnection);
    _parent = parent;
    if (_parent)
        _parentConnection = connect(_parent, &QvThemeAttached::changed, this, [this] {
            // Own data hides the parent's, so the signal goes no further down this branch.
            // Otherwise re-emitting it passes the change on to the objects linked below.
            if (!_own)
                emit changed();
        });
    if (data() != before)
        emit changed();
}

QvThemeData QvThemeAttached::data() const
{
    if (_own)
        return *_own;
    if (_parent)
        return _parent->data();
    static const QvThemeData fallback = qvTheme(QvPalette());
    return fallback;
}

void QvThemeAttached::setData(const QvThemeData& value)
{
    if (_own && *_own == value)
        return;
    _own = value;
    emit changed();
}

void QvThemeAttached::resetData()
{
    if (!_own)
        return;
    // The inherited theme applies again from here. The signal is sent even if that theme equals
    // the one just dropped.
    _own.reset();
    emit changed();
}

QvThemeAttached* QvTheme::qmlAttachedProperties(QObject* object)
{
    // The new object is owned by the one it is attached to. Go through attachedTo instead of
    // calling this directly: Qt keeps one object per owner there, whereas each call here makes
    // another.
    return new QvThemeAttached(object);
}

QvThemeAttached* QvTheme::attachedTo(QObject* item)
{
    return item ? themeOf(item) : nullptr;
}

QvThemeData QvTheme::dataOf(QObject* context)
{
    if (!context)
        return qvTheme(QvPalette());
    // Reading a theme creates the attached object if needed. The result is a copy and does not
    // follow later changes.
    QvThemeAttached* attached = themeOf(context);
    return attached ? attached->data() : qvTheme(QvPalette());
}

QvPalette QvPalette::of(QObject* context)
{
    return QvTheme::dataOf(context).palette;
}

QvPalette QvTheme::paletteOf(QObject* context)
{
    return dataOf(context).palette;
}

// ---------------------------------------------------------------------------------------------------------

QvThemeAnimator::QvThemeAnimator(QObject* parent) : QObject(parent), _data(qvTheme(_current))
{
    // The animation only runs a blend factor from 0 to 1; the palettes are mixed in the handler
    // below.
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& t) { show(_from.lerp(_target, t.toDouble())); });
    // Ends on the exact target instead of a blended value. Stopping midway does not emit finished,
    // so the early exits below call show themselves.
    connect(&_animation, &QAbstractAnimation::finished, this, [this] { show(_target); });
}

void QvThemeAnimator::setTarget(const QvPalette& palette)
{
    if (palette == _target)
        return;
    _target = palette;
    emit targetChanged();
    _animation.stop();
    if (_duration <= 0) {
        show(_target);
        return;
    }
    // Starting from what is on show avoids a jump when the target changes in the middle of a
    // blend.
    _from = _current;
    _animation.setDuration(_duration);
    _animation.start();
}

void QvThemeAnimator::setDuration(int ms)
{
    ms = std::max(0, ms);
    if (ms == _duration)
        return;
    // A new non-zero length does not touch a running blend; setTarget applies it to the next one.
    _duration = ms;
    emit durationChanged();
    // Motion switched off while the theme was moving: finish at once.
    if (ms == 0 && _animation.state() == QAbstractAnimation::Running) {
        _animation.stop();
        show(_target);
    }
}

void QvThemeAnimator::show(const QvPalette& palette)
{
    if (palette == _current && _data.palette == palette)
        return;
    // Palette and theme data are both updated before the signal, so listeners read a matching
    // pair.
    _current = palette;
    _data = qvTheme(palette);
    emit paletteChanged();
}

void qvUseThemeFamilyByDefault()
{
    // Only the family is replaced; size and weight stay as they were. Call this once the
    // QGuiApplication exists.
    QFont font = QGuiApplication::font();
    font.setFamily(QvThemeData().fontFamily);
    QGuiApplication::setFont(font);
}
