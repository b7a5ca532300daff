#pragma once
// The colour roles every screen is painted with. A palette is a small immutable value: one of the fifteen
// built-in palettes, the member's personal theme, a server's channel-list recolouring, a profile card's
// derived colours, or a blend of two of them while the theme animates.
#include "models/theme_documents.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

class QvPalette {
    Q_GADGET
    QML_VALUE_TYPE(qvPalette)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor rail READ rail CONSTANT)
    Q_PROPERTY(QColor sidebar READ sidebar CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor raised READ raised CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor faint READ faint CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(bool isLight READ isLight CONSTANT)

public:
    // Colour maps as theme documents hold them: keys in document order, values "#rrggbb".
    using ColorMap = QvColorMap;

    // The fallback palette, "midnight".
    QvPalette();
    QvPalette(QString name, QColor background, QColor rail, QColor sidebar, QColor panel, QColor raised,
              QColor line, QColor text, QColor muted, QColor faint, QColor accent, QColor accentSoft,
              bool isLight);

    const QString& name() const { return _name; }
    QColor background() const { return _background; }
    QColor rail() const { return _rail; }
    QColor sidebar() const { return _sidebar; }
    QColor panel() const { return _panel; }
    QColor raised() const { return _raised; }
    QColor line() const { return _line; }
    QColor text() const { return _text; }
    QColor muted() const { return _muted; }
    QColor faint() const { return _faint; }
    QColor accent() const { return _accent; }
    QColor accentSoft() const { return _accentSoft; }
    bool isLight() const { return _isLight; }

    // The palette in force at an item of the interface (its theme's palette; midnight when none).
    static QvPalette of(QObject* context);
    // A built-in palette by its key; the retired "windows-xp", an unknown key or none give "midnight".
    // Keys are case-sensitive.
    static QvPalette fromName(const std::optional<QString>& name);
    Q_INVOKABLE static QvPalette named(const QString& name) { return fromName(name); }

    // The palette of a personal theme from its eight colours (background, rail, sidebar, panel, raised,
    // text, muted, accent); the base palette plays no part. Unknown or missing keys read as black.
    static QvPalette fromCustomColors(const ColorMap& colors);
    static QvPalette fromCustom(const QvCustomTheme& theme) { return fromCustomColors(theme.colors()); }
    // This palette under a server's channel-list theme (background, surface, text, muted, accent): name
    // and rail are kept, every other role is replaced.
    QvPalette withChannelColors(const ColorMap& colors) const;
    QvPalette withChannelTheme(const QvChannelTheme& theme) const { return withChannelColors(theme.colors()); }

    struct Roles {
        QColor accent, accentSoft, background, faint;
        bool isLight = false;
        QColor line, muted, panel, raised, sidebar, text;
        std::optional<QString> name;
        std::optional<QColor> rail;
    };
    QvPalette copyWith(const Roles& roles) const;

    // Blend towards `other`: each colour role component by component (alpha clamped to 0..1); name and
    // the light flag switch to the other's from t = 0.5 on.
    Q_INVOKABLE QvPalette lerp(const QvPalette& other, double t) const;

    bool operator==(const QvPalette& other) const;
    bool operator!=(const QvPalette& other) const { return !(*this == other); }

    // WCAG 2.x relative luminance of an sRGB colour (alpha ignored).
    static double luminance(const QColor& color);
    // WCAG 2.x contrast ratio, 1 to 21.
    static double contrast(const QColor& a, const QColor& b);
    // "#rrggbb" as an opaque colour; anything else is black.
    static QColor readThemeColor(const QString& value);

    struct Option {
        QString key;
        QString label;
    };
    // The fifteen built-in (key, label) pairs in display order.
    static const QVector<Option>& options();

private:
    QString _name;
    QColor _background, _rail, _sidebar, _panel, _raised, _line, _text, _muted, _faint, _accent, _accentSoft;
    bool _isLight = false;
};

Q_DECLARE_METATYPE(QvPalette)
