#pragma once
// The colour-map editor of the personal theme and of a server's channel-list theme (QML `ThemeEditorState`),
// its colour picker (`ThemeColorPickerState`, shared with the profile theme editor) and the conversions
// between palettes and colour maps. The editor holds a base and a copy of the map; nothing leaves it until
// the caller takes the result, and only while the map passes the theme document's checks.
#include "models/theme_documents.h"

#include <QColor>
#include "state/list_models/theme_field_rows_model.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QvPalette;

namespace qv::settings {

// "#" and the red, green and blue of an opaque colour as six upper-case hexadecimal digits.
QString themeHex(const QColor& color);
// The eight personal keys (background, rail, sidebar, panel, raised, text, muted, accent) of a palette.
QvColorMap personalThemeColors(const QvPalette& palette);
// The five channel keys: background from the sidebar, surface from raised, then text, muted and accent.
QvColorMap channelThemeColors(const QvPalette& palette);
// The field's French label; a key outside the table is its own label.
QString themeColorLabel(const QString& key);
// A field's text is a colour: "#" and six hexadecimal digits.
bool themeFieldValid(const QString& text);

class ThemeEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemeEditorState)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString base READ base NOTIFY changed)
    Q_PROPERTY(bool channelMode READ channelMode NOTIFY changed)
    // [{key, label}] of the fifteen built-in palettes.
    Q_PROPERTY(QVariantList baseOptions READ baseOptions CONSTANT)
    // [{key, label, value, valid}] in the map's order.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    // The same fields as rows updated by diff: a keystroke changes that field's value, and the view keeps the
    // field being typed in.
    Q_PROPERTY(QObject* fieldRows READ fieldRows CONSTANT)
    // {key: text} of the current map, for the live preview.
    Q_PROPERTY(QVariantMap colors READ colorValues NOTIFY changed)
    // The document's refusal of the current map; empty while it passes.
    Q_PROPERTY(QString validationError READ validationError NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)

public:
    explicit ThemeEditorModel(QObject* parent = nullptr);

    void setup(const QString& title, const QvColorMap& colors, const QString& base, bool channelMode);
    // The personal theme's editor: the stored theme's colours and base, else midnight's.
    void setupPersonal(const std::optional<QvCustomTheme>& stored);
    Q_INVOKABLE void setupPersonalFromService();

    const QString& title() const { return _title; }
    const QString& base() const { return _base; }
    bool channelMode() const { return _channelMode; }
    QVariantList baseOptions() const;
    QVariantList fields() const;
    qv::ThemeFieldRowsModel* fieldRows() { return &_fieldRows; }
    QVariantMap colorValues() const;
    QString validationError() const;
    bool valid() const { return validationError().isEmpty(); }
    const QvColorMap& colors() const { return _colors; }

    // A base replaces every colour with that palette's; earlier edits are lost.
    Q_INVOKABLE void chooseBase(const QString& key);
    // Whatever the field holds is written at once.
    Q_INVOKABLE void setColor(const QString& key, const QString& text);

signals:
    void changed();

private:
    QString _title;
    QString _base = QStringLiteral("midnight");
    bool _channelMode = false;
    QvColorMap _colors;
    qv::ThemeFieldRowsModel _fieldRows;
    void _refreshFieldRows();
};

// The picker's hue (0 to 360), saturation and value (0 to 1) over the colour it starts from.
class ThemeColorPickerModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemeColorPickerState)
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY changed)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY changed)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)

public:
    explicit ThemeColorPickerModel(QObject* parent = nullptr);

    Q_INVOKABLE void start(const QColor& color);
    double hue() const { return _hue; }
    void setHue(double hue);
    double saturation() const { return _saturation; }
    void setSaturation(double saturation);
    double value() const { return _value; }
    void setValue(double value);
    QColor color() const;
    // The picked colour as "#RRGGBB" (the theme editor) or "#rrggbb" (the profile theme).
    Q_INVOKABLE QString upperHex() const { return themeHex(color()); }
    Q_INVOKABLE QString lowerHex() const { return themeHex(color()).toLower(); }

signals:
    void changed();

private:
    double _hue = 0;
    double _saturation = 0;
    double _value = 0;
};

} // namespace qv::settings
