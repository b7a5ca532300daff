/*
 * Keeps the colours of a theme under edit as text by key, and separately the hue, saturation and
 * value of a colour picker. setup, chooseBase and setColor change the editor's map and emit
 * changed(), which the constructor connects to the refresh of the field rows. Text is stored as
 * typed, so the map can hold unfinished colours: each field carries its own validity, and
 * validationError() submits the whole map to the theme class. The channel mode given to setup
 * decides both that check and the keys a base palette fills in.
 */
#include "ui/settings/theme_editor_model.h"

#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "services/preferences/personal_theme_service.h"
#include "ui/foundation/qv_palette.h"

#include <cmath>

namespace qv::settings {

// Each channel is padded to two digits, so the result has the six digits themeFieldValid asks for:
// red 10, green 200, blue 255 gives "#0AC8FF". Alpha is dropped.
QString themeHex(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QvColorMap personalThemeColors(const QvPalette& palette)
{
    return {{QStringLiteral("background"), themeHex(palette.background())},
            {QStringLiteral("rail"), themeHex(palette.rail())},
            {QStringLiteral("sidebar"), themeHex(palette.sidebar())},
            {QStringLiteral("panel"), themeHex(palette.panel())},
            {QStringLiteral("raised"), themeHex(palette.raised())},
            {QStringLiteral("text"), themeHex(palette.text())},
            {QStringLiteral("muted"), themeHex(palette.muted())},
            {QStringLiteral("accent"), themeHex(palette.accent())}};
}

// The keys don't all map to the palette colour of the same name: a channel's "background" comes
// from the sidebar colour and its "surface" from the raised one.
QvColorMap channelThemeColors(const QvPalette& palette)
{
    return {{QStringLiteral("background"), themeHex(palette.sidebar())},
            {QStringLiteral("surface"), themeHex(palette.raised())},
            {QStringLiteral("text"), themeHex(palette.text())},
            {QStringLiteral("muted"), themeHex(palette.muted())},
            {QStringLiteral("accent"), themeHex(palette.accent())}};
}

QString themeColorLabel(const QString& key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("background"), QStringLiteral(QV_TR_KEY("Fond principal"))},
        {QStringLiteral("rail"), QStringLiteral(QV_TR_KEY("Barre de navigation"))},
        {QStringLiteral("sidebar"), QStringLiteral(QV_TR_KEY("Liste des salons"))},
        {QStringLiteral("panel"), QStringLiteral(QV_TR_KEY("Panneaux"))},
        {QStringLiteral("raised"), QStringLiteral(QV_TR_KEY("Surfaces et boutons"))},
        {QStringLiteral("surface"), QStringLiteral(QV_TR_KEY("Surfaces des salons"))},
        {QStringLiteral("text"), QStringLiteral(QV_TR_KEY("Texte principal"))},
        {QStringLiteral("muted"), QStringLiteral(QV_TR_KEY("Texte secondaire"))},
        {QStringLiteral("accent"), QStringLiteral(QV_TR_KEY("Couleur d’accent"))},
    };
    // A key without a label is shown as itself. The labels are French source texts, not yet
    // translated.
    return labels.value(key, key);
}

bool themeFieldValid(const QString& text)
{
    static const QRegularExpression colour = qv::wholeRegex(QStringLiteral("#[0-9a-fA-F]{6}"));
    // Upper and lower case digits both pass, as in "#12ab9F"; the short form "#fff" and names such
    // as "red" are refused.
    return qv::wholeMatch(colour, text);
}

ThemeEditorModel::ThemeEditorModel(QObject* parent) : QObject(parent)
{
    // Every change of the map goes through changed(); the rows follow it by diff.
    connect(this, &ThemeEditorModel::changed, this, &ThemeEditorModel::_refreshFieldRows);
}

void ThemeEditorModel::_refreshFieldRows()
{
    std::vector<qv::KeyedListModel::Row> rows;
    rows.reserve(_colors.size());
    // Rows are keyed by the colour's key, which stays the same while its text is edited, so typing
    // updates the value and validity of an existing row.
    for (const auto& [key, value] : _colors)
        rows.push_back({key, {key, themeColorLabel(key), value, themeFieldValid(value)}});
    _fieldRows.applyRows(std::move(rows));
}

