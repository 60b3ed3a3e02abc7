// The connection made in advance: a thread that touches only what it makes (libpq's loading, the
// connection's own state), handed to the run once the thread is joined.
#include "app/core_logic/magasin/serveur/jonction_serveur.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/nom_application.hpp"

namespace magasin_serveur {

namespace {

struct Anticipation {
    std::thread fil;
    std::atomic<bool> finie{false};
    bool laissee = false;  // still being made at the run's end: the process ends without it
    Jonction jonction;     // written by the thread, read once it is joined
};

// Never destroyed: the process may end while the thread still runs (see laisserLaJonction).
Anticipation* anticipation = nullptr;

}  // namespace

Jonction joindreLeServeur(const char* nomApplication) {
    Jonction j;
    // libpq first: reading the string needs it.
    if (!libpqPrete(j.refus)) {
        return j;
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        j.refus = texteDuRefus(configuration, FICHIER_SERVEUR);
        return j;
    }
    j.lien = ouvrirConnexion(configuration.chaine, j.nom, j.refus, nomApplication);
    if (j.lien != nullptr) {
        j.chaine = configuration.chaine;
    } else {
        j.serveurEnFaute = true;
    }
    return j;
}

void anticiperLaJonction() {
    if (anticipation != nullptr) {
        return;
    }
    // Copied here: the thread reads nothing that the run may change meanwhile.
    const std::string nom = nomDesConnexions();
    auto* a = new Anticipation;
    // The run's signals (an interruption at a hidden prompt, a terminal's resize) are the main
    // thread's to handle: the new thread starts with every signal blocked.
    sigset_t tous;
    sigset_t avant;
    sigfillset(&tous);
    pthread_sigmask(SIG_SETMASK, &tous, &avant);
    try {
        a->fil = std::thread([a, nom] {
            a->jonction = joindreLeServeur(nom.c_str());
            a->finie = true;
        });
        anticipation = a;
    } catch (const std::system_error&) {
        delete a;
    }
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
}

std::optional<Jonction> jonctionAnticipee(bool& finieAvant) {
    if (anticipation == nullptr || !anticipation->fil.joinable()) {
        return std::nullopt;
    }
    finieAvant = anticipation->finie;
    anticipation->fil.join();
    return std::move(anticipation->jonction);
}

bool jonctionEnCours() {
    return anticipation != nullptr && anticipation->laissee;
}

void laisserLaJonction() {
    if (anticipation == nullptr || !anticipation->fil.joinable()) {
        return;
    }
    // Decided once: a thread that ends after this read is left all the same.
    if (!anticipation->finie) {
        anticipation->laissee = true;
        return;
    }
    anticipation->fil.join();
    anticipation->jonction.lien.reset();
}

}  // namespace magasin_serveur
