#include "ui/conversations/newest_first_rows.h"

namespace qv::conversations {

NewestFirstRows::NewestFirstRows(QObject* parent) : QAbstractListModel(parent) {}

int NewestFirstRows::sourceCount() const
{
    return _source ? _source->rowCount() : 0;
}

int NewestFirstRows::sourceRow(int row) const
{
    const int count = sourceCount();
    return row < 0 || row >= count ? -1 : count - 1 - row;
}

int NewestFirstRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sourceCount();
}

QVariant NewestFirstRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return _source->data(_source->index(sourceRow(index.row()), 0), role);
}

QHash<int, QByteArray> NewestFirstRows::roleNames() const
{
    return _source ? _source->roleNames() : QAbstractListModel::roleNames();
}

void NewestFirstRows::setSource(QAbstractItemModel* source)
{
    if (source == _source)
        return;
    beginResetModel();
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _source = source;
    _moving = false;
    if (_source) {
        QAbstractItemModel* from = _source;
        // Counts are read before the source changes (the "about to" signals), so `n` is the count the view
        // holds: source row r is shown at n - 1 - r, and a gap before source row r is the gap before shown n - r.
        connect(from, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                return;
            const int n = sourceCount();
            beginInsertRows({}, n - first, n - first + (last - first));
        });
        connect(from, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endInsertRows();
        });
        connect(from, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                return;
            const int n = sourceCount();
            beginRemoveRows({}, n - 1 - last, n - 1 - first);
        });
        connect(from, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endRemoveRows();
        });
        connect(from, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex& parent, int first, int last, const QModelIndex& destination, int row) {
                    if (parent.isValid() || destination.isValid())
                        return;
                    const int n = sourceCount();
                    _moving = beginMoveRows({}, n - 1 - last, n - 1 - first, {}, n - row);
                    if (!_moving)
                        beginResetModel();
                });
        connect(from, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex& parent, int, int, const QModelIndex& destination) {
            if (parent.isValid() || destination.isValid())
                return;
            if (_moving)
                endMoveRows();
            else
                endResetModel();
            _moving = false;
        });
        connect(from, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    if (topLeft.parent().isValid())
                        return;
                    const int n = sourceCount();
                    emit dataChanged(index(n - 1 - bottomRight.row()), index(n - 1 - topLeft.row()), roles);
                });
        // A reset or a new layout of the source: the rows are read again.
        connect(from, &QAbstractItemModel::modelAboutToBeReset, this, &NewestFirstRows::beginResetModel);
        connect(from, &QAbstractItemModel::modelReset, this, &NewestFirstRows::endResetModel);
        connect(from, &QAbstractItemModel::layoutAboutToBeChanged, this, &NewestFirstRows::beginResetModel);
        connect(from, &QAbstractItemModel::layoutChanged, this, &NewestFirstRows::endResetModel);
        connect(from, &QObject::destroyed, this, [this] {
            beginResetModel();
            _source = nullptr;
            endResetModel();
            emit sourceChanged();
        });
    }
    endResetModel();
    emit sourceChanged();
}

} // namespace qv::conversations
