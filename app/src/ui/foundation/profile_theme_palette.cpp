/*
 * Derives a card's colours from three theme strings. The constructor picks black or white text
 * from the first colour, then shifts both gradient ends away from that text until it reads on
 * them. The remaining colours are computed on demand from the stored strings and the shifted
 * gradient, and feed the palette, which in turn feeds the theme.
 */
#include "ui/foundation/profile_theme_palette.h"

#include <algorithm>
#include <cmath>

namespace {

// The text colour is one of these two constants, which is why the code can test it with ==.
const QColor kBlack(0xFF000000u);
const QColor kWhite(0xFFFFFFFFu);

} // namespace

QColor QvProfileThemePalette::foreground(const QColor& color)
{
    return contrast(kBlack, color) >= contrast(kWhite, color) ? kBlack : kWhite;
}

QColor QvProfileThemePalette::mix(const QColor& a, const QColor& b, double x)
{
    // From 200 to 0 at 0.08 gives 200 - 16 = 184.
    auto channel = [x](int from, int to) { return int(std::round(from + (to - from) * x)); };
    const QColor ca = a.toRgb();
    const QColor cb = b.toRgb();
    return QColor(channel(ca.red(), cb.red()), channel(ca.green(), cb.green()), channel(ca.blue(), cb.blue()));
}

QColor QvProfileThemePalette::componentBound(const QColor& a, const QColor& b, bool whiteText)
{
    // With white text, (200, 40, 40) and (40, 40, 160) give (200, 40, 160): at least as light as
    // either end in each channel, so one contrast check covers both.
    auto pick = [whiteText](int x, int y) { return whiteText ? std::max(x, y) : std::min(x, y); };
    return QColor(pick(a.red(), b.red()), pick(a.green(), b.green()), pick(a.blue(), b.blue()));
}

QvProfileThemePalette::QvProfileThemePalette(const QString& primary, const QString& secondary,
                                             const QString& accent)
    : _primary(primary), _secondary(secondary), _accentValue(accent)
{
    const QColor p = read(primary);
    const QColor s = read(secondary);
    const QColor fg = foreground(p);
    const bool whiteText = fg == kWhite;
    const QColor target = whiteText ? kBlack : kWhite;
    // Moves in steps of one percent and keeps the first that passes, so colours that already read
    // well stay as given at step 0. The last step is taken whatever its contrast, so the gradient
    // is always set.
    for (int i = 0; i <= 100; ++i) {
        const QColor gp = mix(p, target, i / 100.0);
        const QColor gs = mix(s, target, i / 100.0);
        const QColor bound = componentBound(gp, gs, whiteText);
        if (contrast(fg, bound) >= 4.5 || i == 100) {
            _gradientPrimary = gp;
            _gradientSecondary = gs;
            _gradientBound = bound;
            break;
        }
    }
}

QColor QvProfileThemePalette::foregroundColor() const
{
    // Reads the original colour, not the shifted one, and so agrees with the choice made in the
    // constructor.
    return foreground(read(_primary));
}

QColor QvProfileThemePalette::accent() const
{
    return read(_accentValue);
}

QColor QvProfileThemePalette::onAccent() const
{
    return foreground(accent());
}

QColor QvProfileThemePalette::surface() const
{
    // Goes 8% further away from the text colour, whereas line() goes 25% towards it.
    return mix(_gradientPrimary, foregroundColor() == kWhite ? kBlack : kWhite, 0.08);
}

QColor QvProfileThemePalette::line() const
{
    return mix(_gradientPrimary, foregroundColor(), 0.25);
}

QColor QvProfileThemePalette::accentText() const
{
    const QColor a = accent();
    const QColor fg = foregroundColor();
    const double la = QvPalette::luminance(a);
    const double lb = QvPalette::luminance(_gradientBound);
    // Contrast alone does not tell lighter from darker: under white text, an accent darker than
    // the bound could pass against it and still vanish in a darker part of the gradient. The
    // accent must therefore lie on the text's side of the bound.
    const bool readableSide = (fg == kWhite && lb <= la) || (fg == kBlack && lb >= la);
    if (readableSide && contrast(a, _gradientBound) >= 4.5 && contrast(a, surface()) >= 4.5)
        return a;
    return fg;
}

QvPalette QvProfileThemePalette::colors() const
{
    const QColor fg = foregroundColor();
    const QColor s = surface();
    return QvPalette(QStringLiteral("profile"), s, _gradientPrimary, _gradientPrimary, s, _gradientPrimary, line(),
                     fg, fg, fg, accentText(), s, fg == kBlack);
}

QvThemeData QvProfileThemePalette::theme() const
{
    QvThemeData t = qvTheme(colors());
    const QColor a = accent();
    // Starts from the theme of colors() and replaces the accent roles. Text buttons take
    // accentText(), which falls back to the text colour where the accent would not read.
    t.primary = a;
    t.onPrimary = onAccent();
    t.secondary = a;
    t.onSecondary = foreground(a);
    t.filledButtonForeground = foreground(a);
    t.textButtonForeground = accentText();
    return t;
}

QLinearGradient QvProfileThemePalette::decoration(double width, double height) const
{
    QLinearGradient g(QPointF(width / 2, 0), QPointF(width / 2, height));
    g.setColorAt(0, _gradientPrimary);
    g.setColorAt(1, _gradientSecondary);
    return g;
}
