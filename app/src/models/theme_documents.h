#pragma once
// The three colour documents members make: the personal application theme, a server's channel-list theme
// and a profile card's theme. Every failure is a QvFormatError whose message is a French key: the view that
// shows it translates it into the member's language. The presets' names are keys too.
#include "core/json.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// An ordered colour map: key → "#rrggbb", in the order received.
using QvColorMap = std::vector<std::pair<QString, QString>>;

// Relative luminance (0..1) of a "#rrggbb" colour.
double qvColorLuminance(const QString& color);
// Contrast ratio of two colours, 1 to 21.
double qvColorContrast(const QString& a, const QString& b);

class QvCustomTheme
{
public:
    QvCustomTheme(const QString& base, const QvColorMap& colors);
    static QvCustomTheme fromJson(const qv::Json& object);
    qv::Json toJson() const;
    static std::optional<QString> validateColors(const QvColorMap& colors);
    static const QStringList& baseKeys();

    const QString& base() const { return _base; }
    const QvColorMap& colors() const { return _colors; }

private:
    QString _base;
    QvColorMap _colors;
};

class QvChannelTheme
{
public:
    explicit QvChannelTheme(const QvColorMap& colors);
    static QvChannelTheme fromJson(const qv::Json& object);
    static std::optional<QvChannelTheme> tryParse(const qv::Json& value);
    qv::Json toJson() const;
    static std::optional<QString> validateColors(const QvColorMap& colors);

    const QvColorMap& colors() const { return _colors; }

private:
    QvColorMap _colors;
};

class QvProfileTheme
{
public:
    QvProfileTheme(const QString& primary, const QString& secondary, const QString& accent);
    static QvProfileTheme fromJson(const qv::Json& object);
    static std::optional<QvProfileTheme> tryParse(const qv::Json& value);
    qv::Json toJson() const;
    static bool isColor(const QString& text);
    // The presets, in the order the editor lists them; the first fills the editor while there is no theme.
    static const std::vector<std::pair<QString, QvProfileTheme>>& presets();

    const QString& primary() const { return _primary; }
    const QString& secondary() const { return _secondary; }
    const QString& accent() const { return _accent; }
    friend bool operator==(const QvProfileTheme&, const QvProfileTheme&) = default;

private:
    QString _primary;
    QString _secondary;
    QString _accent;
};
