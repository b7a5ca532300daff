#pragma once
// The member's own colour theme on this device ("personal-theme.json") and whether it is in use. Changes
// run one after another, each written before it is announced; a change whose write fails is undone.
#include "models/theme_documents.h"
#include "services/preferences/preference_file.h"

#include <QObject>
#include <optional>

class PersonalThemeService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool hasTheme READ hasTheme NOTIFY changed)

public:
    PersonalThemeService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent = nullptr);
    static PersonalThemeService& instance();

    const std::optional<QvCustomTheme>& theme() const { return _theme; }
    bool hasTheme() const { return _theme.has_value(); }
    // True only while a theme is present.
    bool enabled() const { return _enabled; }

    // Loads the file once; later calls wait for the same load. Never fails.
    QCoro::Task<void> initialize();
    // Stores the theme and switches it on.
    QCoro::Task<void> setTheme(QvCustomTheme theme);
    // Switching on without a theme fails with QvFormatError("Créez d’abord un thème personnel.").
    QCoro::Task<void> setEnabled(bool enabled);
    // Removes the theme and switches it off.
    QCoro::Task<void> reset();
    // Each change ends once written and announced, and fails (leaving the values as they were) when it
    // was refused or its write failed; later changes run regardless.

signals:
    void changed();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> change(std::optional<QvCustomTheme> theme, bool enabled, bool refuseWithoutTheme);
    QCoro::Task<void> apply(std::optional<QvCustomTheme> theme, bool enabled, bool refuseWithoutTheme);

    qv::prefs::PreferenceFile _file;
    std::optional<qv::SharedFuture<void>> _loading;
    qv::SerialQueue _changes;
    qv::SerialQueue _writes;
    std::optional<QvCustomTheme> _theme;
    bool _enabled = false;
};
