#pragma once
// The four templates a new server can start from. They only drive the picker and its preview: the request
// carries the template id alone and the server prepares the categories, channels and roles itself.
#include <QString>
#include <QStringList>
#include <vector>

struct ServerTemplateChannel
{
    QString name;
    // "text", "announcement", "forum" or "voice".
    QString kind;
};

struct ServerTemplateCategory
{
    QString name;
    std::vector<ServerTemplateChannel> channels;
};

struct ServerTemplateDefinition
{
    QString id;
    QString name;
    QString description;
    // The picker's icon name.
    QString icon;
    std::vector<ServerTemplateCategory> categories;
    QStringList roles;
    bool restricted = false;
};

const std::vector<ServerTemplateDefinition>& serverTemplates();
// The text itself when it names one of the templates, else "blank".
QString normalizeServerTemplate(const QString& id);
const ServerTemplateDefinition& serverTemplate(const QString& id);
// The width of one template card: two columns from 440 pixels on (half the width minus 5), else one.
double serverTemplateCardWidth(double availableWidth);
// The access note of the preview (a key of the catalogues).
QString serverTemplateAccessNote(const ServerTemplateDefinition& definition);