void ThemeEditorModel::setup(const QString& title, const QvColorMap& colors, const QString& base, bool channelMode)
{
    _title = title;
    _colors = colors;
    _base = base;
    _channelMode = channelMode;
    // Emitted once, after all four members are set, so listeners don't see the colours of one mode
    // beside the base of another.
    emit changed();
}

void ThemeEditorModel::setupPersonal(const std::optional<QvCustomTheme>& stored)
{
    const QString midnight = QStringLiteral("midnight");
    // Colours and base both depend on `stored`, so they come from the same source: the stored
    // theme, or the midnight palette when there is none.
    setup(QStringLiteral(QV_TR_KEY("Mon thème personnalisé")),
          stored ? stored->colors() : personalThemeColors(QvPalette::fromName(midnight)), stored ? stored->base() : midnight,
          false);
}

void ThemeEditorModel::setupPersonalFromService()
{
    setupPersonal(PersonalThemeService::instance().theme());
}

QVariantList ThemeEditorModel::baseOptions() const
{
    QVariantList list;
    for (const QvPalette::Option& option : QvPalette::options())
        list.append(QVariantMap{{QStringLiteral("key"), option.key}, {QStringLiteral("label"), option.label}});
    return list;
}

QVariantList ThemeEditorModel::fields() const
{
    QVariantList list;
    for (const auto& [key, value] : _colors)
        list.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("label"), themeColorLabel(key)},
                                {QStringLiteral("value"), value},
                                {QStringLiteral("valid"), themeFieldValid(value)}});
    return list;
}

QVariantMap ThemeEditorModel::colorValues() const
{
    QVariantMap map;
    for (const auto& [key, value] : _colors)
        map.insert(key, value);
    return map;
}

QString ThemeEditorModel::validationError() const
{
    // No refusal becomes an empty string, which is how callers recognise colours that can be
    // accepted.
    const std::optional<QString> refusal =
        _channelMode ? QvChannelTheme::validateColors(_colors) : QvCustomTheme::validateColors(_colors);
    return refusal.value_or(QString());
}

void ThemeEditorModel::chooseBase(const QString& key)
{
    bool known = false;
    for (const QvPalette::Option& option : QvPalette::options())
        known = known || option.key == key;
    // An unknown key leaves the base and the colours untouched and emits nothing.
    if (!known)
        return;
    _base = key;
    const QvPalette palette = QvPalette::fromName(key);
    // The whole map is replaced, so choosing a base discards the colours edited so far, even when
    // it is the base already in use.
    _colors = _channelMode ? channelThemeColors(palette) : personalThemeColors(palette);
    emit changed();
}

void ThemeEditorModel::setColor(const QString& key, const QString& text)
{
    for (auto& [name, value] : _colors) {
        // Unchanged text emits nothing, so a field that writes its own value back causes no
        // further refresh. A key missing from the map is ignored rather than added.
        if (name == key && value != text) {
            value = text;
            emit changed();
            return;
        }
    }
}

ThemeColorPickerModel::ThemeColorPickerModel(QObject* parent) : QObject(parent) {}

void ThemeColorPickerModel::start(const QColor& color)
{
    float h = 0, s = 0, v = 0;
    // The hue comes back as a fraction of a turn: pure green gives 1/3, kept below as 120 degrees.
    color.toHsv().getHsvF(&h, &s, &v);
    // An achromatic colour has no hue: the slider starts at 0.
    _hue = h < 0 ? 0.0 : double(h) * 360.0;
    _saturation = s;
    _value = v;
    emit changed();
}

void ThemeColorPickerModel::setHue(double hue)
{
    // The upper end 360 is kept as given instead of wrapping to 0, so a slider can rest there;
    // color() folds it when converting.
    _hue = std::clamp(hue, 0.0, 360.0);
    emit changed();
}

void ThemeColorPickerModel::setSaturation(double saturation)
{
    _saturation = std::clamp(saturation, 0.0, 1.0);
    emit changed();
}

void ThemeColorPickerModel::setValue(double value)
{
    _value = std::clamp(value, 0.0, 1.0);
    emit changed();
}

// Converts degrees back to the fraction QColor expects: 240 becomes 2/3, which is pure blue at
// full saturation and value. The setters' clamping keeps their values within the range fromHsvF
// accepts.
QColor ThemeColorPickerModel::color() const
{
    // 360° is the same hue as 0°.
    return QColor::fromHsvF(float(std::fmod(_hue, 360.0) / 360.0), float(_saturation), float(_value));
}

} // namespace qv::settings
