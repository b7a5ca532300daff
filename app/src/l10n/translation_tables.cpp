/*
 * Finds the text for a language code and a French key in seven JSON tables held as Qt resources.
 * The search goes through the tables in order and loads one when it first reaches it; loading
 * brings both file layouts to the same shape, language to key to text. The slots are filled from
 * const methods without a lock, so calls on one object must not overlap between threads.
 */
#include "l10n/translation_tables.h"

#include "core/json.h"
#include "core/log.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace {
// Catalogue rows are French key → [English, German, Italian].
const char* const catalogueLanguages[] = {"en", "de", "it"};

QHash<QString, QHash<QString, QString>> load(const QString& name, bool catalogue)
{
    QHash<QString, QHash<QString, QString>> byLanguage;
    QFile file(QStringLiteral(":/quorvane/l10n/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUi) << "missing translation table" << name;
        return byLanguage;
    }
    const auto document = qv::tryParseJson(file.readAll());
    if (!document || !document->is_object()) {
        qCWarning(lcUi) << "unreadable translation table" << name;
        return byLanguage;
    }
    if (catalogue) {
        // The position in a row gives the language. A row that does not have three entries is left
        // out; in a row of three, an entry that is not a text is missing for its own language
        // only.
        for (int i = 0; i < 3; ++i) {
            auto& texts = byLanguage[QString::fromLatin1(catalogueLanguages[i])];
            for (const auto& [key, row] : document->items())
                if (row.is_array() && row.size() == 3 && row[i].is_string())
                    texts.insert(QString::fromStdString(key), qv::toQString(row[i]));
        }
    } else {
        for (const auto& [code, texts] : document->items()) {
            if (!texts.is_object())
                continue;
            auto& out = byLanguage[QString::fromStdString(code)];
            for (const auto& [key, text] : texts.items())
                if (text.is_string())
                    out.insert(QString::fromStdString(key), qv::toQString(text));
        }
    }
    return byLanguage;
}
} // namespace

const QvTranslationTables& QvTranslationTables::shared()
{
    static const QvTranslationTables tables;
    return tables;
}

const QStringList& QvTranslationTables::order()
{
    // The slot array and the loop in lookup both count on seven names, and a name's position is
    // its table index.
    static const QStringList names{"core", "study", "servers", "motion", "chat", "settings", "extended"};
    return names;
}

// Decides both how a file is read and which tables lookup skips, so it must agree with the layout
// of the files.
bool QvTranslationTables::isCatalogue(const QString& name)
{
    return name == u"core" || name == u"servers" || name == u"chat" || name == u"settings";
}

const QHash<QString, QHash<QString, QString>>& QvTranslationTables::table(int index) const
{
    auto& slot = _tables[index];
    // An unset slot means not read yet. A failed load leaves a set but empty table, so it is
    // neither tried nor logged again.
    if (!slot) {
        const QString& name = order().at(index);
        slot = load(name, isCatalogue(name));
    }
    return *slot;
}

std::optional<QString> QvTranslationTables::lookup(const QString& code, const QString& key) const
{
    // The keys are French: no table has a French column, and reading them (some 200 KB of JSON) would only
    // delay the first page of a French interface.
    if (code == u"fr")
        return std::nullopt;
    const bool catalogueLanguage = std::any_of(std::begin(catalogueLanguages), std::end(catalogueLanguages),
                                               [&code](const char* language) { return code == QLatin1String(language); });
    for (int i = 0; i < 7; ++i) {
        // For a code such as "es" this leaves study, motion and extended to be read.
        if (!catalogueLanguage && isCatalogue(order().at(i)))
            continue;
        const auto& tables = table(i);
        const auto language = tables.constFind(code);
        if (language == tables.cend())
            continue;
        const auto text = language->constFind(key);
        if (text != language->cend())
            return *text;
    }
    return std::nullopt;
}
