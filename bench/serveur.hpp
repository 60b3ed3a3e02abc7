// The benchmark's own PostgreSQL server (serveur_banc.sh): its data on the machine's disk, fsync
// and synchronous_commit on, a Unix socket; stopped however the benchmark ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace banc {

class ServeurBanc {
  public:
    /// Starts the server, its data under `base`, taking `connexions` connections at most
    /// (max_connections, the superuser's reserved ones among them); gives up, with the script's
    /// reason, when it cannot.
    ServeurBanc(const std::string& base, int connexions);
    /// Stops the server and waits until it is stopped and its directory gone.
    ~ServeurBanc();
    ServeurBanc(const ServeurBanc&) = delete;
    ServeurBanc& operator=(const ServeurBanc&) = delete;

    /// Where its data and its socket are.
    const std::string& dossier() const { return dossier_; }
    /// The connection string of its superuser, who creates each round's database.
    std::string chaine() const;
    /// The type of the file system its data is on, as `stat -f` names it.
    const std::string& systemeDeFichiers() const { return systeme_; }

  private:
    pid_t pid_ = -1;
    int garde_ = -1;  // the script's standard input: its end is the server's
    std::string dossier_;
    std::string systeme_;
};

}  // namespace banc
