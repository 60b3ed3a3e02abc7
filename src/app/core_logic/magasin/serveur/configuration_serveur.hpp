// The choice of the shop's store: donnee/serveur.conf, the libpq connection string of the server
// that keeps the shop's state, and the checks it must pass before anything connects.
#pragma once

#include <string>
#include <string_view>

/// The longest connection string taken, in bytes, so that the file is read whole in one go.
inline constexpr std::size_t CHAINE_SERVEUR_MAX = 4096;

/// Why a connection string is refused.
enum class RefusServeur {
    Aucun,             // accepted
    Illisible,         // the file cannot be read: `erreur` is the system's errno
    Vide,              // nothing but white space
    PlusieursLignes,   // a line break before the last byte
    Malformee,         // not a connection string: `detail` says why (libpq's words, one line)
    MotDePasse,        // it holds a password
    SansVerification,  // a server beyond this machine, its certificate not checked: `detail`
                       // names the host
};

/// A connection string as read and checked.
struct ConfigurationServeur {
    RefusServeur refus = RefusServeur::Aucun;
    int erreur = 0;
    std::string chaine;  // the string as given, without its final line break
    std::string detail;
};

/// Reads the connection string in `chemin` and checks it as verifierChaine does. Illisible when
/// the file cannot be opened or read (a symbolic link, a directory or anything but a regular
/// file is refused as the data files are), Malformee when it is longer than CHAINE_SERVEUR_MAX.
ConfigurationServeur lireConfigurationServeur(const char* chemin);

/// Checks a connection string (one line, a final line break allowed): it must parse as libpq's
/// key=value form or a postgresql:// URI, hold no password, and, when the server it reaches
/// (with libpq's service file and PG* variables, as libpq resolves them) is beyond this machine,
/// ask libpq to check the server's certificate (sslmode=verify-full or verify-ca).
ConfigurationServeur verifierChaine(std::string_view texte);

/// The French line, without its line break, that says why `configuration` was refused; `source`
/// names where the string came from (donnee/serveur.conf). REQUIRES: a refusal.
std::string texteDuRefus(const ConfigurationServeur& configuration, const char* source);
