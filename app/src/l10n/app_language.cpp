#include "l10n/app_language.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/stale_guard.h"
#include "l10n/translation_tables.h"
#include "models/qv_readers.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QStandardPaths>

namespace {
AppLanguage* qmlInstance = nullptr;
AppLanguage* processInstance = nullptr;

class SupportFolderTimeout : public std::runtime_error
{
public:
    SupportFolderTimeout() : std::runtime_error("application-support folder lookup timed out") {}
};

QCoro::Task<void> done()
{
    co_return;
}

QCoro::Task<void> runLookup(AppLanguage::SupportFolder lookup, qv::SharedFuture<QString> result)
{
    try {
        QString folder = co_await lookup();
        result.setValue(std::move(folder));
    } catch (...) {
        result.setException(std::current_exception());
    }
}

QString placeholderValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return qvTextForm(qv::variantToJson(value));
}
} // namespace

const std::vector<AppLanguage::Language>& AppLanguage::supportedLanguages()
{
    static const std::vector<Language> languages{
        {"fr", "Français", QLocale(QLocale::French, QLocale::Switzerland)},
        {"en", "English", QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {"de", "Deutsch", QLocale(QLocale::German, QLocale::Switzerland)},
        {"it", "Italiano", QLocale(QLocale::Italian, QLocale::Switzerland)},
        {"es", "Español", QLocale(QLocale::Spanish, QLocale::Spain)},
        {"pt", "Português", QLocale(QLocale::Portuguese, QLocale::Portugal)},
        {"nl", "Nederlands", QLocale(QLocale::Dutch, QLocale::Netherlands)},
        {"pl", "Polski", QLocale(QLocale::Polish, QLocale::Poland)},
    };
    return languages;
}

bool AppLanguage::isSupported(const QString& code)
{
    for (const auto& language : supportedLanguages())
        if (language.code == code)
            return true;
    return false;
}

AppLanguage::AppLanguage(SupportFolder supportFolder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _supportFolder(std::move(supportFolder)), _clock(clock)
{
}

AppLanguage::~AppLanguage() = default;

AppLanguage& AppLanguage::instance()
{
    if (!processInstance) {
        const SupportFolder lookup = []() -> QCoro::Task<QString> {
            co_return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        };
        processInstance = new AppLanguage(lookup, qv::Clock::system());
    }
    return *processInstance;
}

AppLanguage* AppLanguage::create(QQmlEngine*, QJSEngine*)
{
    AppLanguage* language = qmlInstance ? qmlInstance : &instance();
    QJSEngine::setObjectOwnership(language, QJSEngine::CppOwnership);
    return language;
}

void AppLanguage::setQmlInstance(AppLanguage* language)
{
    qmlInstance = language;
}

AppLanguage& AppLanguage::current()
{
    return qmlInstance ? *qmlInstance : instance();
}

QLocale AppLanguage::locale() const
{
    for (const auto& language : supportedLanguages())
        if (language.code == _currentCode)
            return language.locale;
    return supportedLanguages().front().locale;
}

QVariantList AppLanguage::languages() const
{
    QVariantList out;
    for (const auto& language : supportedLanguages())
        out << QVariantMap{{"code", language.code}, {"label", language.label}};
    return out;
}

QString AppLanguage::text(const QString& key, const QVariantMap& params) const
{
    const QString translated = QvTranslationTables::shared().lookup(_currentCode, key).value_or(key);
    if (params.isEmpty())
        return translated;
    // One pass over the translated text: a value that itself holds "{other}" is not filled again. A placeholder
    // is "{", a name without braces, "}"; a "{" followed by another before its "}" is plain text.
    QString out;
    qsizetype copied = 0;
    for (qsizetype open = translated.indexOf(u'{'); open >= 0;) {
        qsizetype close = open + 1;
        while (close < translated.size() && translated[close] != u'{' && translated[close] != u'}')
            ++close;
        if (close == translated.size())
            break;
        if (translated[close] == u'{') {
            open = close;
            continue;
        }
        const auto value = params.constFind(translated.mid(open + 1, close - open - 1));
        if (value != params.cend()) {
            out += QStringView(translated).mid(copied, open - copied);
            out += placeholderValue(*value);
            copied = close + 1;
        }
        open = translated.indexOf(u'{', close + 1);
    }
    out += QStringView(translated).mid(copied);
    return out;
}

QCoro::Task<QString> AppLanguage::filePath()
{
    qv::SharedFuture<QString> folder;
    const auto timer = _clock.createTimer();
    QObject::connect(timer.get(), &qv::Timer::timeout, [folder]() mutable {
        folder.setException(std::make_exception_ptr(SupportFolderTimeout()));
    });
    timer->start(supportFolderTimeoutMs, true);
    runLookup(_supportFolder, folder);
    const QString path = co_await folder;
    co_return QDir(path).filePath(QString::fromLatin1(fileName));
}

QCoro::Task<void> AppLanguage::initialize()
{
    if (!_loadFuture)
        _loadFuture.emplace(load());
    const qv::SharedFuture<void> loading = *_loadFuture;
    co_await loading;
}

QCoro::Task<void> AppLanguage::load()
{
    const qv::StaleGuard alive(this);
    try {
        const QString path = co_await filePath();
        if (!alive.stillCurrent())
            co_return;
        const auto bytes = qv::readFileCapped(path, maxFileBytes);
        if (!bytes)
            co_return;
        const auto document = qv::tryParseJson(*bytes);
        if (!document || !document->is_object())
            co_return;
        const auto version = document->find("version");
        if (version == document->end() || !version->is_number() || version->get<double>() != 1.0)
            co_return;
        const auto language = document->find("language");
        if (language == document->end() || !language->is_string())
            co_return;
        const QString code = qv::toQString(*language);
        if (_disposed || _chosen || !isSupported(code))
            co_return;
        _currentCode = code;
        emit changed();
    } catch (...) {
        // A missing folder, a time-out or an unreadable file leaves the language as it is.
    }
}

QCoro::Task<void> AppLanguage::setLanguage(const QString& code)
{
    if (!isSupported(code))
        throw ArgumentError(QStringLiteral("code"), code);
    if (_disposed)
        return done();
    _chosen = true;
    if (code != _currentCode) {
        _currentCode = code;
        emit changed();
    }
    const qv::StaleGuard alive(this);
    auto job = [alive, this, code]() { return alive.stillCurrent() ? write(code) : done(); };
    return _writeChain.run(job);
}

QCoro::Task<void> AppLanguage::write(QString code)
{
    const qv::StaleGuard alive(this);
    co_await initialize();
    if (!alive.stillCurrent() || _disposed)
        co_return;
    const QString path = co_await filePath();
    if (!alive.stillCurrent() || _disposed)
        co_return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const QString& target : {path, path + QStringLiteral(".next")}) {
        const QFileInfo info(target);
        if (info.exists() && !info.isFile())
            throw qv::FileError(QString(), QStringLiteral("Préférence indisponible."));
    }
    qv::Json document = qv::Json::object();
    document["version"] = 1;
    document["language"] = qv::toStd(code);
    const QByteArray bytes = qv::dumpJson(document);
    co_await qv::AtomicFileWriter::instance().write(path, bytes, QStringLiteral(".next"));
}

void AppLanguage::choose(const QString& code)
{
    if (!code.isEmpty())
        chooseAndReport(qv::StaleGuard(this), this, code);
}

QCoro::Task<void> AppLanguage::chooseAndReport(qv::StaleGuard alive, AppLanguage* language, QString code)
{
    try {
        co_await language->setLanguage(code);
    } catch (...) {
        if (alive.stillCurrent())
            emit language->saveFailed();
    }
}

void AppLanguage::dispose()
{
    if (this == processInstance || _disposed)
        return;
    _disposed = true;
    disconnect(this, nullptr, nullptr, nullptr);
}
