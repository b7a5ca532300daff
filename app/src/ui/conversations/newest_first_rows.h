#pragma once
// The rows of a list model in reverse order, for the message list, which stacks its cards from the bottom up:
// its first row is the source's last (the newest message). Every change of the source is passed on as the
// same change at the mirrored rows (an insertion stays an insertion, a move a move), so the list keeps its
// cards and its position across a refresh as it does over the source itself.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qv::conversations {

class NewestFirstRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit NewestFirstRows(QObject* parent = nullptr);

    QAbstractItemModel* source() const { return _source; }
    void setSource(QAbstractItemModel* source);

    // The source's row shown at `row`, and back (the same mirror both ways); -1 when out of range.
    Q_INVOKABLE int sourceRow(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();

private:
    int sourceCount() const;

    QPointer<QAbstractItemModel> _source;
    // Whether the move the source announced was passed on (its end is then passed on too).
    bool _moving = false;
};

} // namespace qv::conversations
