#pragma once
// The seven translation tables, searched in a fixed order for a language: four French-keyed catalogues whose
// rows give English, German and Italian, and three language-keyed tables. Each table is read from its data
// file on the first lookup that reaches it and kept for the life of the process; a lookup reads only the
// tables that can hold its language (none for French, the catalogues only for English, German and Italian),
// so that a French interface starts without parsing any of them.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class QvTranslationTables
{
public:
    static const QvTranslationTables& shared();
    // A set of its own, read as lazily as the shared one.
    QvTranslationTables() = default;

    // The translation of the French key in the language, from the first table that has it; none when no
    // table has it (French has no table: a French interface shows the keys).
    std::optional<QString> lookup(const QString& code, const QString& key) const;

    // Table names in lookup order ("core", "study", "servers", "motion", "chat", "settings", "extended").
    static const QStringList& order();
    // Whether the named table is a catalogue of rows French key → [English, German, Italian] (the others are
    // keyed by language).
    static bool isCatalogue(const QString& name);
    // language → (French key → text) of one table, built on first use.
    const QHash<QString, QHash<QString, QString>>& table(int index) const;
    // Whether the table has been read from its data file.
    bool isRead(int index) const { return _tables[index].has_value(); }

private:
    mutable std::optional<QHash<QString, QHash<QString, QString>>> _tables[7];
};
