/*
 * Turns a fixed list of capture sources into the cards, footer and sizes that the picker dialog
 * draws. The free functions hold the rules for matching, naming, preselecting and sizing, and the
 * model adds the search text and the selected id. Sections and footer are computed from that state
 * at each read, so setters only store a value and emit changed(). The search narrows the cards but
 * leaves the selection alone.
 */
#include "ui/calls/screen_share_picker.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include <algorithm>

using qv::webrtc::CaptureSource;

namespace qv::calls {

// An empty or blank query matches everything. The kind is searched along with the name, so " Win "
// becomes "win" and finds every window, whatever its title.
bool screenShareSourceMatches(const CaptureSource& source, const QString& query)
{
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return true;
    // The leading space keeps the last word of the name apart from the kind.
    const QString text = (source.name + (source.screen ? QStringLiteral(" ecran screen") : QStringLiteral(" fenetre window"))).toLower();
    return text.contains(wanted);
}

// The position counts from 0: a window named "  " at position 1 becomes "Fenêtre 2".
QString screenShareSourceLabel(const CaptureSource& source, int position)
{
    const QString name = source.name.trimmed();
    if (!name.isEmpty())
        return name;
    const QVariantMap number{{QStringLiteral("number"), QString::number(position + 1)}};
    return source.screen ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Écran {number}")), number)
                         : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Fenêtre {number}")), number);
}

QString preselectedScreenShareSource(const std::vector<CaptureSource>& sources)
{
    const auto screen = std::find_if(sources.begin(), sources.end(), [](const CaptureSource& s) { return s.screen; });
    if (screen != sources.end())
        return screen->id;
    return sources.empty() ? QString() : sources.front().id;
}

// A 700 x 600 window gives 660 x 556. The lower limits win over the window: 300 x 300 still gives
// 300 x 400.
QSizeF screenSharePickerSize(double windowWidth, double windowHeight)
{
    return {std::clamp(windowWidth - 40, 300.0, 820.0), std::clamp(windowHeight - 44, 400.0, 680.0)};
}

double screenShareCardWidth(double sectionWidth)
{
    // Two cards and a gap of 12 fill the section exactly: 620 gives 304 each, while 619 gives one
    // card of 619.
    return sectionWidth >= 620 ? (sectionWidth - 12) / 2 : sectionWidth;
}

} // namespace qv::calls

// _selectedId is computed from the member, because the parameter has been moved from by then. This
// needs _sources to stay declared before _selectedId.
ScreenSharePickerModel::ScreenSharePickerModel(std::vector<CaptureSource> sources, QObject* parent)
    : QObject(parent), _sources(std::move(sources)), _selectedId(qv::calls::preselectedScreenShareSource(_sources))
{
    // Titles and labels are translated when read, so a language change has to make QML read them
    // again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ScreenSharePickerModel::changed);
}

void ScreenSharePickerModel::setQuery(const QString& query)
{
    if (query == _query)
        return;
    _query = query;
    emit changed();
}

void ScreenSharePickerModel::select(const QString& id)
{
    // An empty id is ignored, so a selection can be replaced but not cleared.
    if (id.isEmpty() || id == _selectedId)
        return;
    _selectedId = id;
    emit changed();
}

QVariantList ScreenSharePickerModel::sections() const
{
    QVariantList sections;
    // One pass for each kind puts the screens first and keeps the list's order within a section.
    for (const bool screens : {true, false}) {
        QVariantList cards;
        for (const CaptureSource& source : _sources) {
            if (source.screen != screens || !qv::calls::screenShareSourceMatches(source, _query))
                continue;
            cards.push_back(QVariantMap{
                {QStringLiteral("id"), source.id},
                {QStringLiteral("label"), qv::calls::screenShareSourceLabel(source, int(cards.size()))},
                {QStringLiteral("subtitle"), screens ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Écran entier")))
                                                     : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Fenêtre d’application")))},
                {QStringLiteral("icon"), screens ? QStringLiteral("screen") : QStringLiteral("popout")},
                {QStringLiteral("selected"), source.id == _selectedId},
            });
        }
        if (cards.isEmpty())
            continue;
        sections.push_back(QVariantMap{
            {QStringLiteral("title"), screens ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Écrans")))
                                              : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Fenêtres")))},
            {QStringLiteral("icon"), screens ? QStringLiteral("screen") : QStringLiteral("popout")},
            {QStringLiteral("count"), int(cards.size())},
            {QStringLiteral("cards"), cards},
        });
    }
    return sections;
}

QString ScreenSharePickerModel::footer() const
{
    // Searches the whole list and not the filtered cards, so a selection hidden by the search is
    // still named.
    for (size_t i = 0; i < _sources.size(); ++i) {
        if (_sources[i].id == _selectedId)
            return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Sélection : {name}")),
                                               {{QStringLiteral("name"), qv::calls::screenShareSourceLabel(_sources[i], int(i))}});
    }
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Sélectionnez un écran ou une fenêtre.")));
}

QSizeF ScreenSharePickerModel::dialogSize(double windowWidth, double windowHeight) const
{
    return qv::calls::screenSharePickerSize(windowWidth, windowHeight);
}

double ScreenSharePickerModel::cardWidth(double sectionWidth) const
{
    return qv::calls::screenShareCardWidth(sectionWidth);
}
