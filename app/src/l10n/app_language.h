#pragma once
// The interface language chosen on this device. French texts are the keys of every label; `text` translates
// a key into the current language at display time and fills {name} placeholders. The choice is kept in
// "interface-language.json" in the application-support folder.
#include "core/serial_queue.h"
#include "core/shared_future.h"
#include "core/stale_guard.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stdexcept>

class QQmlEngine;
class QJSEngine;

namespace qv {
class Clock;
}

// A call with an argument outside its allowed values; nothing was changed.
class ArgumentError : public std::invalid_argument
{
public:
    ArgumentError(const QString& name, const QString& value)
        : std::invalid_argument(("Invalid argument (" + name + "): \"" + value + "\"").toStdString()), _name(name),
          _value(value) {}
    const QString& name() const { return _name; }
    const QString& value() const { return _value; }

private:
    QString _name;
    QString _value;
};

class AppLanguage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentCode READ currentCode NOTIFY changed)
    Q_PROPERTY(QLocale locale READ locale NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    // The platform's lookup of the application-support folder.
    using SupportFolder = std::function<QCoro::Task<QString>()>;

    struct Language
    {
        QString code;
        QString label;
        QLocale locale;
    };
    // The eight interface languages in picker order; French first (the default and the source language).
    static const std::vector<Language>& supportedLanguages();
    static bool isSupported(const QString& code);
    static constexpr const char* fileName = "interface-language.json";
    static constexpr qint64 maxFileBytes = 1024;
    static constexpr qint64 supportFolderTimeoutMs = 5000;

    AppLanguage(SupportFolder supportFolder, qv::Clock& clock, QObject* parent = nullptr);
    ~AppLanguage() override;

    // The process's one instance, created on first use and never disposed.
    static AppLanguage& instance();
    // The instance QML sees (the process's one unless a test hands in its own before the first engine).
    static AppLanguage* create(QQmlEngine*, QJSEngine*);
    static void setQmlInstance(AppLanguage* language);
    // The language the views show: the one QML sees. View-models that translate a text themselves use it, so
    // that they follow the same changes as their views.
    static AppLanguage& current();

    QString currentCode() const { return _currentCode; }
    QLocale locale() const;
    QVariantList languages() const;

    // Never fails: the translation (or the key) with its {name} placeholders filled in one pass.
    QString text(const QString& key, const QVariantMap& params = {}) const;
    Q_INVOKABLE QString tr(const QString& key, const QVariantMap& params = {}) const { return text(key, params); }

    // Loads the saved choice once; every call returns the same load. Never fails.
    QCoro::Task<void> initialize();
    // Throws ArgumentError at once for a code outside the eight. The language applies at once; the returned
    // task ends with the write of the file and fails only when that write fails.
    QCoro::Task<void> setLanguage(const QString& code);
    // For the picker: sets the language and reports a failed save through saveFailed().
    Q_INVOKABLE void choose(const QString& code);

    // Stops every later change and write of this instance (nothing on the process's one).
    void dispose();

signals:
    void changed();
    void saveFailed();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> write(QString code);
    QCoro::Task<QString> filePath();
    static QCoro::Task<void> chooseAndReport(qv::StaleGuard alive, AppLanguage* language, QString code);

    SupportFolder _supportFolder;
    qv::Clock& _clock;
    QString _currentCode = QStringLiteral("fr");
    bool _chosen = false;
    bool _disposed = false;
    std::optional<qv::SharedFuture<void>> _loadFuture;
    qv::SerialQueue _writeChain;
};
