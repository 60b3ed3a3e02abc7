// The holders of a lock of the shop, read from the server and named in one sentence.
#include "app/core_logic/magasin/serveur/detenteurs.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

namespace {

// One holder from the row `ligne` of `r`, its columns from `colonne` on: its process, whether
// pg_stat_activity shows it, its application_name, whether its login is known, its login.
Detenteur detenteurDe(pg_result* r, int ligne, int colonne) {
    // The server sends a boolean as the text "t" or "f". The queries wrap only the name columns in
    // coalesce, since IS NOT NULL already gives a true or false and never a null.
    const auto vrai = [&](int c) { return std::strcmp(pq().getvalue(r, ligne, c), "t") == 0; };
    Detenteur d;
    // The five columns are read by position from colonne, so a query that feeds this function must
    // select them side by side in this order. lireClientsServis passes 1 because its client number
    // comes first.
    d.processus = pq().getvalue(r, ligne, colonne);
    d.vu = vrai(colonne + 1);
    d.application = pq().getvalue(r, ligne, colonne + 2);
    d.roleConnu = vrai(colonne + 3);
    d.role = pq().getvalue(r, ligne, colonne + 4);
    return d;
}

}  // namespace

// A connection that is shown and waiting gives, for example, « Caisse 2 » (rôle vente, processus
// 412, en attente).
std::string texteDuDetenteur(const Detenteur& d) {
    // pg_locks gives a null pid for a lock held by a prepared transaction, and libpq returns a
    // null value as an empty string. There is then no process, role or name to show.
    if (d.processus.empty()) {
        return "une transaction préparée";
    }
    std::string details;
    std::string texte;
    // Without a row in pg_stat_activity the role is unknown too, so only the process number goes
    // between the parentheses.
    if (!d.vu) {
        texte = "une connexion que le serveur ne montre pas";
    } else {
        texte = d.application.empty() ? "une connexion sans nom" : "« " + d.application + " »";
        details = "rôle " + (d.roleConnu ? d.role : std::string("inconnu")) + ", ";
    }
    details += "processus " + d.processus;
    if (d.enAttente) {
        details += ", en attente";
    }
    return texte + " (" + details + ")";
}

// Lists who holds or awaits the lock (cle, objet), this connection excepted. The pid is compared
// with IS DISTINCT FROM because a plain inequality would drop the null pid of a prepared
// transaction. Granted locks sort first, false coming before true, so the few holders that get
// named are those that hold the lock before those that wait for it.
ReponseServeur lireDetenteurs(pg_conn* connexion, int cle, int objet, bool exclusif,
                              Detenteurs& detenteurs) {
    const std::string classe = std::to_string(cle);
    const std::string numero = std::to_string(objet);
    // A lock of two int keys is (classid, objid) with objsubid 2. A process that awaits a lock
    // holds back the requests that it conflicts with, which queue behind it: a shared request
    // meets only the exclusive ones.
    const ResultatServeur r = executer(
        connexion,
        "SELECT l.pid, a.pid IS NOT NULL, coalesce(a.application_name, ''), a.usename IS NOT NULL, "
        "coalesce(a.usename::text, ''), NOT l.granted "
        "FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
        "LEFT JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND d.datname = current_database() "
        "AND l.classid::bigint = $1::bigint AND l.objid::bigint = $2::bigint "
        "AND l.objsubid = 2 AND l.pid IS DISTINCT FROM pg_backend_pid() "
        "AND ($3::boolean OR l.mode = 'ExclusiveLock') "
        "ORDER BY NOT l.granted, l.pid",
        {classe.c_str(), numero.c_str(), exclusif ? "true" : "false"});
    // The outcome is checked before any row is read, and a failed statement leaves detenteurs as
    // the caller passed it.
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait) {
        return reponse;
    }
    Detenteurs lus;
    // nombre counts every row, even those past DETENTEURS_NOMMES that are not stored:
    // listeDesDetenteurs needs the full count to say how many others there are.
    lus.nombre = pq().ntuples(r.get());
    for (int i = 0; i < lus.nombre && i < DETENTEURS_NOMMES; ++i) {
        Detenteur& d = lus.premiers[static_cast<std::size_t>(i)];
        d = detenteurDe(r.get(), i, 0);
        d.enAttente = std::strcmp(pq().getvalue(r.get(), i, 5), "t") == 0;
    }
    detenteurs = lus;
    return reponse;
}

// Gives one pair for each granted client lock, ordered by client number and then by process;
// requests still waiting are left out. The CASE turns the unsigned oid back into a signed key:
// 4294967295 is above 2147483647, so it becomes 4294967295 - 4294967296 = -1.
ReponseServeur lireClientsServis(pg_conn* connexion,
                                 std::vector<std::pair<int, Detenteur>>& clients) {
    const std::string classe = std::to_string(CLE_CLIENT);
    // objid is the client's int key as an oid: one of a negative number reads past 2^31.
    const ResultatServeur r = executer(
        connexion,
        "SELECT CASE WHEN l.objid::bigint > 2147483647 THEN l.objid::bigint - 4294967296 "
        "ELSE l.objid::bigint END, "
        "l.pid, a.pid IS NOT NULL, coalesce(a.application_name, ''), a.usename IS NOT NULL, "
        "coalesce(a.usename::text, '') "
        "FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
        "LEFT JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND d.datname = current_database() "
        "AND l.classid::bigint = $1::bigint AND l.objsubid = 2 "
        "AND l.pid IS DISTINCT FROM pg_backend_pid() "
        "ORDER BY 1, l.pid",
        {classe.c_str()});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait) {
        return reponse;
    }
    std::vector<std::pair<int, Detenteur>> lus;
    for (int i = 0; i < pq().ntuples(r.get()); ++i) {
        int numero = 0;
        // A row whose number entierDe refuses is skipped and the others are kept.
        if (entierDe(pq().getvalue(r.get(), i, 0), numero)) {
            lus.emplace_back(numero, detenteurDe(r.get(), i, 1));
        }
    }
    // The caller's list is replaced, not added to, and only once all the rows are read.
    clients = std::move(lus);
    return reponse;
}

