#pragma once
// The profile card's theme editor (QML `ProfileThemeEditorState`): the server's support and stored theme,
// four presets, three colour inputs and the save through the controller. Bound to the member and session
// of its opening: once either changes it freezes for good with "Le compte actif a changé. Rouvrez les
// paramètres du profil.".
#include "models/theme_documents.h"
#include "services/api/action_types.h"
#include "state/list_models/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class AccountBinding;

namespace qv::settings {

// The three colour inputs keyed by name (roles inputKey, inputLabel — a French key —, inputText, inputValid), or
// the presets keyed by name (roles presetName, selected).
class ProfileThemeRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit ProfileThemeRowsModel(QList<QByteArray> roles, QObject* parent = nullptr);
};

class ProfileThemeEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ProfileThemeEditorState)
    // [{key, label, text, valid}]
    Q_PROPERTY(QVariantList inputs READ inputs NOTIFY changed)
    // [{name, selected}] in the presets' order.
    Q_PROPERTY(QVariantList presets READ presets NOTIFY changed)
    // The same inputs and presets as rows updated by diff: a keystroke changes that input's text, a preset
    // chosen the inputs' texts and two presets' selection, and the views keep their rows (the input typed in
    // keeps its focus).
    Q_PROPERTY(QObject* inputRows READ inputRows CONSTANT)
    Q_PROPERTY(QObject* presetRows READ presetRows CONSTANT)
    // The preview's palette (a QvProfileThemePalette) of the pending theme; undefined for the default card.
    Q_PROPERTY(QVariant previewPalette READ previewPalette NOTIFY changed)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY changed)
    Q_PROPERTY(QString previewName READ previewName NOTIFY changed)
    // Server support: undefined while loading, then true or false.
    Q_PROPERTY(QVariant available READ availableValue NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool showRetry READ showRetry NOTIFY changed)
    Q_PROPERTY(bool showUnavailable READ showUnavailable NOTIFY changed)

public:
    // The server's answer to "profile_theme_status" through the member's own client.
    using StatusLoader = std::function<QCoro::Task<QvProfileThemeStatus>(std::function<bool()> stillCurrent)>;

    explicit ProfileThemeEditorModel(QObject* parent = nullptr);
    // Tests give the controller and the status loader.
    ProfileThemeEditorModel(AppController* controller, StatusLoader loader, QObject* parent = nullptr);
    ~ProfileThemeEditorModel() override;

    // The controller the editors made by QML use; start-up sets it.
    static void setDefaultController(AppController* controller);

    QVariantList inputs() const;
    QVariantList presets() const;
    ProfileThemeRowsModel* inputRows() { return &_inputRows; }
    ProfileThemeRowsModel* presetRows() { return &_presetRows; }
    QVariant previewPalette() const;
    bool hasPending() const { return _pending.has_value(); }
    QString previewName() const;
    QVariant availableValue() const { return _available ? QVariant(*_available) : QVariant(); }
    bool saving() const { return _saving; }
    bool closed() const { return _closed; }
    bool current() const;
    bool enabled() const { return current() && _available.value_or(false) && !_saving; }
    bool valid() const;
    QString error() const { return _error.value_or(QString()); }
    QString notice() const { return _notice.value_or(QString()); }
    QString note() const;
    bool showRetry() const { return _available == false && _error && current(); }
    bool showUnavailable() const { return _available == false && !_error; }
    const std::optional<QvProfileTheme>& pending() const { return _pending; }

    // "Réessayer": loads the status again.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void choosePreset(int index);
    Q_INVOKABLE void cancelChanges();
    Q_INVOKABLE void resetTheme();
    Q_INVOKABLE void setInput(const QString& key, const QString& text);
    // The picker's start: the input's text when valid, else "#1c2030".
    Q_INVOKABLE QString pickerStart(const QString& key) const;
    // A picked "#rrggbb", written into the input while the editor is enabled.
    Q_INVOKABLE void applyPicked(const QString& key, const QString& color);
    Q_INVOKABLE void save();

    QCoro::Task<void> load();
    QCoro::Task<void> saveTask();

signals:
    void changed();

private:
    void open();
    void fill();
    void setPending(std::optional<QvProfileTheme> theme);
    void followController();

    QPointer<AppController> _controller;
    StatusLoader _loader;
    std::optional<qint64> _owner;
    qint64 _revision = -1;
    QString _inputs[3];
    std::optional<QvProfileTheme> _saved;
    std::optional<QvProfileTheme> _pending;
    std::optional<bool> _available;
    bool _saving = false;
    bool _closed = false;
    std::optional<QString> _error;
    std::optional<QString> _notice;
    ProfileThemeRowsModel _inputRows{{"inputKey", "inputLabel", "inputText", "inputValid"}};
    ProfileThemeRowsModel _presetRows{{"presetName", "selected"}};
    void _refreshRows();
};

} // namespace qv::settings
