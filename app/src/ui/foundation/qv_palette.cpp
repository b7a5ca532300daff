/*
 * Stores the built-in colour sets as packed numbers and derives other palettes from them or from
 * theme documents. Named lookups go through a hash built on first use, while the option list walks
 * the same table in its written order. Document colours pass through a key search and then a
 * strict parser, so a missing entry becomes black instead of an error. Blending, copying and
 * recolouring return new values and leave their source as it was. Relative luminance, also
 * computed here, decides whether a palette derived from a document counts as light.
 */
#include "ui/foundation/qv_palette.h"

#include "l10n/translation_key.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// fromRgba keeps the top byte as alpha, which the plain QColor(QRgb) constructor would drop.
// Midnight's line, 0x17E2E8F5, thus has alpha 23 of 255, about 9%, instead of being solid.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// Table rows fill these fields by position. The colours share one type, so a swapped column still
// compiles and paints the wrong role. The first row is also the fallback palette, and row order is
// the order of options().
struct BuiltIn {
    const char* key;
    const char* label;
    quint32 background, rail, sidebar, panel, raised, line, text, muted, faint, accent, accentSoft;
    bool isLight;
};

// clang-format off
constexpr BuiltIn kBuiltIns[] = {
    {"midnight", QV_TR_KEY("Minuit"),   0xFF0B0D12, 0xFF0E1017, 0xFF11141C, 0xFF151923, 0xFF1B202C, 0x17E2E8F5, 0xFFF4F6FB, 0xFF9099AA, 0xFF5D6574, 0xFFAAB7FF, 0x1F9CAAFF, false},
    {"ocean",    QV_TR_KEY("Océan"),    0xFF071218, 0xFF091920, 0xFF0C1D27, 0xFF102530, 0xFF163443, 0x1CC7EFFF, 0xFFECFBFF, 0xFF8EB1C0, 0xFF587885, 0xFF6BD8FF, 0x216BD8FF, false},
    {"forest",   QV_TR_KEY("Forêt"),    0xFF0A120D, 0xFF0D1A11, 0xFF112117, 0xFF152A1D, 0xFF1C3927, 0x1AD6FFE1, 0xFFEFFBF2, 0xFF94B59D, 0xFF5E7A66, 0xFF8CE2A2, 0x218CE2A2, false},
    {"ember",    QV_TR_KEY("Embraise"), 0xFF15100E, 0xFF1D1411, 0xFF261916, 0xFF30201C, 0xFF422A23, 0x1AFFE5D9, 0xFFFFF4EE, 0xFFC6A294, 0xFF896A60, 0xFFFFAE79, 0x24FFAE79, false},
    {"amoled",   QV_TR_KEY("AMOLED"),   0xFF000000, 0xFF000000, 0xFF000000, 0xFF050505, 0xFF0A0A0A, 0x21FFFFFF, 0xFFFAFAFA, 0xFFAAAAAA, 0xFF727272, 0xFFD2D7FF, 0x21D2D7FF, false},
    {"violet",   QV_TR_KEY("Violet"),   0xFF110B1B, 0xFF160D25, 0xFF1A1029, 0xFF241638, 0xFF302048, 0x1CEBDAFF, 0xFFF7EFFF, 0xFFBDA6CE, 0xFF796689, 0xFFC79AFF, 0x24C79AFF, false},
    {"rose",     QV_TR_KEY("Rose"),     0xFF190D15, 0xFF21101B, 0xFF29121F, 0xFF351A2A, 0xFF462239, 0x1AFFDEEE, 0xFFFFF1F7, 0xFFD2A8BA, 0xFF8C6878, 0xFFFF9CC6, 0x24FF9CC6, false},
    {"slate",    QV_TR_KEY("Ardoise"),  0xFF101317, 0xFF14191F, 0xFF192027, 0xFF202832, 0xFF29333F, 0x1ADDE9F2, 0xFFF0F5F8, 0xFFAAB9C4, 0xFF6F818E, 0xFF9DC6DD, 0x249DC6DD, false},
    {"jade",     QV_TR_KEY("Jade"),     0xFF071614, 0xFF091E1A, 0xFF0D2822, 0xFF10352D, 0xFF17463B, 0x1ACBFFEA, 0xFFEAFFF5, 0xFF96C7B4, 0xFF5F8878, 0xFF65E2B0, 0x2465E2B0, false},
    {"aurora",   QV_TR_KEY("Aurore"),   0xFF0C1120, 0xFF10162A, 0xFF151D35, 0xFF1D2946, 0xFF273557, 0x1ADCEBFF, 0xFFEEF5FF, 0xFFA9BBDC, 0xFF697DA2, 0xFF8DB5FF, 0x248DB5FF, false},
    {"crimson",  QV_TR_KEY("Rouge"),    0xFF16090C, 0xFF1D0D11, 0xFF281116, 0xFF36171D, 0xFF492029, 0x1CFFDEE2, 0xFFFFF3F4, 0xFFD7A8AE, 0xFF93676E, 0xFFFF697B, 0x26FF697B, false},
    {"ivory",    QV_TR_KEY("Clair"),    0xFFF4F6FA, 0xFFE4E8F0, 0xFFECF0F5, 0xFFFFFFFF, 0xFFF7F9FC, 0x21202F46, 0xFF202B3A, 0xFF5F6D7D, 0xFF7B8796, 0xFF466EE8, 0x21466EE8, true},
    {"cobalt",   QV_TR_KEY("Cobalt"),   0xFF091126, 0xFF0C1834, 0xFF102040, 0xFF142B52, 0xFF1C3B6C, 0x1BD3E5FF, 0xFFEFF6FF, 0xFF9CB9DE, 0xFF617DA5, 0xFF62A0FF, 0x2462A0FF, false},
    {"grape",    QV_TR_KEY("Raisin"),   0xFF180A20, 0xFF210D2C, 0xFF2C113A, 0xFF3A194B, 0xFF4E2364, 0x1AFFDCFF, 0xFFFFF1FF, 0xFFD2A6D8, 0xFF8D668F, 0xFFEE89F7, 0x24EE89F7, false},
    {"steam",    QV_TR_KEY("Steam"),    0xFF101B27, 0xFF16263A, 0xFF1B2D42, 0xFF20364C, 0xFF29455F, 0x299AD0F2, 0xFFEAF6FF, 0xFFA7C3D6, 0xFF6F91AA, 0xFF66C0F4, 0x2E66C0F4, false},
};
// clang-format on

