// A round's shop on a PostgreSQL server: a database of its own, made for the round and dropped
// after it, the round's shop put there through the program's own statements, and read back as
// the data files would hold it, so that the files' checks serve for both stores.
#pragma once

#include <string>
#include <vector>

#include "verification.hpp"

namespace concurrence {

class BaseDeRonde {
  public:
    /// Creates the database `nom` through `serveur` (a key=value connection string of a role
    /// that may create databases and roles) and puts the shop `b` in it, and a login role of
    /// the tills' group named after it; `erreur` says why when it could not (what was made is
    /// dropped again then).
    BaseDeRonde(const std::string& serveur, const std::string& nom, const Depart& b);
    /// Drops the database and the role, unless kept; every session of the round has ended by
    /// then.
    ~BaseDeRonde();
    BaseDeRonde(const BaseDeRonde&) = delete;
    BaseDeRonde& operator=(const BaseDeRonde&) = delete;

    bool prete() const { return erreur_.empty(); }
    /// Keeps the database after the round, for a look at a failed one.
    void garder() { creee_ = false; }
    const std::string& erreur() const { return erreur_; }

    /// The line of donnee/serveur.conf that points a session at the round's shop, as the
    /// role that created it; and as a login role of the tills' group, made for the round.
    const std::string& chaine() const { return chaine_; }
    std::string chaineCaisse() const { return chaine_ + " user=" + caisse_; }

    /// The shop as one consistent read gives it, written as the program writes its files; a
    /// read that fails is one more of `echecs`.
    Contenu lire(std::vector<std::string>& echecs) const;

  private:
    std::string serveur_;
    std::string nom_;
    std::string chaine_;
    std::string caisse_;
    std::string erreur_;
    bool creee_ = false;
};

}  // namespace concurrence
