#pragma once
// The member's private sticker packs (at most 10 packs of 20 stickers), kept on the server for the account:
// managed here, and, when the picker was opened from the composer, one sticker picked into the draft. Every
// request goes through a client bound to the member who opened the picker; a reply that arrives after the
// picker closed is dropped.
#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppController;
class ApiChannel;

namespace qv::pickers {

class StickerPickerModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StickerPickerState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    // True when the opener passed a pick action (the composer's sticker button).
    Q_PROPERTY(bool canPick READ canPick WRITE setCanPick NOTIFY changed)
    Q_PROPERTY(QVariantList packs READ packList NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    // The selected pack's stickers: id, name, path, valid (a path of the sticker folder), source.
    Q_PROPERTY(QVariantList stickers READ stickers NOTIFY changed)
    Q_PROPERTY(QString packLine READ packLine NOTIFY changed)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(bool canAddSticker READ canAddSticker NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool managingMode READ managingMode NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    using PickFile = std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)>;
    static constexpr int maxPacks = 10;
    static constexpr int maxStickers = 20;
    static constexpr qint64 maxFileBytes = 1'048'576;

    explicit StickerPickerModel(QObject* parent = nullptr);
    ~StickerPickerModel() override;
    // The file dialog the pickers made by QML use; start-up hands it once.
    static void setDefaultFilePicker(PickFile pickFile);
    void setFilePicker(PickFile pickFile) { _pickFile = std::move(pickFile); }

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool canPick() const { return _canPick; }
    void setCanPick(bool canPick);
    QVariantList packList() const;
    int selectedIndex() const;
    bool hasSelection() const { return selectedIndex() >= 0; }
    QVariantList stickers() const;
    QString packLine() const;
    QString createLabel() const;
    bool canCreate() const { return !_busy && !_loading && int(_packs.size()) < maxPacks; }
    bool canAddSticker() const;
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    bool managingMode() const { return _managing || !_canPick; }
    const QString& error() const { return _error; }
    const QString& notice() const { return _notice; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void selectIndex(int index);
    Q_INVOKABLE void toggleManaging();
    Q_INVOKABLE void createPack(const QString& name);
    Q_INVOKABLE void renamePack(const QString& name);
    Q_INVOKABLE void deletePack();
    Q_INVOKABLE void deleteSticker(const QVariant& stickerId);
    // Chooses a file, checks its size, then asks a name (`nameRequested`), then uploads it.
    Q_INVOKABLE void addSticker();
    Q_INVOKABLE void stickerNamed(const QString& name);
    Q_INVOKABLE void stickerNameCancelled();
    // Hands the sticker's path to the opener (`pickRequested`); `pickFinished` tells how that went.
    Q_INVOKABLE void pick(const QString& path);
    Q_INVOKABLE void pickFinished(const QString& failure);

    // The name dialog's rule: empty when the name is accepted, else the message under the field.
    Q_INVOKABLE static QString nameError(const QString& name);
    static bool isStickerMediaPath(const QString& path);
    // A pack or sticker id read leniently: its decimal text, 0 when it does not parse.
    static qint64 idOf(const qv::Json& value);

signals:
    void changed();
    void nameRequested(const QString& title);
    void pickRequested(const QString& path);
    void closeRequested();

private:
    ApiChannel& channel();
    const qv::Json* selectedPack() const;
    void apply(const qv::Json& reply);
    QCoro::Task<void> runLoad();
    QCoro::Task<void> mutate(QString action, qv::Json fields);
    QCoro::Task<void> chooseFile(qint64 packId);
    QCoro::Task<void> upload(QString file, QString name, qint64 packId);

    QPointer<AppController> _controller;
    std::shared_ptr<ApiChannel> _binding;
    PickFile _pickFile;
    bool _canPick = false;
    std::vector<qv::Json> _packs;
    std::optional<qint64> _selected;
    bool _loading = true;
    bool _busy = false;
    bool _managing = false;
    QString _error;
    QString _notice;
    // The file waiting for its name, and the pack it goes to.
    std::optional<std::pair<QString, qint64>> _pendingFile;
};

} // namespace qv::pickers
