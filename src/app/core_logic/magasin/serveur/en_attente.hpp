// A till's saves kept on its own disk while its server cannot take them: one small file each in
// donnee/en-attente/, written crash-safely, which the folder's next session (or
// boutique-init --envoyer) sends once, by its token.
#pragma once

#include <string>
#include <vector>

/// Where a folder keeps its saves pending, and those it set aside.
inline constexpr const char* DOSSIER_EN_ATTENTE = "donnee/en-attente";
inline constexpr const char* DOSSIER_MIS_DE_COTE = "donnee/en-attente/refusees";

/// How long a kept save may still be sent: the server's history of saves may be pruned past it,
/// and its token would then not be found.
inline constexpr long long AGE_MAX_GARDEE_S = 90LL * 24 * 60 * 60;

/// A till's save as it is kept: what the server needs to apply it once, on what it holds then.
struct SauvegardeGardee {
    std::string jeton;
    std::string identite;  // the shop's, as the session opened it
    int client = 0;
    float lu = 0;  // the kitty read once the client was held
    float fin = 0;
    float credits = 0;
    float deduction = 0;
    long long moment = 0;  // when it was kept, in seconds since the epoch
    std::string fichier;   // where it is kept (set by the readers)
};

/// Keeps `s` in donnee/en-attente/ (made as donnee/ is, if need be), under its token's name,
/// written whole and synced before it has its name, with donnee/serveur.conf's group, mode and
/// ACL. 0, or the errno of what failed.
int garderSauvegarde(const SauvegardeGardee& s);

/// Removes the kept save of token `jeton`, once it landed.
void oublierSauvegarde(const std::string& jeton);

/// The saves kept in donnee/en-attente/, in the order of their names; a file that does not read
/// as one (a temporary left by a run cut off while writing) is none.
std::vector<SauvegardeGardee> sauvegardesGardees();

/// Whether a save of client `numero` is kept here.
bool sauvegardeGardeePour(int numero);

/// Moves the kept save `s` into donnee/en-attente/refusees/ (made if need be). 0, or an errno.
int mettreDeCote(const SauvegardeGardee& s);
