/*
 * Builds the context menu of a text field from its selection state, then makes paste its last
 * entry and hands the rows to QML-style maps.
 */
#include "image_paste_menu.h"

#include "l10n/translation_key.h"

#include <algorithm>

namespace qv::shell {

namespace {

const QString paste = QStringLiteral("paste");

} // namespace

// With 5 characters of which 2 are selected in an editable field, the result is cut, copy, paste,
// selectAll. With all 5 selected, selectAll is left out.
std::vector<TextFieldMenuEntry> defaultTextFieldMenu(const TextFieldMenuState& state)
{
    std::vector<TextFieldMenuEntry> entries;
    const bool selected = state.selectionLength > 0;
    if (selected && !state.readOnly)
        entries.push_back({QStringLiteral("cut"), QStringLiteral(QV_TR_KEY("Couper"))});
    if (selected)
        entries.push_back({QStringLiteral("copy"), QStringLiteral(QV_TR_KEY("Copier"))});
    if (!state.readOnly)
        entries.push_back({paste, QStringLiteral(QV_TR_KEY("Coller"))});
    if (state.textLength > 0 && state.selectionLength < state.textLength)
        entries.push_back({QStringLiteral("selectAll"), QStringLiteral(QV_TR_KEY("Tout sélectionner"))});
    return entries;
}

// Removes any paste entry before appending one, so exactly one remains: cut, copy, paste,
// selectAll becomes cut, copy, selectAll, paste.
std::vector<TextFieldMenuEntry> withImagePaste(std::vector<TextFieldMenuEntry> entries)
{
    std::erase_if(entries, [](const TextFieldMenuEntry& entry) { return entry.action == paste; });
    entries.push_back({paste, QStringLiteral(QV_TR_KEY("Coller"))});
    return entries;
}

QVariantList ImagePasteMenuEntries::entries(bool readOnly, int textLength, int selectionLength)
{
    QVariantList rows;
    for (const TextFieldMenuEntry& entry : withImagePaste(defaultTextFieldMenu({readOnly, textLength, selectionLength})))
        rows << QVariantMap{{QStringLiteral("action"), entry.action}, {QStringLiteral("label"), entry.label}};
    return rows;
}

} // namespace qv::shell
