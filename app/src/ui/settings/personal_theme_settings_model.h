#pragma once
// The personal theme panel (QML `PersonalThemeSettingsState`): the switch, the editor's result stored, the
// reset, and the theme exported to and imported from a JSON file of at most 16 KiB. Every change goes
// through the personal theme service; a failure leaves the stored theme as it was and becomes a notice.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class PersonalThemeService;

namespace qv::settings {

inline constexpr qint64 kPersonalThemeFileCap = 16384;

class PersonalThemeSettingsModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PersonalThemeSettingsState)
    // On when the service is enabled and holds a theme.
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
    // The switch works only once a theme exists.
    Q_PROPERTY(bool hasTheme READ hasTheme NOTIFY changed)

public:
    explicit PersonalThemeSettingsModel(QObject* parent = nullptr);
    // Tests give their own service.
    explicit PersonalThemeSettingsModel(PersonalThemeService& service, QObject* parent = nullptr);

    bool switchOn() const;
    bool hasTheme() const;

    Q_INVOKABLE void setEnabled(bool enabled);
    // The editor's result: the base and the [{key, value}] of its fields, stored and switched on.
    Q_INVOKABLE void applyEdited(const QString& base, const QVariantList& fields);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void exportTheme();
    Q_INVOKABLE void importTheme();

    QCoro::Task<void> exportTask();
    QCoro::Task<void> importTask();

signals:
    void changed();
    // A transient bar's text (shown as written).
    void notice(const QString& text);

private:
    // One service change; any failure becomes the storage notice.
    QCoro::Task<void> store(QCoro::Task<void> change);

    QPointer<PersonalThemeService> _service;
};

} // namespace qv::settings
