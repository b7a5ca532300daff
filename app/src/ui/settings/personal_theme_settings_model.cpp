/*
 * Moves a personal theme between its service, the editor's fields and a JSON file. The invokable
 * methods start detached coroutines, and service changes pass through store(), which turns a
 * failure into a notice. An import goes from picked path to bytes, text, JSON object and theme,
 * and reaches the service only when all of these steps have succeeded. The panel can be destroyed
 * while a task waits, so the coroutines hold a QPointer to it and test that before using the panel
 * again.
 */
#include "ui/settings/personal_theme_settings_model.h"

#include "core/detached_task.h"
#include "core/json.h"
#include "file_picker.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/model_errors.h"
#include "services/preferences/personal_theme_service.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace qv::settings {

namespace {

// The text states the limit in words, so it must change together with kPersonalThemeFileCap: 16384
// bytes are 16 times 1024.
const char* const kThemeTooLarge = QV_TR_KEY("Un thème ne peut pas dépasser 16 Ko.");

// The panel's texts are shown in the language of the moment: notices and file dialog titles are short-lived.
QString themeText(const char* key)
{
    return AppLanguage::current().text(QString::fromUtf8(key));
}

// The theme document of a file's bytes; every refusal is a QvFormatError with the member's text.
QvCustomTheme personalThemeFromBytes(const QByteArray& bytes)
{
    // The importer reads at most 16385 bytes, one more than the cap, so that this test can notice
    // an oversized file without loading all of it. Exactly 16384 bytes pass.
    if (bytes.size() > kPersonalThemeFileCap)
        throw QvFormatError(themeText(kThemeTooLarge));
    // Stateless makes a character cut off at the end of the file an error at once, instead of
    // being held back for a next chunk that will not come.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be spelled out: decode() returns a lazy proxy, and the conversion to QString
    // does the decoding. With auto, hasError() would be asked before any byte was read.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw QvFormatError(themeText(QV_TR_KEY("Ce fichier n’est pas un texte UTF-8 valide.")));
    Json document;
    try {
        document = qv::parseJson(text.toUtf8());
    } catch (const qv::JsonError&) {
        throw QvFormatError(themeText(QV_TR_KEY("Thème JSON invalide.")));
    }
    // Valid JSON can still be a list or a bare number, such as [] or 3, and fromJson is given
    // objects only.
    if (!document.is_object())
        throw QvFormatError(themeText(QV_TR_KEY("Thème JSON invalide.")));
    return QvCustomTheme::fromJson(document);
}

} // namespace

PersonalThemeSettingsModel::PersonalThemeSettingsModel(QObject* parent)
    : PersonalThemeSettingsModel(PersonalThemeService::instance(), parent)
{
}

// The service comes by reference, so it exists here, but it is kept as a QPointer and can vanish
// later; that is why the methods test it again.
PersonalThemeSettingsModel::PersonalThemeSettingsModel(PersonalThemeService& service, QObject* parent)
    : QObject(parent), _service(&service)
{
    connect(&service, &PersonalThemeService::changed, this, &PersonalThemeSettingsModel::changed);
}

bool PersonalThemeSettingsModel::switchOn() const
{
    // Both conditions are needed: an enabled service without a theme shows the switch as off.
    return _service && _service->enabled() && _service->hasTheme();
}

bool PersonalThemeSettingsModel::hasTheme() const
{
    return _service && _service->hasTheme();
}

// Takes ownership of the task, which then lives in this coroutine's frame until it ends.
// Exceptions of any type stop here, so callers can detach the result without handling errors.
QCoro::Task<void> PersonalThemeSettingsModel::store(QCoro::Task<void> change)
{
    QPointer<PersonalThemeSettingsModel> self(this);
    try {
        co_await std::move(change);
    } catch (...) {
        if (self)
            emit self->notice(themeText(QV_TR_KEY("Impossible d’enregistrer le thème sur cet appareil.")));
    }
}

void PersonalThemeSettingsModel::setEnabled(bool enabled)
{
    if (_service && hasTheme())
        qv::startDetached(store(_service->setEnabled(enabled)));
}