QvPalette makeBuiltIn(const BuiltIn& b)
{
    return QvPalette(QString::fromUtf8(b.key), argb(b.background), argb(b.rail), argb(b.sidebar), argb(b.panel),
                     argb(b.raised), argb(b.line), argb(b.text), argb(b.muted), argb(b.faint), argb(b.accent),
                     argb(b.accentSoft), b.isLight);
}

const QHash<QString, QvPalette>& builtIns()
{
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls. A repeated key would keep only its later row here, yet appear twice in options().
    static const QHash<QString, QvPalette> map = [] {
        QHash<QString, QvPalette> m;
        for (const auto& b : kBuiltIns)
            m.insert(QString::fromUtf8(b.key), makeBuiltIn(b));
        return m;
    }();
    return map;
}

// Linear scan in which the first matching key wins. A missing key gives a null string, which
// readThemeColor turns into black.
QString colorOf(const QvPalette::ColorMap& colors, QLatin1String key)
{
    for (const auto& [k, v] : colors)
        if (k == key)
            return v;
    return {};
}

// Works on its own copy, so the caller's colour keeps its alpha. An alpha of 0.14 comes to about
// 36 of 255.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Mixes straight, not premultiplied, components: 0.2 towards 0.6 at t = 0.25 gives 0.3. The clamps
// matter when t leaves 0..1, as 0.2 towards 0.8 at t = 1.5 would reach 1.1.
QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](float x, float y) { return double(x) + (double(y) - double(x)) * t; };
    const double alpha = std::clamp(mix(a.alphaF(), b.alphaF()), 0.0, 1.0);
    return QColor::fromRgbF(float(std::clamp(mix(a.redF(), b.redF()), 0.0, 1.0)),
                            float(std::clamp(mix(a.greenF(), b.greenF()), 0.0, 1.0)),
                            float(std::clamp(mix(a.blueF(), b.blueF()), 0.0, 1.0)), float(alpha));
}

// Undoes the sRGB transfer curve for a channel in 0..1, with a straight segment near black. A
// stored 0.5 is only about 0.214 in linear light, so channels must pass through here before being
// weighted.
double linearChannel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

// Takes the first table row directly, without the hash. Putting another row on top would change
// what unknown names fall back to.
QvPalette::QvPalette() : QvPalette(makeBuiltIn(kBuiltIns[0])) {}

QvPalette::QvPalette(QString name, QColor background, QColor rail, QColor sidebar, QColor panel, QColor raised,
                     QColor line, QColor text, QColor muted, QColor faint, QColor accent, QColor accentSoft,
                     bool isLight)
    : _name(std::move(name)), _background(background), _rail(rail), _sidebar(sidebar), _panel(panel),
      _raised(raised), _line(line), _text(text), _muted(muted), _faint(faint), _accent(accent),
      _accentSoft(accentSoft), _isLight(isLight)
{
}

QvPalette QvPalette::fromName(const std::optional<QString>& name)
{
    if (!name)
        return QvPalette();
    const auto& map = builtIns();
    const auto it = map.constFind(*name);
    return it == map.constEnd() ? QvPalette() : *it;
}

