// Moving a shop between donnee/'s files and a server (boutique-init --serveur, --fichiers): the
// moves say nothing themselves; each gives back what it did, or why it stopped, which
// boutique-init's interface says.
#pragma once

#include <string>

/// The dialogue that asks a new shop's first password and its shift: it fills `mdp` with the
/// typed word (its zero byte after it) and `decalage`. Raises FinDeSaisie when the input ends.
using SaisieDuMotDePasse = void (*)(char* mdp, int& decalage);

/// Where the move to a server keeps the data files it moved, and its marker while it runs.
inline constexpr const char* DOSSIER_AVANT_SERVEUR = "donnee/avant-serveur";

/// How a move ended. The first four are done; every other one stopped the move, with nothing
/// of the shop's state moved, or where a rerun of boutique-init finishes it (aRelancer).
enum class FinDuDemenagement {
    // Done.
    Demenagee,  // the shop of donnee/ is on `serveur` now, its files in donnee/avant-serveur/
    Rejointe,   // this till uses the shop that `serveur` held already
    Remplacee,  // this till uses the shop of `serveur` now, in place of the one it used
    Ramenee,    // the shop of `serveur` is back in donnee/'s files
    // Refused by the system or by the files.
    Impossible,       // `operation` ("de créer"...) failed on `chemin`, for `erreur`
    NonDeplace,       // `chemin` could not be moved into donnee/avant-serveur/, for `erreur`
    DonneeOccupee,    // another session uses donnee/
    DonneeInterdite,  // this account may not use donnee/'s files (`erreur`)
    Dit,              // the line `detail`, as the store's own modules word it
    Deborde,          // `chemin` has more records than a table holds (`enregistrement`, `ligne`)
    Illisible,        // `chemin` stops at its record `enregistrement`, at `ligne`
    MotDePasseIllisible,
    // The move to a server.
    MarqueIllisible,
    AutreDemenagement,  // a move to another server is under way
    ConfExiste,         // donnee/serveur.conf is there: this till uses a server already
    ConfAutre,          // donnee/serveur.conf names another server than the move under way
    ServeurPlein,       // `serveur` holds a shop, and donnee/ has its own files
    BoutiqueEtrangere,  // `serveur` holds a shop that this move did not put there
    ConfRetiree,        // `serveur` holds this move's shop, but donnee/serveur.conf went
    AvantServeurExiste,
    RefusStatement,   // `serveur` refused a statement (`detail`)
    PriseEntreTemps,  // `serveur` came to hold a shop since the checks
    BoutiqueRefusee,  // `serveur` refused the shop (`detail`); it stays in the files
    PeutEtreRecue,    // the shop's COMMIT went unanswered (`detail`): a rerun finishes it
    // The return to the files.
    DejaDansFichiers,
    DemenagementEnCours,
    SauvegardesEnAttente,  // saves kept on this folder wait to be sent (boutique-init --envoyer)
    RienARamener,          // `serveur` holds no shop
    SchemaAncien,          // `serveur`'s shop is of an older schema (`version`)
    SchemaRecent,          // `serveur`'s shop is of a newer schema (`version`)
    DejaRamenee,           // `serveur`'s shop was brought back elsewhere, and donnee/ has no files
    FichierEtranger,       // `chemin` is there and does not hold the shop of `serveur`
    MarquePeutEtre,        // the mark's COMMIT went unanswered (`detail`): a rerun finishes it
    MarqueRefusee,         // `serveur` refused the mark (`detail`); the shop stays on it
    // Joining a shop in place of the one used (boutique-init --rejoindre); a move under way
    // (DemenagementEnCours), saves kept here (SauvegardesEnAttente) and a newer schema
    // (SchemaRecent) are refused as the return to the files refuses them.
    RetourEnCours,       // a return to the files is under way (donnee/retour-en-cours)
    FichiersPresents,    // donnee/ holds data files: a shop of its own
    RienARejoindre,      // `serveur` holds no shop
    AncienneARejoindre,  // `serveur`'s shop is of an older schema (`version`)
    RameneeARejoindre,   // `serveur`'s shop was moved back to the files
};

/// What a move gives back: how it ended, and what its texts name.
struct CompteRendu {
    FinDuDemenagement fin = FinDuDemenagement::Impossible;
    /// The server as the messages name it (its host and database).
    std::string serveur;
    /// The server's own words, or the line of Dit.
    std::string detail;
    const char* chemin = nullptr;
    const char* operation = nullptr;
    int erreur = 0;
    int version = 0;
    int enregistrement = 0;
    int ligne = 0;
    /// The statements that create the shop's roles, when the move could not (said before the
    /// outcome, whatever it is).
    std::string sqlRoles;
    /// Once the shop is moved to its server: the statements that give the posts' logins the
    /// shop's roles, a placeholder for each login (said after the outcome).
    std::string sqlPostes;

    /// Whether the move is done.
    bool fait() const {
        return fin == FinDuDemenagement::Demenagee || fin == FinDuDemenagement::Rejointe ||
               fin == FinDuDemenagement::Remplacee || fin == FinDuDemenagement::Ramenee;
    }
};

/// Whether a move of the shop to a server was cut off before it ended (its marker is in
/// donnee/avant-serveur/): boutique-init then finishes it, or says why it cannot.
bool demenagementInterrompu();

/// Moves the shop of donnee/ to the server that `chaine` names, or, when `chaine` is null,
/// finishes the move that demenagementInterrompu found; a server that holds a shop already and
/// no data files here only gets donnee/serveur.conf (a new till joins: Rejointe). Asks the
/// password with `saisir` when donnee/mdp.txt is missing.
CompteRendu demenagerVersServeur(const char* chaine, SaisieDuMotDePasse saisir);

/// Makes this folder use the shop that the server `chaine` names holds, in place of the shop it
/// used, if any: donnee/serveur.conf is created, or replaced whole, only once the string is
/// connected and finds there a shop of this program's schema (Rejointe, Remplacee). Refused,
/// nothing changed, when donnee/ holds data files, a move under way (the marker in
/// donnee/avant-serveur/, or donnee/retour-en-cours; the files that a finished move left in
/// donnee/avant-serveur/ do not count) or saves kept to send, or when the server holds no shop,
/// one of another schema or one moved back to the files.
CompteRendu rejoindreUneBoutique(const char* chaine);

/// Brings the shop of the server that donnee/serveur.conf names back into the three data files,
/// marks it moved out there and removes donnee/serveur.conf; finishes such a move cut off before
/// it ended.
CompteRendu ramenerDansFichiers();