std::string listeDesDetenteurs(const Detenteurs& detenteurs) {
    if (detenteurs.nombre <= 0) {
        return "";
    }
    // The bound also keeps the index within what lireDetenteurs stored in premiers.
    const int nommes = std::min(detenteurs.nombre, DETENTEURS_NOMMES);
    const int autres = detenteurs.nombre - nommes;
    std::string texte;
    for (int i = 0; i < nommes; ++i) {
        if (i > 0) {
            // The last name takes " et " only when it ends the sentence. Two holders, both named,
            // give "A et B"; five with three named give "A, B, C et 2 autres connexions".
            texte += i == nommes - 1 && autres == 0 ? " et " : ", ";
        }
        texte += texteDuDetenteur(detenteurs.premiers[static_cast<std::size_t>(i)]);
    }
    if (autres > 0) {
        texte += " et " + std::to_string(autres) +
                 (autres == 1 ? " autre connexion" : " autres connexions");
    }
    return texte;
}

std::string texteDesDetenteurs(const Detenteurs& detenteurs) {
    const std::string liste = listeDesDetenteurs(detenteurs);
    return liste.empty() ? liste : "La boutique est retenue par " + liste + ".";
}

// Starts from the locks on (CLE_BOUTIQUE, 0), held or awaited, and looks up for each process the
// client and manager locks it has been granted. With several client locks the lowest number is
// kept. A prepared transaction has a null pid, which matches nothing in these lookups, so it shows
// neither client nor bureau.
ReponseServeur lireSessionsOuvertes(pg_conn* connexion, std::vector<SessionOuverte>& sessions) {
    const std::string boutique = std::to_string(CLE_BOUTIQUE);
    const std::string client = std::to_string(CLE_CLIENT);
    const std::string bureau = std::to_string(OBJET_RESPONSABLE);
    // The other locks of the shop that each one holds: a client's (CLE_CLIENT, n), the
    // manager's (CLE_BOUTIQUE, OBJET_RESPONSABLE), each of two int keys (objsubid 2).
    const ResultatServeur r = executer(
        connexion,
        "SELECT l.pid, a.pid IS NOT NULL, coalesce(a.application_name, ''), a.usename IS NOT NULL, "
        "coalesce(a.usename::text, ''), NOT l.granted, "
        "coalesce((SELECT min(c.objid::bigint) FROM pg_locks c WHERE c.pid = l.pid "
        "AND c.locktype = 'advisory' AND c.database = l.database AND c.granted "
        "AND c.classid::bigint = $2::bigint AND c.objsubid = 2), -1), "
        "EXISTS (SELECT 1 FROM pg_locks b WHERE b.pid = l.pid AND b.locktype = 'advisory' "
        "AND b.database = l.database AND b.granted AND b.classid::bigint = $1::bigint "
        "AND b.objid::bigint = $3::bigint AND b.objsubid = 2) "
        "FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
        "LEFT JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND d.datname = current_database() "
        "AND l.classid::bigint = $1::bigint AND l.objid::bigint = 0 AND l.objsubid = 2 "
        "AND l.pid IS DISTINCT FROM pg_backend_pid() "
        "ORDER BY NOT l.granted, l.pid",
        {boutique.c_str(), client.c_str(), bureau.c_str()});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait) {
        return reponse;
    }
    const auto vrai = [&](int ligne, int colonne) {
        return std::strcmp(pq().getvalue(r.get(), ligne, colonne), "t") == 0;
    };
    std::vector<SessionOuverte> lues;
    for (int i = 0; i < pq().ntuples(r.get()); ++i) {
        SessionOuverte s;
        s.connexion = detenteurDe(r.get(), i, 0);
        s.connexion.enAttente = vrai(i, 5);
        // The query gives -1 for a connection without a client lock; boutiqueOccupee shows a
        // client only from 0 up.
        static_cast<void>(entierDe(pq().getvalue(r.get(), i, 6), s.client));
        s.bureau = vrai(i, 7);
        lues.push_back(std::move(s));
    }
    sessions = std::move(lues);
    return reponse;
}

std::string boutiqueOccupee(pg_conn* connexion, const std::string& nomServeur) {
    std::vector<SessionOuverte> sessions;
    // The outcome is not looked at: when the read fails, sessions stays empty and the message is
    // still complete, just without its list.
    lireSessionsOuvertes(connexion, sessions);
    std::string ligne = "une session est ouverte sur la boutique du serveur " + nomServeur +
                        " : réessayez quand toutes sont fermées.";
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const SessionOuverte& s = sessions[i];
        // A client lock takes precedence: a session that also holds the manager's lock is shown
        // with its client alone.
        ligne += (i == 0 ? " Sessions ouvertes : " : " ; ") + texteDuDetenteur(s.connexion) +
                 (s.client >= 0 ? ", client " + std::to_string(s.client)
                  : s.bureau    ? std::string(", bureau")
                                : std::string(", sans client ni bureau"));
    }
    // The opening sentence has its own full stop, so one is added only after a list.
    return ligne + (sessions.empty() ? "" : ".");
}
