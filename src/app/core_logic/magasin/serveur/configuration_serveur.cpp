// The connection string of the shop's server: reading donnee/serveur.conf, and the checks that
// keep a password out of it and a server beyond this machine checked.
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

namespace {

struct LibererOptions {
    void operator()(PQconninfoOption* options) const { pq().conninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, LibererOptions>;

ConfigurationServeur refus(RefusServeur pourquoi, std::string detail = {}) {
    ConfigurationServeur configuration;
    configuration.refus = pourquoi;
    configuration.detail = std::move(detail);
    return configuration;
}

// A file that could not be opened or read, with the system's errno.
ConfigurationServeur illisible(int erreur) {
    ConfigurationServeur configuration = refus(RefusServeur::Illisible);
    configuration.erreur = erreur;
    return configuration;
}

const char* valeur(const PQconninfoOption* options, const char* cle) {
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, cle) == 0) {
            return option->val;
        }
    }
    return nullptr;
}

// The options libpq would connect with: the string's, then its service file's, then the PG*
// variables' and its own defaults. libpq fills them all in before it checks them, and stops at
// an unknown target_session_attrs before it looks a host up or opens a socket: a probe that
// carries one (after the string, so that it wins) has them resolved with nothing sent anywhere.
// Null when libpq could not say.
Options optionsResolues(const std::string& chaine) {
    const char* const cles[] = {"dbname", "target_session_attrs", nullptr};
    const char* const valeurs[] = {chaine.c_str(), "-", nullptr};
    const ConnexionServeur sonde(pq().connectStartParams(cles, valeurs, 1));
    if (sonde == nullptr) {
        return nullptr;
    }
    Options options(pq().conninfo(sonde.get()));
    // libpq always knows the user (the system account's name by default): without it, nothing
    // was resolved.
    if (options == nullptr || valeur(options.get(), "user") == nullptr) {
        return nullptr;
    }
    return options;
}