void PersonalThemeSettingsModel::applyEdited(const QString& base, const QVariantList& fields)
{
    if (!_service)
        return;
    QvColorMap colors;
    for (const QVariant& field : fields) {
        // An entry that is not a map, or lacks a member, yields empty strings rather than an error
        // here; QvCustomTheme receives them as they are.
        const QVariantMap map = field.toMap();
        colors.emplace_back(map.value(QStringLiteral("key")).toString(), map.value(QStringLiteral("value")).toString());
    }
    // Covers a refusal thrown while the theme is being built, before there is a task for store()
    // to watch. Failures inside the service's task are reported by store() instead.
    try {
        qv::startDetached(store(_service->setTheme(QvCustomTheme(base, colors))));
    } catch (const QvFormatError&) {
        emit notice(themeText(QV_TR_KEY("Impossible d’enregistrer le thème sur cet appareil.")));
    }
}

void PersonalThemeSettingsModel::reset()
{
    if (_service)
        qv::startDetached(store(_service->reset()));
}

void PersonalThemeSettingsModel::exportTheme()
{
    qv::startDetached(exportTask());
}

QCoro::Task<void> PersonalThemeSettingsModel::exportTask()
{
    if (!_service || !_service->theme())
        co_return;
    QPointer<PersonalThemeSettingsModel> self(this);
    try {
        // The bytes are produced before the dialog opens, so the file holds the theme as it was at
        // the click, even if it is edited or reset meanwhile.
        const QByteArray bytes = QByteArray::fromStdString(_service->theme()->toJson().dump(2));
        QCoro::Task<std::optional<QString>> saving = qv::files::FilePicker::saveFile(
            bytes, themeText(QV_TR_KEY("Exporter mon thème Quorvane")), QStringLiteral("mon-theme-quorvane.json"));
        // The returned path is not used: an empty result ends as quietly as a saved file, and only
        // an exception gives a notice.
        co_await saving;
    } catch (...) {
        if (self)
            emit self->notice(themeText(QV_TR_KEY("Impossible d’exporter ce thème.")));
    }
}

void PersonalThemeSettingsModel::importTheme()
{
    qv::startDetached(importTask());
}

QCoro::Task<void> PersonalThemeSettingsModel::importTask()
{
    QPointer<PersonalThemeSettingsModel> self(this);
    // Declared outside the try so that storing happens after it. A storage failure then gets the
    // notice from store(), not the one about an unusable file.
    std::optional<QvCustomTheme> theme;
    try {
        std::optional<std::vector<std::string>> json = std::vector<std::string>{"json"};
        QCoro::Task<std::optional<qv::files::PlatformFile>> picking = qv::files::FilePicker::pickFile(
            qv::files::FileType::custom, json, themeText(QV_TR_KEY("Importer un thème Quorvane")));
        const std::optional<qv::files::PlatformFile> picked = co_await picking;
        const std::optional<QString> path = picked ? picked->path() : std::nullopt;
        // No file picked and a file without a local path both end without a notice, as does a
        // panel closed while the dialog was open.
        if (!path || !self)
            co_return;
        // Refused before reading when too large; a file that grew meanwhile is refused the same way.
        if (QFileInfo(*path).size() > kPersonalThemeFileCap)
            throw QvFormatError(themeText(kThemeTooLarge));
        QFile file(*path);
        // The exception's text is not shown; it only leads to the general import notice below.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        theme = personalThemeFromBytes(file.read(kPersonalThemeFileCap + 1));
    } catch (const QvFormatError& refusal) {
        // The theme document's refusals are French keys; the panel's own are translated already, and a
        // translated text is no key, so it stays as it is.
        if (self)
            emit self->notice(AppLanguage::current().text(refusal.message()));
        co_return;
    } catch (...) {
        if (self)
            emit self->notice(
                themeText(QV_TR_KEY("Impossible d’importer ce thème. Choisissez un fichier JSON Quorvane de 16 Ko maximum.")));
        co_return;
    }
    // The theme is set whenever this line is reached, since each failure above has returned. The
    // panel and its service are tested again because the dialog may have been open for long.
    if (self && self->_service)
        co_await self->store(self->_service->setTheme(*theme));
}

} // namespace qv::settings
