#pragma once
// Colours for a profile card themed with three free colours (gradient start, gradient end, accent). The
// gradient is pushed towards black or white just far enough for the card's text to read on it, the accent
// is used for text only where it stays readable, and the result is offered as a palette named "profile"
// and a complete theme for the card's subtree.
#include "ui/foundation/qv_palette.h"
#include "ui/foundation/qv_theme.h"

#include <QColor>
#include <QLinearGradient>
#include <QString>

class QvProfileThemePalette {
    Q_GADGET
    Q_PROPERTY(QColor gradientPrimary READ gradientPrimary CONSTANT)
    Q_PROPERTY(QColor gradientSecondary READ gradientSecondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT)
    Q_PROPERTY(QvPalette colors READ colors CONSTANT)
    Q_PROPERTY(QvThemeData theme READ theme CONSTANT)

public:
    QvProfileThemePalette() = default;
    // The three colours as "#rrggbb" (validated by the theme document).
    QvProfileThemePalette(const QString& primary, const QString& secondary, const QString& accent);
    explicit QvProfileThemePalette(const QvProfileTheme& theme)
        : QvProfileThemePalette(theme.primary(), theme.secondary(), theme.accent())
    {
    }

    const QString& primaryValue() const { return _primary; }
    const QString& secondaryValue() const { return _secondary; }
    const QString& accentValue() const { return _accentValue; }

    QColor gradientPrimary() const { return _gradientPrimary; }
    QColor gradientSecondary() const { return _gradientSecondary; }
    QColor gradientBound() const { return _gradientBound; }

    QColor foregroundColor() const;
    QColor accent() const;
    QColor onAccent() const;
    QColor surface() const;
    QColor line() const;
    QColor accentText() const;
    QvPalette colors() const;
    QvThemeData theme() const;
    // Top centre to bottom centre of a card `height` pixels tall.
    QLinearGradient decoration(double width, double height) const;

    static QColor read(const QString& value) { return QvPalette::readThemeColor(value); }
    static double contrast(const QColor& a, const QColor& b) { return QvPalette::contrast(a, b); }
    // Black unless white contrasts better (a tie gives black).
    static QColor foreground(const QColor& color);
    // Channel-wise a + (b − a) × x on 8-bit values, rounded half away from zero; opaque.
    static QColor mix(const QColor& a, const QColor& b, double x);
    // Per channel the maximum of a and b when the text is white, else the minimum.
    static QColor componentBound(const QColor& a, const QColor& b, bool whiteText);

private:
    QString _primary, _secondary, _accentValue;
    QColor _gradientPrimary, _gradientSecondary, _gradientBound;
};