QColor QvPalette::readThemeColor(const QString& value)
{
    // Checking the length first leaves at most six digits, so the conversion cannot overflow 32
    // bits. The short form "#abc" is rejected here and reads as black.
    if (value.size() != 7 || !value.startsWith(QLatin1Char('#')))
        return QColor(Qt::black);
    bool ok = false;
    const uint rgb = value.mid(1).toUInt(&ok, 16);
    // A non-hex digit, as in "#12g456", clears ok and gives black. Otherwise "#ff8000" parses to
    // 0xFF8000 and becomes 0xFFFF8000.
    return ok ? QColor::fromRgb(0xFF000000u | rgb) : QColor(Qt::black);
}

QvPalette QvPalette::fromCustomColors(const ColorMap& colors)
{
    auto c = [&colors](const char* key) { return readThemeColor(colorOf(colors, QLatin1String(key))); };
    const QColor background = c("background");
    const QColor raised = c("raised");
    const QColor text = c("text");
    const QColor muted = c("muted");
    // The roles a personal theme lacks are derived: line is text at 14%, faint repeats muted and
    // accentSoft repeats raised. The name "custom" is what qvOnAccent tests for. The light flag
    // needs luminance above 0.5, so grey #bcbcbc is just light and #bbbbbb is dark.
    return QvPalette(QStringLiteral("custom"), background, c("rail"), c("sidebar"), c("panel"), raised,
                     withAlpha(text, 0.14), text, muted, muted, c("accent"), raised, luminance(background) > 0.5);
}

QvPalette QvPalette::withChannelColors(const ColorMap& colors) const
{
    auto c = [&colors](const char* key) { return readThemeColor(colorOf(colors, QLatin1String(key))); };
    const QColor background = c("background");
    const QColor surface = c("surface");
    const QColor text = c("text");
    const QColor muted = c("muted");
    // Background also serves as sidebar, and surface fills panel, raised and accentSoft. As the
    // name is kept, qvOnAccent still judges a recoloured "custom" palette by its accent, and
    // others by the light flag computed here.
    return QvPalette(_name, background, _rail, background, surface, surface, withAlpha(text, 0.14), text, muted,
                     muted, c("accent"), surface, luminance(background) > 0.5);
}

// Only name and rail fall back to this palette. The other roles are taken as given, so a colour
// left unset in Roles arrives as an invalid QColor, and isLight as false.
QvPalette QvPalette::copyWith(const Roles& r) const
{
    return QvPalette(r.name.value_or(_name), r.background, r.rail.value_or(_rail), r.sidebar, r.panel, r.raised,
                     r.line, r.text, r.muted, r.faint, r.accent, r.accentSoft, r.isLight);
}

QvPalette QvPalette::lerp(const QvPalette& other, double t) const
{
    // A name and a flag cannot be blended, so the button text colour that qvOnAccent picks from
    // them flips once at the midpoint while the roles glide.
    const bool late = t >= 0.5;
    return QvPalette(late ? other._name : _name, lerpColor(_background, other._background, t),
                     lerpColor(_rail, other._rail, t), lerpColor(_sidebar, other._sidebar, t),
                     lerpColor(_panel, other._panel, t), lerpColor(_raised, other._raised, t),
                     lerpColor(_line, other._line, t), lerpColor(_text, other._text, t),
                     lerpColor(_muted, other._muted, t), lerpColor(_faint, other._faint, t),
                     lerpColor(_accent, other._accent, t), lerpColor(_accentSoft, other._accentSoft, t),
                     late ? other._isLight : _isLight);
}

// QvThemeAnimator uses this to skip work, so a role left out here could change without being
// shown. The name counts too: equal colours under another name are still a new target.
bool QvPalette::operator==(const QvPalette& o) const
{
    return _name == o._name && _background == o._background && _rail == o._rail && _sidebar == o._sidebar
           && _panel == o._panel && _raised == o._raised && _line == o._line && _text == o._text
           && _muted == o._muted && _faint == o._faint && _accent == o._accent && _accentSoft == o._accentSoft
           && _isLight == o._isLight;
}

double QvPalette::luminance(const QColor& color)
{
    // Converting first lets colours held in another model, such as HSV, be read by channel. The
    // weights add up to 1, so black gives 0, white 1 and pure green 0.7152.
    const QColor c = color.toRgb();
    return 0.2126 * linearChannel(c.red() / 255.0) + 0.7152 * linearChannel(c.green() / 255.0)
           + 0.0722 * linearChannel(c.blue() / 255.0);
}

double QvPalette::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Sorting by max and min makes the argument order irrelevant, and the 0.05 keeps the divisor
    // above zero. White against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const QVector<QvPalette::Option>& QvPalette::options()
{
    static const QVector<Option> list = [] {
        QVector<Option> l;
        // Labels are copied as the table holds them, with no translation looked up here. fromUtf8
        // is needed for accented ones such as "Océan".
        for (const auto& b : kBuiltIns)
            l.push_back({QString::fromUtf8(b.key), QString::fromUtf8(b.label)});
        return l;
    }();
    return list;
}
