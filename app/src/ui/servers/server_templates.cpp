/*
 * Holds the fixed table of server templates and the small rules the picker draws from it. An id is
 * first reduced to one the table contains, with "blank" as the catch-all, so a lookup hands back
 * an entry for unknown text too. Names, descriptions and access notes leave here as translation
 * keys, which still have to be translated for display.
 */
#include "ui/servers/server_templates.h"

#include "l10n/translation_key.h"

// The names of the categories, channels and roles are keys: the preview shows them in the interface
// language, as the templates' descriptions name them.
const std::vector<ServerTemplateDefinition>& serverTemplates()
{
    // Built on the first call and constant afterwards, so references to its entries stay valid
    // while the program runs. The braces fill ServerTemplateDefinition by position, so a field
    // moved or inserted in that struct must be moved or inserted here too.
    static const std::vector<ServerTemplateDefinition> templates{
        {QStringLiteral("blank"), QStringLiteral(QV_TR_KEY("Partir de zéro")),
         QStringLiteral(QV_TR_KEY("Un salon général, aucun rôle ajouté. Vous organisez le reste librement.")),
         QStringLiteral("sparkles"),
         {{QStringLiteral(QV_TR_KEY("Général")), {{QStringLiteral(QV_TR_KEY("général")), QStringLiteral("text")}}}},
         {},
         false},
        {QStringLiteral("community"), QStringLiteral(QV_TR_KEY("Communauté")),
         QStringLiteral(QV_TR_KEY("Accueillez vos membres avec des annonces, un forum et des espaces vocaux.")),
         QStringLiteral("groups"),
         {{QStringLiteral(QV_TR_KEY("Accueil")),
           {{QStringLiteral(QV_TR_KEY("bienvenue")), QStringLiteral("text")}, {QStringLiteral(QV_TR_KEY("annonces")), QStringLiteral("announcement")}}},
          {QStringLiteral(QV_TR_KEY("Échanges")),
           {{QStringLiteral(QV_TR_KEY("général")), QStringLiteral("text")},
            {QStringLiteral(QV_TR_KEY("discussions")), QStringLiteral("forum")},
            {QStringLiteral(QV_TR_KEY("Salon vocal")), QStringLiteral("voice")}}}},
         {QStringLiteral(QV_TR_KEY("Membre")), QStringLiteral(QV_TR_KEY("Modération"))},
         false},
        {QStringLiteral("friends"), QStringLiteral(QV_TR_KEY("Groupe d’amis")),
         QStringLiteral(QV_TR_KEY("Des conversations simples, des médias et deux vocaux pour se retrouver.")),
         QStringLiteral("heart"),
         {{QStringLiteral(QV_TR_KEY("Entre amis")),
           {{QStringLiteral(QV_TR_KEY("général")), QStringLiteral("text")}, {QStringLiteral(QV_TR_KEY("photos-et-liens")), QStringLiteral("text")}}},
          {QStringLiteral(QV_TR_KEY("Vocaux")),
           {{QStringLiteral(QV_TR_KEY("Salon vocal")), QStringLiteral("voice")}, {QStringLiteral(QV_TR_KEY("En jeu")), QStringLiteral("voice")}}}},
         {QStringLiteral(QV_TR_KEY("Ami"))},
         false},
        {QStringLiteral("classroom"), QStringLiteral(QV_TR_KEY("Classe")),
         QStringLiteral(QV_TR_KEY("Les élèves lisent et écoutent ; le rôle Enseignant permet de publier et de parler, "
                                  "sans administrer le serveur.")),
         QStringLiteral("school"),
         {{QStringLiteral(QV_TR_KEY("La classe")),
           {{QStringLiteral(QV_TR_KEY("informations")), QStringLiteral("text")},
            {QStringLiteral(QV_TR_KEY("ressources")), QStringLiteral("text")},
            {QStringLiteral(QV_TR_KEY("questions")), QStringLiteral("forum")}}},
          {QStringLiteral(QV_TR_KEY("Cours")), {{QStringLiteral(QV_TR_KEY("Salle de cours")), QStringLiteral("voice")}}}},
         {QStringLiteral(QV_TR_KEY("Élève")), QStringLiteral(QV_TR_KEY("Enseignant"))},
         true},
    };
    return templates;
}

QString normalizeServerTemplate(const QString& id)
{
    // The match is exact and case-sensitive: "community" comes back as it is, while "Community" or
    // an empty id falls through to "blank".
    for (const ServerTemplateDefinition& definition : serverTemplates())
        if (definition.id == id)
            return id;
    return QStringLiteral("blank");
}

const ServerTemplateDefinition& serverTemplate(const QString& id)
{
    // Normalizing first means the loop below finds its entry as long as the table keeps one with
    // the id "blank".
    const QString known = normalizeServerTemplate(id);
    for (const ServerTemplateDefinition& definition : serverTemplates())
        if (definition.id == known)
            return definition;
    // Reached only if the table had no "blank" entry; the first entry then stands in, so a
    // reference can still be returned.
    return serverTemplates().front();
}

double serverTemplateCardWidth(double availableWidth)
{
    // At 440 each card gets 440 / 2 - 5 = 215, so a pair takes 430 and leaves 10 for the gap; at
    // 439 a single card takes all 439.
    return availableWidth >= 440 ? availableWidth / 2 - 5 : availableWidth;
}

QString serverTemplateAccessNote(const ServerTemplateDefinition& definition)
{
    // Tested before the id, so the flag alone selects this note. Its text names the roles Élève
    // and Enseignant, which ties it to the roles of the "classroom" entry.
    if (definition.restricted)
        return QStringLiteral(QV_TR_KEY("Nouveaux membres : rôle Élève, lecture et écoute. Attribuez Enseignant pour "
                                        "autoriser l’écriture et la parole. Le fondateur garde la gestion du serveur."));
    if (definition.id == u"blank")
        return QStringLiteral(QV_TR_KEY("Aucun rôle supplémentaire. Le fondateur garde la gestion du serveur."));
    // What remains is "community" and "friends", the unrestricted templates that list roles.
    return QStringLiteral(QV_TR_KEY("Le rôle d’accueil est attribué aux nouveaux membres. Aucun rôle d’administration "
                                    "n’est attribué automatiquement."));
}
