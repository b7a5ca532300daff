#pragma once
// The state of an emoji sheet: the composer's emoji library or the card's reaction picker. Both are built the
// same way (search text, selected group, chips, entries shown, grid columns); the picker's table and look
// are settings of the same state. It starts afresh with each sheet: Visages, an empty search.
#include "models/emoji_groups.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv::pickers {

class EmojiSheetModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(EmojiSheetState)
    // False: the library (ten groups); true: the reaction picker (five groups).
    Q_PROPERTY(bool reactionPicker READ reactionPicker WRITE setReactionPicker NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(int selectedGroup READ selectedGroup NOTIFY changed)
    // One map per chip: name, icon, selected.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QStringList emojis READ emojis NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool showsCount READ showsCount NOTIFY changed)
    // "Aucun emoji trouvé." when the library finds nothing; the picker leaves its grid empty.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(int maxColumns READ maxColumns NOTIFY changed)

public:
    explicit EmojiSheetModel(QObject* parent = nullptr);

    bool reactionPicker() const { return _reactionPicker; }
    void setReactionPicker(bool reactionPicker);
    const QString& search() const { return _search; }
    void setSearch(const QString& search);
    int selectedGroup() const { return _selected; }
    QVariantList groups() const;
    const QStringList& emojis() const { return _shown; }
    int count() const { return int(_shown.size()); }
    QString title() const;
    QString hint() const;
    bool showsCount() const { return !_reactionPicker; }
    QString emptyText() const;
    QString footer() const;
    int maxColumns() const { return _reactionPicker ? 10 : 11; }

    // Chooses a chip: its group, and the search cleared.
    Q_INVOKABLE void chooseGroup(int index);
    Q_INVOKABLE int columns(double width) const;
    // The sheet's height for a screen: its height less the bottom inset and the top safe area, 240 to 620.
    Q_INVOKABLE static double sheetHeight(double screenHeight, double bottomInset, double topPadding);

signals:
    void changed();

private:
    const std::vector<QvEmojiGroup>& table() const;
    void update();

    bool _reactionPicker = false;
    QString _search;
    int _selected = 0;
    QStringList _shown;
};

} // namespace qv::pickers
