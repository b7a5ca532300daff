/*
 * Keeps the sticker packs as the server last returned them and runs the picker's actions on them.
 * Setting the controller creates the binding that requests go through, so it has to happen before
 * load. runLoad, mutate and upload all pass their reply to apply, which replaces the whole pack
 * list, while _busy holds off other changes. Adding a sticker runs from chooseFile through
 * nameRequested and stickerNamed to upload, with _busy held all the way. Picking hands a path to
 * the opener and stays busy until pickFinished.
 */
#include "ui/conversations/pickers/sticker_picker_model.h"

#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/messages/messages_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"

#include <QFileInfo>
#include <QVariantMap>

namespace qv::pickers {

namespace {
// A function-local static is built on first use, so the default can be set before a model exists.
// Each model copies it when constructed; a later change reaches only models made afterwards.
StickerPickerModel::PickFile& defaultStickerFilePicker()
{
    static StickerPickerModel::PickFile picker;
    return picker;
}

QString stickerErrorText(std::exception_ptr failure)
{
    // Rethrowing recovers the exception's type from the pointer. QvApiException comes first so
    // that its own message is shown rather than what().
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    } catch (...) {
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Erreur inconnue.")));
    }
}
} // namespace

StickerPickerModel::StickerPickerModel(QObject* parent) : QObject(parent), _pickFile(defaultStickerFilePicker())
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &StickerPickerModel::changed);
}

StickerPickerModel::~StickerPickerModel() = default;

void StickerPickerModel::setDefaultFilePicker(PickFile pickFile)
{
    defaultStickerFilePicker() = std::move(pickFile);
}

QObject* StickerPickerModel::controllerObject() const
{
    return _controller.data();
}

void StickerPickerModel::setControllerObject(QObject* controller)
{
    _controller = pickerControllerOf(controller);
    // Dropped before the test below, so that without a signed-in member channel() throws instead
    // of going on with the earlier account.
    _binding.reset();
    // Bound to the member who opened the picker: every request carries the id and stops if it changes.
    if (_controller && _controller->user()) {
        // The check captures a weak pointer and the id by value, not the model, because a running
        // upload can keep the binding alive after the picker is gone.
        const QPointer<AppController> owner = _controller;
        const qint64 member = _controller->user()->id();
        _binding = std::make_shared<AccountBinding>(_controller->server().transport(), member, [owner, member] {
            return owner && owner->user() && owner->user()->id() == member;
        });
    }
    emit changed();
}

void StickerPickerModel::setCanPick(bool canPick)
{
    if (_canPick == canPick)
        return;
    _canPick = canPick;
    emit changed();
}

bool StickerPickerModel::isStickerMediaPath(const QString& path)
{
    // The file name is 48 lowercase hex digits and one of three extensions; an uppercase digit or
    // ".jpg" fails.
    static const QRegularExpression pattern = wholeRegex(QStringLiteral("uploads/stickers/[a-f0-9]{48}\\.(png|webp|gif)"));
    return wholeMatch(pattern, path);
}

qint64 StickerPickerModel::idOf(const qv::Json& value)
{
    bool ok = false;
    const qint64 id = qvTextForm(value).toLongLong(&ok);
    return ok ? id : 0;
}

QString StickerPickerModel::nameError(const QString& name)
{
    bool control = false;
    // Looks at the untrimmed name, so a tab or line break at either end is refused even though
    // trimming would remove it.
    for (const QChar c : name)
        control = control || c.unicode() < 0x20 || c.unicode() == 0x7F;
    return name.trimmed().isEmpty() || control ? QStringLiteral(QV_TR_KEY("Choisissez un nom sans caractère de contrôle.")) : QString();
}

const qv::Json* StickerPickerModel::selectedPack() const
{
    if (!_selected)
        return nullptr;
    // The selection is stored as an id, so it still finds its pack when a reply brings the packs
    // in another order. The returned pointer goes into _packs and is valid only until apply
    // replaces the list.
    for (const qv::Json& pack : _packs)
        if (idOf(models::field(pack, "id")) == *_selected)
            return &pack;
    return nullptr;
}

QVariantList StickerPickerModel::packList() const
{
    QVariantList list;
    for (const qv::Json& pack : _packs)
        list.push_back(QVariantMap{{QStringLiteral("id"), idOf(models::field(pack, "id"))},
                                   {QStringLiteral("name"), models::textOf(pack, "name")}});
    return list;
}

int StickerPickerModel::selectedIndex() const
{
    const qv::Json* pack = selectedPack();
    // The pointer lies inside the vector's contiguous storage, so the distance from its start is
    // the index: the third pack gives 2.
    return pack ? int(pack - _packs.data()) : -1;
}