bool adresseDeBouclage(const std::string& adresse) {
    in_addr v4{};
    if (::inet_pton(AF_INET, adresse.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return ::inet_pton(AF_INET6, adresse.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The `i`-th entry of libpq's comma-separated list, empty when there is none.
std::string entree(const char* liste, std::size_t i) {
    if (liste == nullptr) {
        return {};
    }
    std::string_view reste(liste);
    for (; i > 0; --i) {
        const std::size_t virgule = reste.find(',');
        if (virgule == std::string_view::npos) {
            return {};
        }
        reste.remove_prefix(virgule + 1);
    }
    return std::string(reste.substr(0, reste.find(',')));
}

std::size_t nombreEntrees(const char* liste) {
    if (liste == nullptr || *liste == '\0') {
        return 0;
    }
    std::size_t n = 1;
    for (const char* c = liste; *c != '\0'; ++c) {
        n += *c == ',' ? 1 : 0;
    }
    return n;
}

// The first server of the lists that a connection would reach beyond this machine, as a host
// name or an address; empty when all are here. An address (hostaddr) is what libpq connects
// to when it is given; else the host: a Unix socket's directory ('/' or '@', or none: libpq's
// own), localhost, or a loopback address stay here.
std::string premierDistant(const char* hotes, const char* adresses) {
    const std::size_t n = std::max({nombreEntrees(hotes), nombreEntrees(adresses), std::size_t{1}});
    for (std::size_t i = 0; i < n; ++i) {
        const std::string adresse = entree(adresses, i);
        if (!adresse.empty()) {
            if (!adresseDeBouclage(adresse)) {
                return adresse;
            }
            continue;
        }
        const std::string hote = entree(hotes, i);
        if (hote.empty() || hote[0] == '/' || hote[0] == '@' ||
            strcasecmp(hote.c_str(), "localhost") == 0 || adresseDeBouclage(hote)) {
            continue;
        }
        return hote;
    }
    return {};
}

}  // namespace

ConfigurationServeur lireConfigurationServeur(const char* chemin) {
    const int fd = ouvrirDonnee(chemin);
    if (fd < 0) {
        return illisible(errno);
    }
    // One byte more than a string may hold, to see that a file is longer.
    char tampon[CHAINE_SERVEUR_MAX + 1];
    std::size_t lus = 0;
    int erreur = 0;
    while (lus < sizeof tampon) {
        const ssize_t n = ::read(fd, tampon + lus, sizeof tampon - lus);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            erreur = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        lus += static_cast<std::size_t>(n);
    }
    fermerDonnee(fd);
    if (erreur != 0) {
        return illisible(erreur);
    }
    if (lus > CHAINE_SERVEUR_MAX) {
        return refus(RefusServeur::Malformee,
                     "plus de " + std::to_string(CHAINE_SERVEUR_MAX) + " octets");
    }
    return verifierChaine(std::string_view(tampon, lus));
}

ConfigurationServeur verifierChaine(std::string_view texte) {
    if (!texte.empty() && texte.back() == '\n') {
        texte.remove_suffix(1);
    }
    if (texte.find('\n') != std::string_view::npos) {
        return refus(RefusServeur::PlusieursLignes);
    }
    if (texte.find('\0') != std::string_view::npos) {
        return refus(RefusServeur::Malformee, "un octet nul");
    }
    if (texte.find_first_not_of(" \t\r\f\v") == std::string_view::npos) {
        return refus(RefusServeur::Vide);
    }
    const std::string chaine(texte);
    char* message = nullptr;
    const Options options(pq().conninfoParse(chaine.c_str(), &message));
    if (options == nullptr) {
        ConfigurationServeur malformee =
            refus(RefusServeur::Malformee, message != nullptr ? surUneLigne(message) : "");
        pq().freemem(message);
        return malformee;
    }
    // A password given empty is a password still: the string is where none may stand.
    if (valeur(options.get(), "password") != nullptr) {
        return refus(RefusServeur::MotDePasse);
    }
    const Options resolues = optionsResolues(chaine);
    if (resolues == nullptr) {
        return refus(RefusServeur::Malformee, "libpq n'a pas pu la lire");
    }
    const std::string distant =
        premierDistant(valeur(resolues.get(), "host"), valeur(resolues.get(), "hostaddr"));
    const char* sslmode = valeur(resolues.get(), "sslmode");
    const bool verifie = sslmode != nullptr && (std::strcmp(sslmode, "verify-full") == 0 ||
                                                std::strcmp(sslmode, "verify-ca") == 0);
    if (!distant.empty() && !verifie) {
        return refus(RefusServeur::SansVerification, distant);
    }
    ConfigurationServeur acceptee;
    acceptee.chaine = chaine;
    return acceptee;
}

std::string texteDuRefus(const ConfigurationServeur& configuration, const char* source) {
    const std::string de = source;
    switch (configuration.refus) {
        case RefusServeur::Illisible:
            return "Impossible de lire " + de + " : " + std::strerror(configuration.erreur);
        case RefusServeur::Vide:
            return de +
                   " est vide : il doit tenir une ligne, la chaîne de connexion au serveur "
                   "(host=… dbname=… user=…, ou postgresql://…).";
        case RefusServeur::PlusieursLignes:
            return de + " doit tenir une seule ligne : la chaîne de connexion au serveur.";
        case RefusServeur::Malformee:
            return de + " n'est pas une chaîne de connexion valable : " + configuration.detail;
        case RefusServeur::MotDePasse:
            return de +
                   " contient un mot de passe : retirez-le, et mettez-le dans ~/.pgpass ou dans "
                   "un fichier de service.";
        case RefusServeur::SansVerification:
            return de + " désigne un serveur hors de cette machine (" + configuration.detail +
                   ") sans vérifier son certificat : ajoutez sslmode=verify-full (ou "
                   "verify-ca) à la chaîne, ?sslmode=verify-full à une URI postgresql://.";
        case RefusServeur::Aucun:
            break;
    }
    return {};
}
