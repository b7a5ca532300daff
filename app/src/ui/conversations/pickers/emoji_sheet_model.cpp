/*
 * Derives what an emoji sheet displays from three inputs: the table in use, the selected group and
 * the search text. A setter or chooseGroup() stores its input and runs update(), which computes
 * the shown entries and then emits changed(), so the getters are read again from one consistent
 * state. The texts come straight from their keys and do not pass through AppLanguage here.
 */
#include "ui/conversations/pickers/emoji_sheet_model.h"

#include "l10n/translation_key.h"

#include <QVariantMap>

#include <algorithm>

namespace qv::pickers {

EmojiSheetModel::EmojiSheetModel(QObject* parent) : QObject(parent)
{
    // Fills the grid for the default state; setting a property to its default value returns early
    // and would not do it.
    update();
}

const std::vector<QvEmojiGroup>& EmojiSheetModel::table() const
{
    return _reactionPicker ? qvReactionEmojiGroups() : qvEmojiLibraryGroups();
}

void EmojiSheetModel::setReactionPicker(bool reactionPicker)
{
    if (_reactionPicker == reactionPicker)
        return;
    _reactionPicker = reactionPicker;
    // The index belonged to the other table: group 7 of the library has no counterpart among the
    // picker's five.
    _selected = 0;
    update();
}

void EmojiSheetModel::setSearch(const QString& search)
{
    if (_search == search)
        return;
    _search = search;
    update();
}

void EmojiSheetModel::chooseGroup(int index)
{
    // The bound is that of the table in use. Choosing the group already selected is not cut short,
    // since it must still clear a search.
    if (index < 0 || index >= int(table().size()))
        return;
    _selected = index;
    _search.clear();
    update();
}

QVariantList EmojiSheetModel::groups() const
{
    QVariantList chips;
    const auto& groups = table();
    for (std::size_t i = 0; i < groups.size(); ++i)
        chips.push_back(QVariantMap{{QStringLiteral("name"), groups[i].name},
                                    {QStringLiteral("icon"), groups[i].icon},
                                    // Selected only while the search field is empty as typed, blanks included.
                                    {QStringLiteral("selected"), int(i) == _selected && _search.isEmpty()}});
    return chips;
}

QString EmojiSheetModel::title() const
{
    return _reactionPicker ? QStringLiteral(QV_TR_KEY("Choisir une réaction")) : QStringLiteral(QV_TR_KEY("Bibliothèque d’emoji"));
}

QString EmojiSheetModel::hint() const
{
    return _reactionPicker ? QStringLiteral(QV_TR_KEY("Rechercher un emoji…"))
                           : QStringLiteral(QV_TR_KEY("Rechercher : cœur, rire, chat…"));
}

QString EmojiSheetModel::emptyText() const
{
    return _reactionPicker || !_shown.isEmpty() ? QString() : QStringLiteral(QV_TR_KEY("Aucun emoji trouvé."));
}

QString EmojiSheetModel::footer() const
{
    return _reactionPicker ? QStringLiteral(QV_TR_KEY("Une réaction par personne et par message.")) : QString();
}

int EmojiSheetModel::columns(double width) const
{
    return qvEmojiGridColumns(width, maxColumns());
}

double EmojiSheetModel::sheetHeight(double screenHeight, double bottomInset, double topPadding)
{
    // With insets of 34 and 47, a screen of 800 leaves 719, held to 620; one of 300 leaves 219,
    // raised to 240.
    return std::clamp(screenHeight - bottomInset - topPadding, 240.0, 620.0);
}

void EmojiSheetModel::update()
{
    _shown = qvShownEmojis(table(), _selected, _search);
    emit changed();
}

} // namespace qv::pickers
