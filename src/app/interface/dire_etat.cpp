// What boutique-init --etat says of the shop of a folder, each text once: the lines of the files'
// report, of the server's, and the verdict.
#include "app/interface/dire_etat.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/etat.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/tables.hpp"

namespace {

// A duration in its largest whole unit: seconds, minutes, hours or days.
std::string duree(long long secondes) {
    // The limits rise and the division drops the remainder, so the value is rounded down: 59 gives
    // "59 s", 3599 gives "59 min", 7199 gives "1 h" and 90000 gives "1 j". A negative count would
    // take this first branch and be printed in seconds.
    if (secondes < 60) {
        return std::to_string(secondes) + " s";
    }
    if (secondes < 3600) {
        return std::to_string(secondes / 60) + " min";
    }
    if (secondes < 86400) {
        return std::to_string(secondes / 3600) + " h";
    }
    return std::to_string(secondes / 86400) + " j";
}

// Both halves of the report and the verdict print through here, which keeps the « clé : valeur »
// shape in one place. The texts are passed as arguments and not as the format, so a percent sign
// in a path or a role name is printed as it is.
void ligne(const std::string& cle, const std::string& valeur) {
    ecrire("%s : %s\n", cle.c_str(), valeur.c_str());
}

// Takes an errno value. The text is copied into a string at once, because a later call to strerror
// may overwrite the buffer it returns.
std::string raison(int erreur) {
    return std::strerror(erreur);
}

// An entry's permission bits, owner and group (« 0640 caisse:boutique »), and its kind when it
// is not `attendue`.
std::string droits(const EntreeDuDossier& e, SorteDEntree attendue = SorteDEntree::Fichier) {
    // An entry that is absent or could not be examined returns here, before its mode, owner and
    // group are used.
    switch (e.sorte) {
        case SorteDEntree::Absente:
            return "absent";
        case SorteDEntree::Illisible:
            return "illisible (" + raison(e.erreur) + ")";
        default:
            break;
    }
    // Four octal digits at least, padded with zeros: a mode of decimal 416 gives "0640". The
    // buffer has room for seven digits and the final zero byte, and snprintf cuts what would go
    // past it.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", e.mode);
    const std::string texte = std::string(mode) + " " + e.proprietaire + ":" + e.groupe;
    // The kind is added only when it is a surprise: a folder where a folder is expected shows its
    // bare rights, while a folder in the place of a data file ends with "(dossier)".
    if (e.sorte == attendue) {
        return texte;
    }
    switch (e.sorte) {
        case SorteDEntree::Fichier:
            return texte + " (fichier)";
        case SorteDEntree::Dossier:
            return texte + " (dossier)";
        case SorteDEntree::Lien:
            return texte + " (lien symbolique)";
        default:
            return texte + " (pas un fichier ordinaire)";
    }
}

// Each outcome uses its own fields of the table: `erreur` for a reading that failed or was cut
// short, `arret` and `ligne` for one that stopped at a record.
std::string lecture(const TableDuDossier& t) {
    switch (t.lecture) {
        case LectureDeTable::Entiere:
            return "entière";
        case LectureDeTable::Absente:
            return "fichier absent, table vide";
        case LectureDeTable::Impossible:
            return "impossible (" + raison(t.erreur) + ")";
        case LectureDeTable::Interrompue:
            return "interrompue (" + raison(t.erreur) + ")";
        case LectureDeTable::Illisible:
            return "s'arrête à l'enregistrement " + std::to_string(t.arret) + " (ligne " +
                   std::to_string(t.ligne) + "), qui ne se lit pas";
        // Here the record is not at fault in itself: the file holds more than the TAILLE_MAX
        // records a table can take, and the text gives that limit.
        case LectureDeTable::Deborde:
            return "s'arrête à l'enregistrement " + std::to_string(t.arret) + " (ligne " +
                   std::to_string(t.ligne) + ") : plus de " + std::to_string(TAILLE_MAX) +
                   " enregistrements";
    }
    return {};
}

// `erreurVerrou` is used only when writing is refused; the other cases explain themselves. The
// empty text at the end is reached only by a value outside the cases listed.
std::string accesAuVerrou(const RapportDesFichiers& r) {
    switch (r.accesVerrou) {
        case AccesAuVerrou::Ouvrable:
            return "lecture et écriture permises à ce compte";
        case AccesAuVerrou::ACreer:
            return "à créer par la première session";
        case AccesAuVerrou::NonCreable:
            return "absent, et ce compte ne peut pas le créer";
        case AccesAuVerrou::Interdit:
            return "écriture refusée à ce compte (" + raison(r.erreurVerrou) + ")";
        case AccesAuVerrou::PasUnFichier:
            return "pas un fichier ordinaire";
    }
    return {};
}

// A list of client numbers, in order, separated by spaces.
template <typename Liste, typename Numero>
std::string numeros(const Liste& liste, Numero&& numero) {
    // An empty list still gets a word, so that its line never ends on an empty value.
    if (liste.empty()) {
        return "aucun";
    }
    std::string texte;
    for (const auto& element : liste) {
        // The separator goes before each number but the first, the only moment when `texte` is
        // still empty: 3, 7 and 12 give "3 7 12". `numero` extracts the number, which lets one
        // loop serve plain integers and ClientServi records.
        texte += (texte.empty() ? "" : " ") + std::to_string(numero(element));
    }
    return texte;
}

// The lines of a shop on the files.
void direFichiers(const RapportDesFichiers& r) {
    ligne("magasin", "fichiers");
    ligne("dossier", r.dossier);
    ligne("dossier droits", droits(r.entreeDossier, SorteDEntree::Dossier));
    // Without a real folder there is nothing inside to describe. The report stops after these
    // three lines, and direLEtat still adds the verdict.
    if (r.entreeDossier.sorte != SorteDEntree::Dossier) {
        return;
    }
    // `accesDossier` is 0 when writing is allowed, otherwise the error number that explains the
    // refusal.
    ligne("dossier accès", r.accesDossier == 0
                               ? std::string("écriture permise à ce compte")
                               : "écriture refusée à ce compte (" + raison(r.accesDossier) + ")");
    // Three lines per table, their keys starting with the file's path so that they stay distinct
    // from one table to the next.
    for (const TableDuDossier& t : r.tables) {
        const std::string fichier = t.entree.chemin;
        // The count is printed whatever the outcome of the reading; the next line tells whether it
        // covers the whole file.
        ligne(fichier + " enregistrements", std::to_string(t.enregistrements));
        ligne(fichier + " lecture", lecture(t));
        ligne(fichier + " droits", droits(t.entree));
    }
    ligne(std::string(r.motDePasse.chemin) + " droits", droits(r.motDePasse));
    const std::string verrou = r.verrou.chemin;
    ligne(verrou + " droits", droits(r.verrou));
    ligne(verrou + " accès", accesAuVerrou(r));
    const SessionsDesFichiers& s = r.sessions;
    // When the sessions could not be read, the same three keys are printed with the reason, so a
    // reader of the output finds them in both cases and does not take "unknown" for "free".
    if (!s.lues) {
        const std::string inconnu = "inconnu (" + raison(s.erreur) + ")";
        ligne("bureau", inconnu);
        ligne("clients servis", inconnu);
        ligne("verrou des données", inconnu);
    } else {
        ligne("bureau", s.bureau ? "ouvert" : "libre");
        // `tousLesClients` comes before the list: when it is set, `clients` is not looked at.
        ligne("clients servis",
              s.tousLesClients ? std::string("tous") : numeros(s.clients, [](int n) { return n; }));
        ligne("verrou des données",
              s.donneesRetenues ? "retenu plus longtemps qu'une session n'attend" : "libre");
    }
    // A non-zero error means the temporary files could not be listed, which must not be confused
    // with "aucun", the answer for a list that was read and is empty.
    if (r.erreurTemporaires != 0) {
        ligne("temporaires", "inconnus (" + raison(r.erreurTemporaires) + ")");
    } else {
        std::string noms;
        for (const std::string& nom : r.temporaires) {
            noms += (noms.empty() ? "" : " ") + nom;
        }
        ligne("temporaires", noms.empty() ? "aucun" : noms);
    }
}

// The sslmode is quoted in each case that has TLS, since it explains how far the certificate was
// checked; without TLS it is left out.
std::string certificat(const RapportDuServeur& s) {
    const std::string mode = " (sslmode=" + s.sslmode + ")";
    switch (s.verification) {
        case VerificationDuCertificat::SansTls:
            return "aucun (sans TLS)";
        case VerificationDuCertificat::Aucune:
            return "non vérifié" + mode;
        case VerificationDuCertificat::Autorite:
            return "vérifié, sans le nom de l'hôte" + mode;
        case VerificationDuCertificat::AvecLeNom:
            return "vérifié, avec le nom de l'hôte" + mode;
    }
    return {};
}

std::string schemaDeCeProgramme(const RapportDuServeur& s) {
    // Only an exact match counts: an older schema and a newer one both get "non", with the number
    // this program uses beside it.
    if (s.version == VERSION_SCHEMA) {
        return "oui";
    }
    return "non (ce programme utilise le schéma " + std::to_string(VERSION_SCHEMA) + ")";
}

std::string sorteDuRole(SorteDeRole sorte) {
    switch (sorte) {
        case SorteDeRole::Bureau:
            return "bureau";
        case SorteDeRole::Caisse:
            return "caisse";
        // Leaves the switch for the shared answer below, which would also serve a value outside
        // the enumeration.
        case SorteDeRole::Aucune:
            break;
    }
    return "aucune (ni caisse ni bureau)";
}

// The lines of a shop on a server, up to the first that could not be read.
void direServeur(const RapportDuServeur& s) {
    ligne("magasin", "serveur");
    // Nothing after this point is known without a connection, so the verdict is the only line left
    // to follow.
    if (!s.connecte) {
        return;
    }
    ligne("serveur", s.serveur);
    ligne("rôle", s.role);
    // Three answers: no TLS, TLS with no protocol known, and TLS with the protocol's name in
    // parentheses.
    ligne("TLS", !s.tls                ? std::string("non")
                 : s.protocole.empty() ? std::string("oui")
                                       : "oui (" + s.protocole + ")");
    ligne("certificat", certificat(s));
    if (!s.schemaLu) {
        return;
    }
    // The refusal is tested before the state, so a schema this role may not read is not reported
    // as a missing shop.
    if (s.schemaInterdit) {
        ligne("schéma", "illisible pour ce rôle");
    } else if (s.etat == EtatBoutique::Absente) {
        ligne("schéma", "aucun (aucune boutique)");
    } else {
        ligne("schéma", std::to_string(s.version));
        ligne("schéma de ce programme", schemaDeCeProgramme(s));
    }
    // Printed only for a schema that was readable and a state that is neither Absente nor Recente;
    // otherwise the line is left out instead of answering "non".
    if (!s.schemaInterdit && s.etat != EtatBoutique::Absente && s.etat != EtatBoutique::Recente) {
        ligne("ramenée dans des fichiers", s.etat == EtatBoutique::Demenagee ? "oui" : "non");
    }
    // Unlike the tests around it, this one does not end the report: the sessions may still be told
    // when the role's kind was not read.
    if (s.sorteLue) {
        ligne("sorte du rôle", sorteDuRole(s.sorte));
    }
    if (!s.sessionsLues) {
        return;
    }
    ligne("bureau", s.bureau.empty() ? "libre" : "ouvert par " + s.bureau);
    // The numbers come first on a single line, then one line per client says who serves it.
    ligne("clients servis", numeros(s.clients, [](const ClientServi& c) { return c.numero; }));
    for (const ClientServi& c : s.clients) {
        ligne("client " + std::to_string(c.numero), c.qui);
    }
    ligne("boutique retenue", s.retenue.empty() ? "non" : "par " + s.retenue);
    ligne("sauvegardes en attente",
          s.gardees.empty() ? "aucune" : std::to_string(s.gardees.size()));
    // Numbered from 1 for the reader. A first backup of client 12 aged 7200 seconds gives
    // "sauvegarde en attente 1 : client 12, gardée depuis 2 h".
    for (std::size_t k = 0; k < s.gardees.size(); ++k) {
        ligne("sauvegarde en attente " + std::to_string(k + 1),
              "client " + std::to_string(s.gardees[k].client) + ", gardée depuis " +
                  duree(s.gardees[k].age));
    }
}

// Turns the single obstacle held in the report into a sentence. It serves both kinds of shop, so
// each case must use only the fields that go with its obstacle.
std::string verdict(const RapportDEtat& r) {
    const std::string dossier = placesDuMagasin().dossier;
    // The path may be null, and building a std::string from a null pointer is undefined behaviour,
    // hence the empty text in its place.
    const std::string verrou = r.fichiers.verrou.chemin != nullptr ? r.fichiers.verrou.chemin : "";
    switch (r.empechement) {
        case Empechement::Aucun:
            return "Une session de caisse peut s'ouvrir ici.";
        case Empechement::DossierAbsent:
            return dossier + "/ n'existe pas : lancez boutique-init pour y préparer une boutique.";
        case Empechement::PasUnDossier:
            return dossier + " existe mais n'est pas un dossier.";
        case Empechement::DossierIllisible:
            return "Impossible d'examiner " + dossier + " : " + raison(r.erreur) + ".";
        case Empechement::DossierInterdit:
            return "Ce compte ne peut pas écrire dans " + dossier + "/ (" + raison(r.erreur) +
                   ") : une session n'y enregistrerait rien.";
        case Empechement::VerrouPasUnFichier:
            return verrou +
                   " n'est pas un fichier ordinaire : retirez-le, la première session en créera "
                   "un.";
        case Empechement::VerrouInterdit:
            return "Ce compte ne peut pas ouvrir " + verrou + " en écriture (" + raison(r.erreur) +
                   ") : son propriétaire (ou root) peut lui donner le groupe et les droits des "
                   "fichiers de données.";
        case Empechement::VerrouIllisible:
            return "Impossible de lire les verrous de " + verrou + " : " + raison(r.erreur) + ".";
        case Empechement::DonneesRetenues:
            return "Une autre session garde " + dossier +
                   "/ plus longtemps qu'une session n'attend : réessayez plus tard.";
        // The text comes ready-made in the report and is passed on unchanged.
        case Empechement::ServeurDit:
            return r.detail;
        // The role's name is put into the GRANT command, so that it can be copied: a role caisse1
        // gives "GRANT boutique_caisse TO caisse1".
        case Empechement::RoleSansDroit:
            return "Le rôle " + r.serveur.role + " ne peut lire la boutique du serveur " +
                   r.serveur.serveur +
                   " ni en caisse ni en bureau : donnez-lui boutique_caisse ou "
                   "boutique_responsable (GRANT boutique_caisse TO " +
                   r.serveur.role + ").";
        case Empechement::BoutiqueRetenue:
            return "La boutique du serveur " + r.serveur.serveur + " est retenue par " +
                   r.serveur.retenue +
                   " : une session attendrait, puis s'arrêterait ; réessayez plus tard.";
    }
    return {};
}

}  // namespace

// `sorte` decides which half of the report is read; the other half is not printed. The verdict
// comes last in both cases, even when the half before it stopped early. The result comes from
// ouvrable(), not from the text printed.
bool direLEtat(const RapportDEtat& rapport) {
    if (rapport.sorte == SorteDeMagasin::Serveur) {
        direServeur(rapport.serveur);
    } else {
        direFichiers(rapport.fichiers);
    }
    ligne("verdict", verdict(rapport));
    return rapport.ouvrable();
}
