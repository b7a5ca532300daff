/*
 * Turns the page's flat list of panels and other elements into titled sections, by looking each
 * panel's title up in a fixed table. organizeSettings builds the layout and keeps table sections
 * that received no panel; visibleSettingsSections drops those, and currentSettingsSection chooses
 * among what is left. Nothing is cached besides the table, so a changed list needs a new layout
 * before the other two functions are asked again.
 */
#include "ui/settings/settings_workspace.h"

#include "l10n/translation_key.h"

#include <QSet>

namespace qv::settings {

const std::vector<SettingsSectionRow>& settingsSectionCatalogue()
{
    // The last list of each row holds panel titles, compared for exact equality, typographic
    // apostrophes included. Rewording a title here but not on its panel sends that panel to the
    // catch-all section.
    static const std::vector<SettingsSectionRow> rows{
        {"profile", QV_TR_KEY("Mon profil"), "person",
         {QV_TR_KEY("Votre profil"), QV_TR_KEY("Thème du profil"), QV_TR_KEY("Anniversaire et localisation"),
          QV_TR_KEY("Tag de serveur")}},
        {"connections", QV_TR_KEY("Connexions"), "link",
         {QV_TR_KEY("Connexions"), QV_TR_KEY("Discord"), QV_TR_KEY("Spotify")}},
        {"privacy", QV_TR_KEY("Confidentialité et streaming"), "eye-off", {QV_TR_KEY("Mode streamer")}},
        {"appearance", QV_TR_KEY("Apparence"), "palette",
         {QV_TR_KEY("Apparence"), QV_TR_KEY("Langue de l’application"), QV_TR_KEY("Animations de l’interface"),
          QV_TR_KEY("Icône de l’application"), QV_TR_KEY("Taille de l’interface"), QV_TR_KEY("Éditeur de thème"),
          QV_TR_KEY("Messages")}},
        {"sounds", QV_TR_KEY("Notifications et sons"), "bell",
         {QV_TR_KEY("Notifications et sons"), QV_TR_KEY("Son d’entrée en vocal")}},
        {"calls", QV_TR_KEY("Voix et vidéo"), "headset", {QV_TR_KEY("Appels et partage")}},
        {"activity", QV_TR_KEY("Activité et démarrage"), "gamepad",
         {QV_TR_KEY("Activité de jeu"), QV_TR_KEY("Démarrage Windows"), QV_TR_KEY("Économie de ressources")}},
        {"community", QV_TR_KEY("Équipe et communauté"), "group",
         {QV_TR_KEY("Mon équipe Quorvane"), QV_TR_KEY("Mode étude")}},
        {"account", QV_TR_KEY("Compte et assistance"), "shield",
         {QV_TR_KEY("Compte, stickers et assistance"), QV_TR_KEY("Passkeys"), QV_TR_KEY("Codes d’invitation"),
          QV_TR_KEY("Messages programmés")}},
        {"about", QV_TR_KEY("Informations"), "info",
         {QV_TR_KEY("Fonctions des discussions"), QV_TR_KEY("Documents légaux"),
          QV_TR_KEY("À propos et mises à jour")}},
    };
    return rows;
}

SettingsWorkspaceLayout organizeSettings(const std::vector<SettingsElement>& children)
{
    SettingsWorkspaceLayout layout;
    std::vector<SettingsPanelEntry> panels;
    qsizetype lastPanel = -1;
    for (qsizetype i = 0; i < qsizetype(children.size()); ++i) {
        if (children[size_t(i)].panel) {
            panels.push_back(*children[size_t(i)].panel);
            lastPanel = i;
        }
    }
    // Only what follows the last panel counts as footer. For panel, "x", panel, "sign-out",
    // "version", `lastPanel` is 2 and the footer gets the last two keys, while "x" is dropped.
    // Without a panel the footer stays empty.
    if (lastPanel >= 0) {
        for (qsizetype i = lastPanel + 1; i < qsizetype(children.size()); ++i)
            layout.footer.push_back(children[size_t(i)].other);
    }

    QSet<QString> named;
    for (const SettingsSectionRow& row : settingsSectionCatalogue()) {
        QSet<QString> titles;
        for (const char* title : row.panelTitles)
            titles.insert(QString::fromUtf8(title));
        // Gathers the titles of every row, so that the catch-all below takes just the panels no
        // row has claimed.
        named.unite(titles);
        SettingsSection section{QString::fromLatin1(row.id), QString::fromUtf8(row.title),
                                QString::fromLatin1(row.icon), {}};
        // Walking the panels rather than the row's titles keeps the page's order inside a section,
        // and keeps panels that share a title.
        for (const SettingsPanelEntry& panel : panels) {
            if (titles.contains(panel.title))
                section.panels.push_back(panel);
        }
        layout.sections.push_back(std::move(section));
    }
    SettingsSection other{QString::fromLatin1(otherSectionId), QStringLiteral(QV_TR_KEY("Autres paramètres")),
                          QStringLiteral("more"), {}};
    for (const SettingsPanelEntry& panel : panels) {
        if (!named.contains(panel.title))
            other.panels.push_back(panel);
    }
    if (!other.panels.empty())
        layout.sections.push_back(std::move(other));
    return layout;
}

std::vector<const SettingsSection*> visibleSettingsSections(const SettingsWorkspaceLayout& layout)
{
    // The pointers refer to elements of `layout.sections`, so they hold only while that layout
    // lives and its sections are not changed.
    std::vector<const SettingsSection*> visible;
    for (const SettingsSection& section : layout.sections) {
        if (!section.panels.empty())
            visible.push_back(&section);
    }
    return visible;
}

const SettingsSection* currentSettingsSection(const SettingsWorkspaceLayout& layout,
                                              const std::optional<QString>& selected)
{
    const std::vector<const SettingsSection*> visible = visibleSettingsSections(layout);
    if (visible.empty())
        return nullptr;
    // A selection that is hidden or unknown falls through to the first visible section. The
    // caller's value is left as it was, so it applies again once that section has a panel.
    if (selected) {
        for (const SettingsSection* section : visible) {
            if (section->id == *selected)
                return section;
        }
    }
    return visible.front();
}

} // namespace qv::settings
