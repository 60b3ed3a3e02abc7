// What the two moves of a shop share: the places in donnee/, the markers, the file work done
// crash-safely, the refusal once said, and the connection a move makes to its server.
//
// Moving a shop between donnee/'s three files and a server, in an order that leaves its state in
// one place (the files or the server, as donnee/serveur.conf and the server's mark say) whenever
// the move is cut off, and lets a rerun finish it.
//
// To the server: (1) every check, nothing written; (2) donnee/avant-serveur/ and in it the
// marker (a token and the connection string); (3) donnee/serveur.conf; (4) one transaction: the
// schema, the rows, the password and the token; (5) the data files renamed into
// donnee/avant-serveur/; (6) the marker removed. Before (3) sessions use the files, from (3) to
// (4) they are refused (no shop), after (4) they use the server. A rerun reads the marker and
// goes on from (3), (4) or (5).
//
// Back to the files: the shop held exclusively (no session open); a marker of the return in
// donnee/; the three files written whole; the shop marked moved out in one transaction; the
// marker, then donnee/serveur.conf, removed. Until the shop is marked, sessions use the server
// (serveur.conf is there) and the files are only the return's own copy: a rerun that finds the
// marker writes them again from what the server holds then.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>

#include "app/core_logic/demenagement/demenagement.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"

namespace demenagement {

inline constexpr const char* DOSSIER_AVANT = DOSSIER_AVANT_SERVEUR;

inline constexpr const char* MARQUE = FICHIER_DEMENAGEMENT;

// The marker of a return to the files under way: the data files in donnee/ are its own.
inline constexpr const char* MARQUE_RETOUR = "donnee/retour-en-cours";

inline constexpr const char* FICHIERS[] = {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP};

// Where the files go in donnee/avant-serveur/, in the order of FICHIERS.
inline constexpr const char* FICHIERS_AVANT[] = {"donnee/avant-serveur/articles.txt",
                                                 "donnee/avant-serveur/client.txt",
                                                 "donnee/avant-serveur/mdp.txt"};

// Raised to stop the move, with what stopped it.
struct Refus {
    CompteRendu compte;
};

// A move's outcome `fin`, on the server `serveur`, with the server's words or a line `detail`.
CompteRendu compte(FinDuDemenagement fin, std::string serveur = {}, std::string detail = {});

// Stops the move with `compte`.
[[noreturn]] void arreter(CompteRendu compte);

// Stops the move with compte(fin, serveur, detail).
[[noreturn]] void arreter(FinDuDemenagement fin, std::string serveur = {}, std::string detail = {});

// Stops the move because `operation` on `chemin` failed, for `erreur`.
[[noreturn]] void impossible(const char* operation, const char* chemin, int erreur = errno);

bool existe(const char* chemin);

bool unFichierExiste();

// Syncs the directory `chemin`, so that a creation, a rename or a removal in it lasts.
void synchroniser(const char* chemin);

// The whole content of the small file `chemin` (the marker); false when it cannot be read.
bool lireTout(const char* chemin, std::string& texte);

// Creates `chemin` whole with `texte` (see creerFichier). REQUIRES: the data lock held.
void creer(const char* chemin, const std::string& texte, mode_t droits);

// Holds every byte of the lock file for the rest of the run: no session of donnee/ is open
// meanwhile, and none opens.
void reserverDonnee();

// Creates donnee/, for a till that had none, and holds it as reserverDonnee does.
void creerDonnee();

// Removes `chemin` from the directory `dossier`, for good.
void retirer(const char* chemin, const char* dossier);

// A connection opened for the move, with the name the messages give its server.
struct Serveur {
    ConnexionServeur connexion;
    std::string nom;
    pg_conn* get() const { return connexion.get(); }
};

void connecter(Serveur& serveur, const std::string& chaine);

// Stops the move because the server refused a statement.
[[noreturn]] void refuserReponse(const Serveur& serveur, const ReponseServeur& reponse);

void exigerReponse(const Serveur& serveur, const ReponseServeur& reponse);

// What the server holds of a shop, and the token of the move that put it there.
struct EtatDuServeur {
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    std::string jeton;
    // A shop a move may write over: none, or one moved back to the files.
    bool libre() const { return etat == EtatBoutique::Absente || etat == EtatBoutique::Demenagee; }
};

// What the server holds of a shop; a login that may not read it stops the move with the line
// that says what it lacks.
EtatDuServeur lireEtat(const Serveur& serveur);

// Removes the marker of a return once it says nothing any more: the shop is marked moved out, or
// serveur.conf was removed by hand after the return was cut off and the shop is on the files.
void oublierLeRetour();

}  // namespace demenagement
