// The client register: its file read and written, and the lookup by client number.
#include "app/core_logic/clients.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/console.hpp"
#include "support/tables.hpp"

using essai::Registre;
using essai::surConsole;

namespace {

struct Client {
    int num;
    float cagnotte;
    int etat;
    bool operator==(const Client&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Client& c) {
    return os << "{" << c.num << ", " << c.cagnotte << ", " << c.etat << "}";
}

// The register's rows, in table order.
std::vector<Client> clientsDe(const Registre& r) {
    std::vector<Client> v;
    for (std::size_t i = 0; i < static_cast<std::size_t>(r.nb); ++i) {
        v.push_back({r.numClient[i], r.cagnotte[i], r.etat[i]});
    }
    return v;
}

struct ClientsTest : ::testing::Test {
    essai::DossierDeTravail dossier;
    ClientsTest() { ::mkdir("donnee", 0755); }

    Registre charger(std::string* erreur = nullptr) {
        Registre r;
        const auto ecran = surConsole(
            "", [&] { r.nb = charger_clients(r.numClient, r.cagnotte, r.etat, TAILLE_MAX); });
        EXPECT_EQ(ecran.sortie, "");
        if (erreur != nullptr) {
            *erreur = ecran.erreur;
        }
        return r;
    }
    std::string sauver(const Registre& r) {
        return surConsole("", [&] { sauvegarde_clients(r.numClient, r.cagnotte, r.etat, r.nb); })
            .erreur;
    }
};

std::string lignes(int n, int premier = 1) {
    std::string texte;
    for (int i = 0; i < n; ++i) {
        texte += std::to_string(premier + i) + " 0.00 0\n";
    }
    return texte;
}

struct CasChargement {
    const char* nom;
    std::string fichier;
    std::vector<Client> attendu;  // the first rows expected
    int nb;                       // the expected count, or -1 for attendu.size()
    const char* erreur;
};

TEST_F(ClientsTest, ChargementDesEnregistrements) {
    const CasChargement cas[] = {
        {"fichier vide", "", {}, -1, ""},
        {"format écrit par le programme",
         "7 12.50 0\n15 0.00 1\n",
         {{7, 12.5f, 0}, {15, 0, 1}},
         -1,
         ""},
        {"cagnotte sans décimales ou à trois décimales",
         "1 3 0\n2 3.456 0\n",
         {{1, 3, 0}, {2, 3.456f, 0}},
         -1,
         ""},
        {"un enregistrement sur deux lignes",
         "7\n12.5 0\n8 1 1\n",
         {{7, 12.5f, 0}, {8, 1, 1}},
         -1,
         ""},
        {"deux enregistrements sur une ligne",
         "7 12.5 0 8 1 1",
         {{7, 12.5f, 0}, {8, 1, 1}},
         -1,
         ""},
        {"état écrit en mot: arrêt silencieux", "1 1 0\n2 2 actif\n3 3 0\n", {{1, 1, 0}}, -1, ""},
        {"numéro en double gardé", "4 1 0\n4 2 1\n", {{4, 1, 0}, {4, 2, 1}}, -1, ""},
        {"autres états gardés tels quels", "4 1 7\n", {{4, 1, 7}}, -1, ""},
        {"lignes CRLF", "1 1 0\r\n2 2 1\r\n", {{1, 1, 0}, {2, 2, 1}}, -1, ""},
        {"numéro trop grand pour un int: arrêt", "1 1 0\n99999999999 1 0\n", {{1, 1, 0}}, -1, ""},
        {"cagnotte nan: arrêt", "1 1 0\n2 NaN 0\n3 3 0\n", {{1, 1, 0}}, -1, ""},
        {"cagnotte infinie: arrêt", "1 1 0\n2 infinity 0\n", {{1, 1, 0}}, -1, ""},
        {"état trop grand pour un int: arrêt", "1 1 0\n2 2 4294967298\n", {{1, 1, 0}}, -1, ""},
        {"exactement 100 enregistrements", lignes(100), {{1, 0, 0}}, 100, ""},
        {"101 enregistrements", lignes(101), {{1, 0, 0}}, 100, "Tableau plein"},
    };
    for (const auto& c : cas) {
        essai::ecrireFichier(FICHIER_CLIENTS, c.fichier);
        std::string erreur;
        const Registre r = charger(&erreur);
        EXPECT_EQ(erreur, c.erreur) << c.nom;
        const int nb = c.nb < 0 ? static_cast<int>(c.attendu.size()) : c.nb;
        ASSERT_EQ(r.nb, nb) << c.nom;
        const auto lues = clientsDe(r);
        EXPECT_EQ(
            std::vector<Client>(lues.begin(), lues.begin() + static_cast<long>(c.attendu.size())),
            c.attendu)
            << c.nom;
    }
}

TEST_F(ClientsTest, CentUnEnregistrementsGardeLesCentPremiers) {
    essai::ecrireFichier(FICHIER_CLIENTS, lignes(101, 500));
    const Registre r = charger();
    ASSERT_EQ(r.nb, TAILLE_MAX);
    EXPECT_EQ(r.numClient[TAILLE_MAX - 1], 599);
}

TEST_F(ClientsTest, FichierAbsent) {
    std::string erreur;
    EXPECT_EQ(charger(&erreur).nb, 0);
    EXPECT_EQ(erreur, "fopen: No such file or directory\n");
}

TEST_F(ClientsTest, SauvegardeAuFormatExactEtArrondie) {
    Registre r;
    r.ajouter(7, 12.5f, 0);
    r.ajouter(8, 0.399f, 1);
    r.ajouter(9, 3.456f, 0);
    r.ajouter(10, -1.25f, 0);
    EXPECT_EQ(sauver(r), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "7 12.50 0\n8 0.40 1\n9 3.46 0\n10 -1.25 0\n");
    const Registre relu = charger();
    EXPECT_EQ(clientsDe(relu),
              (std::vector<Client>{{7, 12.5f, 0}, {8, 0.4f, 1}, {9, 3.46f, 0}, {10, -1.25f, 0}}));
}

TEST_F(ClientsTest, TableVideSauveeEnFichierVide) {
    essai::ecrireFichier(FICHIER_CLIENTS, lignes(3));
    EXPECT_EQ(sauver(Registre{}), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "");
    Registre faux;
    faux.ajouter(1, 1, 0);
    faux.nb = -5;
    EXPECT_EQ(sauver(faux), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "");
}

TEST_F(ClientsTest, CentClientsAllerRetour) {
    Registre r;
    for (int i = 0; i < TAILLE_MAX; ++i) {
        r.ajouter(i + 1, static_cast<float>(i) / 4, i % 2);
    }
    sauver(r);
    EXPECT_EQ(clientsDe(charger()), clientsDe(r));  // quarters are whole cents: nothing is rounded
}

TEST(RechercheClient, PremiereLigneParmiLesLignesSeulement) {
    ColonneInt num{};
    num[0] = 7;
    num[1] = 7;
    num[2] = 3;  // past the count below
    EXPECT_EQ(trouver_index_client(7, num, 2), 0);
    EXPECT_EQ(trouver_index_client(3, num, 2), -1);
    EXPECT_EQ(trouver_index_client(7, num, 0), -1);
    EXPECT_EQ(trouver_index_client(3, num, 3), 2);
}

}  // namespace
