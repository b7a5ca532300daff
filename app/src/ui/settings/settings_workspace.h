#pragma once
// The frame of the settings: the ten fixed sections (and the catch-all), the grouping of the page's panels
// into them by their French titles, and which section is shown. A panel is known only by its untranslated
// title: a title no section names lands in "Autres paramètres".
#include "services/preferences/streamer_mode_service.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::settings {

// One titled card of the page.
struct SettingsPanelEntry
{
    // ASCII key of the panel's content, used in the views' object names.
    QString id;
    // French source texts, translated only when shown; the title is the panel's identity for grouping.
    QString title;
    QString subtitle;
    // When set, the whole card is masked while streamer mode protects that kind.
    std::optional<StreamerSensitiveKind> streamerKind;
};

// One element of the page's list: a panel, or another element (its key) such as the footer's.
struct SettingsElement
{
    std::optional<SettingsPanelEntry> panel;
    QString other;
};

struct SettingsSection
{
    QString id;
    QString title;
    // The key of the section's icon.
    QString icon;
    std::vector<SettingsPanelEntry> panels;
};

struct SettingsWorkspaceLayout
{
    // Catalogue order, the catch-all last (only when some panel needs it).
    std::vector<SettingsSection> sections;
    // The elements after the last panel.
    QStringList footer;
};

// A row of the fixed catalogue.
struct SettingsSectionRow
{
    const char* id;
    const char* title;
    const char* icon;
    std::vector<const char*> panelTitles;
};

const std::vector<SettingsSectionRow>& settingsSectionCatalogue();
inline constexpr const char* otherSectionId = "other";
// The layout is wide from this width on (logical pixels).
inline constexpr double wideSettingsWidth = 900;

// Sorts the panels of `children` into the catalogue's sections, in the page's order.
SettingsWorkspaceLayout organizeSettings(const std::vector<SettingsElement>& children);

// The sections that have at least one panel, in order.
std::vector<const SettingsSection*> visibleSettingsSections(const SettingsWorkspaceLayout& layout);

// The shown section: the visible one selected, else the first visible; none when nothing is visible.
const SettingsSection* currentSettingsSection(const SettingsWorkspaceLayout& layout,
                                              const std::optional<QString>& selected);

} // namespace qv::settings
