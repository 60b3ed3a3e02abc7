// What a login lacks when the server refuses it a right, and what an administrator runs.
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"

#include <libpq-fe.h>

#include <string>

#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"

namespace {

// The login of `connexion`, quoted.
std::string login(pg_conn* connexion) {
    const char* utilisateur = pq().user(connexion);
    // A null user name is quoted as an empty one, since building a std::string from a null pointer
    // is undefined.
    return identifiantCite(connexion, utilisateur != nullptr ? utilisateur : "");
}

// The line's start: the login and what it cannot do on the server.
std::string leRole(pg_conn* connexion, const char* peutPas, const std::string& nomServeur) {
    return "Le rôle " + login(connexion) + " " + peutPas + " " + nomServeur;
}

}  // namespace

std::string identifiantCite(pg_conn* connexion, const std::string& nom) {
    if (char* cite = pq().escapeIdentifier(connexion, nom.c_str(), nom.size()); cite != nullptr) {
        // The text is copied before the release: libpq allocated `cite`, so it must go back
        // through libpq's own freemem, and exactly once.
        std::string texte = cite;
        pq().freemem(cite);
        return texte;
    }
    std::string texte = "\"";
    for (const char c : nom) {
        // Each double quote is written twice so that it cannot end the identifier early: a"b comes
        // out as "a""b", and an empty name as "".
        texte += c == '"' ? "\"\"" : std::string(1, c);
    }
    return texte + "\"";
}

std::string lectureInterdite(pg_conn* connexion, const std::string& nomServeur) {
    // Quoted once here for the two GRANT statements; leRole quotes the login again for the start
    // of the sentence.
    const std::string role = login(connexion);
    return leRole(connexion, "n'a pas accès à la boutique du serveur", nomServeur) +
           " : qu'un administrateur lui donne le rôle d'une caisse (GRANT " + ROLE_CAISSE + " TO " +
           role + ";) ou celui du bureau (GRANT " + ROLE_RESPONSABLE + " TO " + role +
           ";), puis relancez.";
}

std::string creationInterdite(pg_conn* connexion, const std::string& nomServeur) {
    const char* base = pq().db(connexion);
    return leRole(connexion, "ne peut pas créer le schéma de la boutique sur le serveur",
                  nomServeur) +
           " : qu'un administrateur lui en donne le droit (GRANT CREATE ON DATABASE " +
           identifiantCite(connexion, base != nullptr ? base : "") + " TO " + login(connexion) +
           ";), puis relancez.";
}

std::string retourInterdit(pg_conn* connexion, const std::string& nomServeur) {
    return leRole(connexion, "n'a pas les droits du bureau sur la boutique du serveur",
                  nomServeur) +
           " : ramenez-la depuis le poste du responsable, ou qu'un administrateur lui donne le "
           "rôle du bureau (GRANT " +
           ROLE_RESPONSABLE + " TO " + login(connexion) + ";), puis relancez.";
}

std::string sqlDesPostes() {
    // The placeholders are not quoted: whoever runs these statements replaces each one, brackets
    // included, with a login. Unlike the lines above, this text ends with a line break.
    return std::string("GRANT ") + ROLE_CAISSE + " TO <rôle de chaque caisse>;\nGRANT " +
           ROLE_RESPONSABLE + " TO <rôle du bureau>;\n";
}

ReponseServeur droitsDuProprietaire(pg_conn* connexion, const std::string& nomServeur,
                                    const char* action, std::string& refus) {
    // Emptied before the read, so no line from an earlier call survives a failed one.
    refus.clear();
    std::string proprietaire, role;
    bool aSesDroits = false;
    const ReponseServeur r = lireProprietaire(connexion, proprietaire, role, aSesDroits);
    // When the read fails, `refus` stays empty although nothing is known of the rights: a caller
    // must check the answer's `fait` before it takes an empty `refus` as permission.
    if (r.fait && !aSesDroits) {
        refus = "les tables de la boutique du serveur " + nomServeur + " appartiennent au rôle " +
                proprietaire + " : seul ce rôle peut " + action +
                " (ce poste s'y connecte avec le rôle " + role + ").";
    }
    return r;
}