QVariantList StickerPickerModel::stickers() const
{
    QVariantList list;
    const qv::Json* pack = selectedPack();
    if (!pack)
        return list;
    for (const qv::Json& sticker : models::mapList(models::field(*pack, "stickers"))) {
        const QString path = models::textOf(sticker, "file_path");
        // A sticker whose path fails the check still gets a row and counts towards the limit, but
        // with an empty source, so no image is requested for it.
        const bool valid = isStickerMediaPath(path);
        list.push_back(QVariantMap{{QStringLiteral("id"), idOf(models::field(sticker, "id"))},
                                   {QStringLiteral("name"), models::textOf(sticker, "name")},
                                   {QStringLiteral("path"), path},
                                   {QStringLiteral("valid"), valid},
                                   {QStringLiteral("source"), valid ? pickerMediaSource(_controller.data(), path) : QUrl()}});
    }
    return list;
}

QString StickerPickerModel::packLine() const
{
    const AppLanguage& language = AppLanguage::current();
    // Only a key is chosen here; it is translated on its own before it goes into the line. The 20
    // in that line is plain text and has to change together with maxStickers.
    const QString mode = managingMode() ? QStringLiteral(QV_TR_KEY("Pack personnel"))
                                        : QStringLiteral(QV_TR_KEY("Ajout au brouillon, sans envoi automatique."));
    return language.text(QStringLiteral(QV_TR_KEY("{count} / 20 stickers · {mode}")),
                         {{QStringLiteral("count"), QString::number(stickers().size())},
                          {QStringLiteral("mode"), language.text(mode)}});
}

QString StickerPickerModel::createLabel() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Créer un pack ({count} / 10)")),
                                       {{QStringLiteral("count"), QString::number(_packs.size())}});
}

bool StickerPickerModel::canAddSticker() const
{
    return !_busy && hasSelection() && stickers().size() < maxStickers;
}

ApiChannel& StickerPickerModel::channel()
{
    // The coroutines call this inside their try blocks, so the exception ends up as the picker's
    // error text.
    if (!_binding)
        throw QvApiException(QStringLiteral(QV_TR_KEY("Le compte actif a changé.")));
    return *_binding;
}

void StickerPickerModel::apply(const qv::Json& reply)
{
    _packs = models::mapList(models::field(reply, "packs"));
    // The selection stays if the reply still holds its id. Otherwise the first pack is taken, or
    // none when the list is empty: deleting the selected pack 5 out of 5 and 8 leaves 8 selected.
    if (!selectedPack())
        _selected = _packs.empty() ? std::nullopt : std::optional<qint64>(idOf(models::field(_packs.front(), "id")));
}

void StickerPickerModel::load()
{
    startPickerWork(runLoad(), "sticker packs");
}

QCoro::Task<void> StickerPickerModel::runLoad()
{
    const QPointer<StickerPickerModel> self(this);
    _loading = true;
    _error.clear();
    emit changed();
    try {
        const qv::Json reply = co_await channel().action(QStringLiteral("sticker_packs"));
        if (self)
            apply(reply);
    } catch (...) {
        // A failed load leaves the packs already held in place and only sets the error.
        if (self)
            _error = stickerErrorText(std::current_exception());
    }
    if (self) {
        _loading = false;
        emit changed();
    }
}

QCoro::Task<void> StickerPickerModel::mutate(QString action, qv::Json fields)
{
    const QPointer<StickerPickerModel> self(this);
    // A QCoro task runs at once up to its first suspension, so _busy is already true when the
    // calling method returns, and a second click is turned away.
    _busy = true;
    _error.clear();
    _notice.clear();
    emit changed();
    try {
        const qv::Json reply = co_await channel().action(action, std::move(fields));
        if (self) {
            apply(reply);
            _notice = QStringLiteral(QV_TR_KEY("Modification enregistrée."));
        }
    } catch (...) {
        if (self)
            _error = stickerErrorText(std::current_exception());
    }
    if (self) {
        _busy = false;
        emit changed();
    }
}

void StickerPickerModel::selectIndex(int index)
{
    if (_busy || index < 0 || index >= int(_packs.size()))
        return;
    _selected = idOf(models::field(_packs[std::size_t(index)], "id"));
    emit changed();
}

void StickerPickerModel::toggleManaging()
{
    // Without a pick action managingMode is true whatever _managing holds, so there is nothing to
    // toggle.
    if (_busy || !_canPick)
        return;
    _managing = !_managing;
    emit changed();
}

void StickerPickerModel::createPack(const QString& name)
{
    if (_busy || !nameError(name).isEmpty())
        return;
    qv::Json fields = {{"name", name.trimmed().toStdString()}};
    startPickerWork(mutate(QStringLiteral("create_sticker_pack"), std::move(fields)), "sticker pack");
}

