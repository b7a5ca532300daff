/*
 * Keeps the form of the create-server dialog and runs its two slow steps: picking and uploading an
 * image, and creating the server. The setters clip and store text, then emit the single `changed`
 * signal shared by the properties. The slow steps are coroutines that can outlast the dialog, so
 * they look again at the object and at `_shown` before they store a result or report one. While
 * `_creating` is set, template choices, new picks and a second submit are turned away.
 */
#include "ui/servers/create_server_dialog_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/busy_step.h"
#include "ui/servers/server_templates.h"

#include <QPointer>

CreateServerDialogModel::CreateServerDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
    // The preview's role line is joined here, in the interface language.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &CreateServerDialogModel::changed);
}

void CreateServerDialogModel::setName(const QString& name)
{
    // The cut comes before the comparison: text that differs only beyond the limit gives the
    // stored name again, so nothing is emitted and a bound field isn't written back in a loop.
    const QString kept = qv::cutCodePoints(name, maxNameLength);
    if (kept == _name)
        return;
    _name = kept;
    emit changed();
}

void CreateServerDialogModel::setDescription(const QString& description)
{
    const QString kept = qv::cutCodePoints(description, maxDescriptionLength);
    if (kept == _description)
        return;
    _description = kept;
    emit changed();
}

bool CreateServerDialogModel::showTemplates() const
{
    return _access->templatesEnabled();
}

QVariantList CreateServerDialogModel::templates() const
{
    // chooseTemplate() stores the id as it came, so it is normalized here before it is compared
    // with the ids of the definitions.
    const QString highlighted = normalizeServerTemplate(_templateId);
    QVariantList list;
    for (const ServerTemplateDefinition& definition : serverTemplates())
        list.append(QVariantMap{{QStringLiteral("id"), definition.id},
                                {QStringLiteral("name"), definition.name},
                                {QStringLiteral("description"), definition.description},
                                {QStringLiteral("icon"), definition.icon},
                                {QStringLiteral("selected"), definition.id == highlighted}});
    return list;
}

QVariantMap CreateServerDialogModel::preview() const
{
    const ServerTemplateDefinition& definition = serverTemplate(_templateId);
    QVariantList categories;
    for (const ServerTemplateCategory& category : definition.categories) {
        QVariantList channels;
        for (const ServerTemplateChannel& channel : category.channels)
            channels.append(QVariantMap{{QStringLiteral("name"), channel.name}, {QStringLiteral("kind"), channel.kind}});
        categories.append(QVariantMap{{QStringLiteral("name"), category.name}, {QStringLiteral("channels"), channels}});
    }
    // Roles are translated one by one because the joined line is no longer a key that the view
    // could look up. Two roles give "A · B", none gives "".
    QStringList roles;
    for (const QString& role : definition.roles)
        roles.append(AppLanguage::current().text(role));
    return {{QStringLiteral("name"), definition.name},
            {QStringLiteral("note"), serverTemplateAccessNote(definition)},
            {QStringLiteral("roles"), roles.join(QStringLiteral(" · "))},
            {QStringLiteral("categories"), categories}};
}

QString CreateServerDialogModel::iconLabel() const
{
    return _iconPath ? QStringLiteral(QV_TR_KEY("Icône ajoutée")) : QStringLiteral(QV_TR_KEY("Ajouter une icône"));
}

QString CreateServerDialogModel::bannerLabel() const
{
    return _bannerPath ? QStringLiteral(QV_TR_KEY("Bannière ajoutée")) : QStringLiteral(QV_TR_KEY("Ajouter une bannière"));
}

QString CreateServerDialogModel::submitLabel() const
{
    return _creating ? QStringLiteral(QV_TR_KEY("Création…")) : QStringLiteral(QV_TR_KEY("Créer"));
}

double CreateServerDialogModel::templateCardWidth(double availableWidth)
{
    return serverTemplateCardWidth(availableWidth);
}

void CreateServerDialogModel::chooseTemplate(const QString& id)
{
    if (_creating)
        return;
    // The id is stored unchecked, and `changed` goes out even for the same id. A choice during a
    // creation is refused above, so the highlight can't drift from the template being sent.
    _templateId = id;
    emit changed();
}

void CreateServerDialogModel::pickIcon()
{
    if (!_creating)
        qv::startDetached(pick(false));
}

void CreateServerDialogModel::pickBanner()
{
    if (!_creating)
        qv::startDetached(pick(true));
}

void CreateServerDialogModel::submitNow()
{
    qv::startDetached(submit());
}

void CreateServerDialogModel::dismiss()
{
    // Nothing is cancelled here: a running upload or creation goes on, and pick() and submit()
    // drop its result when they find the flag cleared.
    _shown = false;
}

QCoro::Task<void> CreateServerDialogModel::pick(bool banner)
{
    // The dialog can be destroyed while the picker is open. The weak pointer shows that, and the
    // own copy of the access keeps it alive for the upload.
    QPointer<CreateServerDialogModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const std::optional<QString> file = co_await access->pickImage();
    if (!self || !self->_shown || !file || file->isEmpty())
        co_return;
    try {
        const QString path = co_await access->uploadServerMedia(*file, banner);
        if (!self || !self->_shown)
            co_return;
        (banner ? self->_bannerPath : self->_iconPath) = path;
        emit self->changed();
    } catch (const QvApiException& error) {
        // The stored path stays as it was; the form stays usable.
        if (self && self->_shown)
            emit self->notice(error.message());
    }
}

QCoro::Task<void> CreateServerDialogModel::submit()
{
    // submitNow() doesn't look at `_creating`, so this test is what stops a double click from
    // creating two servers.
    if (_creating)
        co_return;
    qv::StaleGuard stillShown(this);
    stillShown.require([this] { return _shown; });
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    bool created = false;
    QCoro::Task<void> creating = qv::runBusyStep(
        stillShown, [this](bool busy) { _creating = busy; emit changed(); }, [this](QString text) { emit notice(text); },
        [this, access, &created]() -> QCoro::Task<void> {
            // With templates off, "blank" is sent whatever id was chosen before.
            const QString templateId = access->templatesEnabled() ? _templateId : QStringLiteral("blank");
            co_await access->createServer(_name, _description, _iconPath, _bannerPath, templateId);
            // Reached only when createServer() didn't throw; after a failure the flag stays false
            // and the dialog stays open for another try.
            created = true;
        });
    co_await creating;
    if (created && stillShown.stillCurrent()) {
        // Cleared before `finished`, so an upload still on its way finds the dialog closed.
        _shown = false;
        emit finished();
    }
}
