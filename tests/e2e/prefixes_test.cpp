// End of input at every step: every prefix of whole sessions, cut at every byte, ends by the
// end-of-input rule (status 1, its message last on standard error) and saves no table.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

namespace {

const e2e::Donnees BOUTIQUE = {
    {"articles.txt",
     "\t 1\t  1.50\t 2.00\t 3.99\n\t 2\t  10.00\t 20.00\t 5.00\n\t 3\t  0.25\t 0.50\t 12.00\n"},
    {"client.txt", "7 12.50 0\n8 3.20 1\n11 0.00 0\n"},
    {"mdp.txt", resp::FICHIER_MDP},
};

// A run that has not ended after this long is stuck: it is stopped and counted as a hang.
const char* const DELAI = "30";
constexpr int STATUT_DELAI_DEPASSE = 124;  // what timeout(1) returns then

struct Session {
    const char* nom = "";
    std::string entree;
    // The typed manager password at login: a cut inside it is a wrong password, not an end.
    std::string motConnexion;
    // The password change, if the session makes one: the input up to the new shift, after
    // which the file is written at once, and the file it leaves.
    std::string jusquAuDecalage;
    std::string mdpNouveau;
    e2e::Donnees apres;  // donnee/ after the whole session
};

struct Resultat {
    int statut = -1;
    std::string sortie;
    std::string erreur;
    e2e::Donnees apres;
};

Resultat executer(const std::string& entree) {
    const std::string base = e2e::dossierTemporaire();
    const std::string travail = base + "/travail";
    e2e::preparerDonnees(travail, BOUTIQUE);
    e2e::ecrireFichier(base + "/entree", entree);
    Resultat r;
    r.statut = e2e::executer(travail, "/usr/bin/timeout", {DELAI, e2e::programmeBoutique()},
                             base + "/entree", base + "/sortie", base + "/erreur");
    r.sortie = e2e::lireFichier(base + "/sortie").value_or("");
    r.erreur = e2e::lireFichier(base + "/erreur").value_or("");
    r.apres = e2e::lireDossier(travail + "/donnee");
    std::error_code ignore;
    std::filesystem::remove_all(base, ignore);
    return r;
}

bool finitPar(const std::string& texte, const std::string& fin) {
    return texte.size() >= fin.size() &&
           texte.compare(texte.size() - fin.size(), fin.size(), fin) == 0;
}

// Every menu choice of the manager, a refused one, each change screen and the password change.
Session sessionResponsable() {
    Session s;
    s.nom = "responsable";
    s.entree =
        "1\npatron\n0\n13\n1\n2\n1\n3\n7\n4\n"  // empty choice, refused choice, the four views
        "5\n4\n2.5\n1.25\n9.99\n"               // add article 4
        "6\n2\n"                                // delete article 2
        "7\n1\n2\n3\n4\n"                       // modify article 1
        "8\n9\n"                                // add client 9
        "9\n7\n0\n"                             // suspend client 7
        "10\n8\n0\n"                            // delete client 8
        "11\n0\nboutique\nboutique\n5\n"        // new password, shift 5
        "12\n";
    s.motConnexion = "patron";
    s.jusquAuDecalage = s.entree.substr(0, s.entree.find("boutique\n5\n") + 10);
    s.mdpNouveau = "gtzynvzj 5";
    s.apres = {
        {"articles.txt",
         "\t 1\t  2.00\t 3.00\t 4.00\n\t 3\t  0.25\t 0.50\t 12.00\n\t 4\t  2.50\t 1.25\t 9.99\n"},
        {"client.txt", "7 12.50 1\n11 0.00 0\n9 0.00 0\n"},
        {"mdp.txt", s.mdpNouveau},
    };
    return s;
}

// Every client menu choice, a refused one, and a checkout over budget paid from the kitty twice.
Session sessionClient() {
    Session s;
    s.nom = "client";
    s.entree =
        "2\n7\n1\n20\n100\n50\n"  // client 7, budget 20, volume 100, load 50
        "0\n7\n1\n2\n"            // empty choice, refused choice, recap, listing
        "3\n1\n4\n3\n3\n2\n"      // add 4 of article 1, 2 of article 3
        "5\n1\n2\n"               // article 1 down to 2
        "4\n1\n"                  // remove article 1
        "6\n"                     // empty the cart
        "3\n3\n2\n"               // 2 of article 3 again: 24.00, over the budget by 4.00
        "9\n1\n4\n1\n2\n";        // pay the excess from the kitty, then 2.00 more
    s.apres = BOUTIQUE;
    s.apres["client.txt"] = "7 8.90 0\n8 3.20 1\n11 0.00 0\n";
    return s;
}

// A suspended card, no budget: the shortest checkout.
Session sessionCarteSuspendue() {
    Session s;
    s.nom = "carte_suspendue";
    s.entree = "2\n8\n0\n10\n10\n3\n2\n3\n1\n9\n";
    s.apres = BOUTIQUE;
    s.apres["client.txt"] = "7 12.50 0\n8 4.70 1\n11 0.00 0\n";
    return s;
}

// A session as the test's name and list show it: by its name, not its bytes.
void PrintTo(const Session& s, std::ostream* os) {
    *os << s.nom;
}

class Prefixes : public testing::TestWithParam<Session> {};

TEST_P(Prefixes, ChaqueCoupureFinitSansRienEnregistrer) {
    const Session& s = GetParam();
    const Resultat complet = executer(s.entree);
    ASSERT_EQ(complet.statut, 0) << complet.erreur;
    ASSERT_EQ(complet.apres, s.apres);

    // The last answer needs no newline after it: from there on the session is whole.
    const std::size_t entier = s.entree.size() - 1;
    const std::size_t debutMot = s.motConnexion.empty() ? 0 : s.entree.find(s.motConnexion);
    const std::size_t finMot = debutMot + s.motConnexion.size();
    int essais = 0;
    int blocages = 0;
    int fautes = 0;
    for (std::size_t longueur = 0; longueur < s.entree.size() && fautes < 5; ++longueur) {
        const std::string prefixe = s.entree.substr(0, longueur);
        const Resultat r = executer(prefixe);
        ++essais;
        // What this cut must give: the status, the end of the two streams, the files.
        int statut = 1;
        std::string finSortie;
        std::string finErreur = e2e::FIN_DE_SAISIE;
        e2e::Donnees attendu = BOUTIQUE;
        if (!s.motConnexion.empty() && longueur > debutMot && longueur < finMot) {
            // A password cut short is a wrong password: the run ends there, nothing loaded.
            statut = 0;
            finSortie = resp::REFUS_MDP;
            finErreur = "";
        } else if (longueur >= entier) {
            statut = 0;
            finErreur = complet.erreur;
            attendu = s.apres;
        } else if (!s.jusquAuDecalage.empty() && longueur >= s.jusquAuDecalage.size()) {
            attendu["mdp.txt"] = s.mdpNouveau;  // written as soon as the shift is read
        }
        if (r.statut == STATUT_DELAI_DEPASSE) {
            ++blocages;
        }
        const bool erreurJuste =
            statut == 0 && finErreur.empty() ? r.erreur.empty() : finitPar(r.erreur, finErreur);
        if (r.statut != statut || !finitPar(r.sortie, finSortie) || !erreurJuste ||
            r.apres != attendu) {
            ++fautes;
            ADD_FAILURE() << "coupé après " << longueur << " octets : « " << prefixe << " »\n"
                          << "statut " << r.statut << " (attendu " << statut << ")\n"
                          << "erreur : « " << r.erreur << " »\n"
                          << "fichiers " << (r.apres == attendu ? "justes" : "changés") << "\n"
                          << "fin de la sortie : « "
                          << r.sortie.substr(r.sortie.size() > 300 ? r.sortie.size() - 300 : 0)
                          << " »";
        }
    }
    std::printf("[ %s ] %d préfixes essayés, %d blocages\n", s.nom, essais, blocages);
    EXPECT_EQ(blocages, 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Prefixes,
                         testing::Values(sessionResponsable(), sessionClient(),
                                         sessionCarteSuspendue()),
                         [](const testing::TestParamInfo<Session>& cas) {
                             return std::string(cas.param.nom);
                         });

}  // namespace
