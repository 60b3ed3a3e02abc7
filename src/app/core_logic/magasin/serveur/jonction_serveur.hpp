// The run's way to its server: libpq, donnee/serveur.conf and the connection, made as the run
// starts, in a thread of its own, while the person reads the first prompt, so that the first
// answer that needs the server waits only for what is left of it.
#pragma once

#include <optional>
#include <string>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"

namespace magasin_serveur {

/// What joining the server of donnee/serveur.conf gave: the connection, its string and its
/// server as the messages name it; or, without a connection, the line (without its line break)
/// that says why, and whether the server itself failed it (libpq loaded and the string taken).
struct Jonction {
    ConnexionServeur lien;
    std::string chaine;
    std::string nom;
    std::string refus;
    bool serveurEnFaute = false;
};

/// Loads libpq, reads donnee/serveur.conf and connects to the server it names, the connection
/// named `nomApplication` (null: the run's name, see nomDesConnexions). Writes nothing.
Jonction joindreLeServeur(const char* nomApplication);

/// Starts joindreLeServeur in a thread of its own, once, the connection named as a run without
/// a kind yet (its name is set once the interface is chosen, see ouvrirLaBoutique). Nothing is
/// started when the system refuses the thread: the run then joins when it needs the server.
/// REQUIRES: donnee/serveur.conf there (serveurChoisi), nothing of libpq used by the run yet.
void anticiperLaJonction();

/// What anticiperLaJonction gave, waited for (once: later calls give nothing), with whether it
/// had ended before it was asked for; nothing when none was started.
std::optional<Jonction> jonctionAnticipee(bool& finieAvant);

/// Whether laisserLaJonction left a connection still being made: the run then ends without
/// waiting for it (see main).
bool jonctionEnCours();

/// At the run's end: a connection made in advance and never used is closed; one still being made
/// is left to the end of the process.
void laisserLaJonction();

}  // namespace magasin_serveur