void StickerPickerModel::renamePack(const QString& name)
{
    if (_busy || !selectedPack() || !nameError(name).isEmpty())
        return;
    // A non-null selectedPack() implies that _selected has a value, which makes the dereference
    // valid.
    qv::Json fields = {{"pack_id", *_selected}, {"name", name.trimmed().toStdString()}};
    startPickerWork(mutate(QStringLiteral("rename_sticker_pack"), std::move(fields)), "sticker pack");
}

void StickerPickerModel::deletePack()
{
    if (_busy || !selectedPack())
        return;
    qv::Json fields = {{"pack_id", *_selected}};
    startPickerWork(mutate(QStringLiteral("delete_sticker_pack"), std::move(fields)), "sticker pack");
}

void StickerPickerModel::deleteSticker(const QVariant& stickerId)
{
    if (_busy)
        return;
    qv::Json fields = {{"sticker_id", stickerId.toLongLong()}};
    startPickerWork(mutate(QStringLiteral("delete_sticker"), std::move(fields)), "sticker");
}

void StickerPickerModel::addSticker()
{
    if (!canAddSticker())
        return;
    // The pack id is copied now, so a load that changes the selection while the file dialog is
    // open does not send the sticker to another pack.
    startPickerWork(chooseFile(*_selected), "sticker file");
}

QCoro::Task<void> StickerPickerModel::chooseFile(qint64 packId)
{
    const QPointer<StickerPickerModel> self(this);
    _busy = true;
    _error.clear();
    _notice.clear();
    emit changed();
    // Tells whether the name step follows. If it does, _busy stays true on leaving, and
    // stickerNamed or stickerNameCancelled has to be called to release it; a dismissed dialog or
    // an error releases it below.
    bool naming = false;
    try {
        std::optional<QString> file;
        if (_pickFile) {
            const QStringList extensions = {QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("gif")};
            file = co_await _pickFile(extensions);
        }
        if (self && file && !file->isEmpty()) {
            // A file of exactly 1,048,576 bytes passes, one byte more does not. The throw is
            // caught below and shown as the error.
            if (QFileInfo(*file).size() > maxFileBytes)
                throw QvApiException(QStringLiteral(QV_TR_KEY("Un sticker doit peser au maximum 1 Mio.")));
            // Stored before the signal, because a directly connected slot may answer with
            // stickerNamed before emit returns.
            _pendingFile = std::make_pair(*file, packId);
            naming = true;
            emit nameRequested(QStringLiteral(QV_TR_KEY("Nom du sticker")));
        }
    } catch (...) {
        if (self)
            _error = stickerErrorText(std::current_exception());
    }
    if (self && !naming) {
        _busy = false;
        emit changed();
    }
}

void StickerPickerModel::stickerNamed(const QString& name)
{
    // A refused name ends the whole addition like a cancel: the file is forgotten and _busy is
    // released.
    if (!_pendingFile || !nameError(name).isEmpty())
        return stickerNameCancelled();
    // The pair is copied out first, since the reset destroys the stored one.
    const auto [file, pack] = *_pendingFile;
    _pendingFile.reset();
    startPickerWork(upload(file, name.trimmed(), pack), "sticker upload");
}

void StickerPickerModel::stickerNameCancelled()
{
    _pendingFile.reset();
    _busy = false;
    emit changed();
}

QCoro::Task<void> StickerPickerModel::upload(QString file, QString name, qint64 packId)
{
    // _busy is not set here: it is still held from chooseFile, and this coroutine releases it at
    // the end.
    const QPointer<StickerPickerModel> self(this);
    try {
        // The binding is kept by the request: closing the picker leaves the upload to finish.
        std::shared_ptr<ApiChannel> binding = _binding;
        if (!binding)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le compte actif a changé.")));
        MessagesApi messages(*binding);
        const qv::Json reply = co_await messages.uploadSticker(file, name, packId);
        if (self) {
            apply(reply);
            _notice = QStringLiteral(QV_TR_KEY("Sticker ajouté."));
        }
    } catch (...) {
        if (self)
            _error = stickerErrorText(std::current_exception());
    }
    if (self) {
        _busy = false;
        emit changed();
    }
}

void StickerPickerModel::pick(const QString& path)
{
    if (_busy || !_canPick || !isStickerMediaPath(path))
        return;
    // Held until the opener calls pickFinished, so a second sticker cannot be picked while the
    // first is being added.
    _busy = true;
    _error.clear();
    _notice = QStringLiteral(QV_TR_KEY("Ajout au brouillon…"));
    emit changed();
    emit pickRequested(path);
}

void StickerPickerModel::pickFinished(const QString& failure)
{
    if (!_busy)
        return;
    _busy = false;
    // An empty text means success and asks for the picker to close. With a failure text it stays
    // open, no longer busy, so the member can pick again.
    if (failure.isEmpty()) {
        emit changed();
        emit closeRequested();
        return;
    }
    _error = failure;
    emit changed();
}

} // namespace qv::pickers
