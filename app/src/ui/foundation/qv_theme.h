#pragma once
// The theme every view reads: the palette plus the colour scheme derived from it. A theme is attached to
// an item and inherited by everything below it (`QvTheme.palette` in QML, `QvTheme::paletteOf` in C++);
// the root sets the window's theme, a profile card or a channel panel set their own for their subtree. An object
// that is not an item (a pointer handler, a popup) reads the theme of the item that holds it.
#include "ui/foundation/qv_palette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// The theme's family, Arial, as this system has it: Arial where it is installed, else the installed family the
// system's font configuration puts in its place (qv::installedFontFamily). The texts that name the theme's family
// and the application's default font then find their faces at once. Resolved once, by the first theme made.
const QString& qvThemeFontFamily();

// The toolkit-side theme of one palette: the colour scheme and the few colours controls need beyond the
// palette's roles. Sizes and radii are constants of the control kit.
class QvThemeData {
    Q_GADGET
    QML_VALUE_TYPE(qvThemeData)
    Q_PROPERTY(QvPalette palette MEMBER palette CONSTANT)
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily CONSTANT)
    // The font emoji are drawn in where they are content (reactions, the emoji library): the text font has
    // outline glyphs for some of them. The same in every palette.
    Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor highlight MEMBER highlight CONSTANT)
    Q_PROPERTY(QColor selectedText MEMBER selectedText CONSTANT)
    Q_PROPERTY(QColor filledButtonForeground MEMBER filledButtonForeground CONSTANT)
    Q_PROPERTY(QColor outlinedButtonForeground MEMBER outlinedButtonForeground CONSTANT)
    Q_PROPERTY(QColor textButtonForeground MEMBER textButtonForeground CONSTANT)
    Q_PROPERTY(QColor iconButtonForeground MEMBER iconButtonForeground CONSTANT)

public:
    QvPalette palette;
    QString fontFamily = qvThemeFontFamily();
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, onSurfaceVariant,
        primaryContainer, onPrimaryContainer, windowBackground, divider, highlight, selectedText,
        filledButtonForeground, outlinedButtonForeground, textButtonForeground, iconButtonForeground;

    bool dark() const { return !palette.isLight(); }
    static QString emojiFontFamily() { return QStringLiteral("Noto Color Emoji"); }
    bool operator==(const QvThemeData& o) const;
    bool operator!=(const QvThemeData& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(QvThemeData)

// Text colour on accent-coloured buttons: for a personal theme black or white by the accent's luminance
// (threshold 0.179); for every other palette white on light palettes and 0xFF111521 on dark ones.
QColor qvOnAccent(const QvPalette& palette);
// Hover, focus and the lit row of menus and lists: the palette's translucent accent (the accent at a low
// alpha when the palette's accentSoft is opaque), laid twice on light palettes so that it shows as clearly
// over their surfaces as over dark ones.
QColor qvHighlight(const QvPalette& palette);
// The theme of a palette.
QvThemeData qvTheme(const QvPalette& palette);
// Texts that name no family (plain texts, Qt's own controls) take the theme's: the application's default font
// gets that family and keeps its size. Called once, before the first view is made.
void qvUseThemeFamilyByDefault();

class QvThemeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QvThemeData data READ data WRITE setData RESET resetData NOTIFY changed)
    Q_PROPERTY(QvPalette palette READ palette WRITE setPalette RESET resetData NOTIFY changed)

public:
    explicit QvThemeAttached(QObject* owner);

    QvThemeData data() const;
    void setData(const QvThemeData& data);
    QvPalette palette() const { return data().palette; }
    // Sets the subtree's theme to qvTheme(palette).
    void setPalette(const QvPalette& palette) { setData(qvTheme(palette)); }
    void resetData();

signals:
    void changed();

private:
    void attachToParent();
    QvThemeAttached* findParent() const;

    QPointer<QQuickItem> _item;
    // For an object that is not an item: the nearest item among its owners.
    QPointer<QQuickItem> _holder;
    QPointer<QvThemeAttached> _parent;
    QMetaObject::Connection _parentConnection;
    std::optional<QvThemeData> _own;
};

class QvTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("QvTheme is an attached type.")
    QML_ATTACHED(QvThemeAttached)

public:
    static QvThemeAttached* qmlAttachedProperties(QObject* object);

    // The theme scope of an item (made on demand): set its palette or data to theme a subtree.
    static QvThemeAttached* attachedTo(QObject* item);
    // The theme and palette in force at an item (midnight when nothing above it set one).
    static QvThemeData dataOf(QObject* context);
    static QvPalette paletteOf(QObject* context);
};

// Moves from the palette on screen to a new target over a duration, blending with QvPalette::lerp on each
// animation frame. A zero duration switches at once.
class QvThemeAnimator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QvPalette target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(QvPalette palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(QvThemeData data READ data NOTIFY paletteChanged)
    Q_PROPERTY(bool running READ running NOTIFY paletteChanged)

public:
    explicit QvThemeAnimator(QObject* parent = nullptr);

    QvPalette target() const { return _target; }
    void setTarget(const QvPalette& palette);
    int duration() const { return _duration; }
    void setDuration(int ms);
    QvPalette palette() const { return _current; }
    QvThemeData data() const { return _data; }
    bool running() const { return _animation.state() == QAbstractAnimation::Running; }

signals:
    void targetChanged();
    void durationChanged();
    void paletteChanged();

private:
    void show(const QvPalette& palette);

    QvPalette _target;
    QvPalette _from;
    QvPalette _current;
    QvThemeData _data;
    int _duration = 220;
    QVariantAnimation _animation;
};
