// After a crash: the temporary file that a save killed before its rename left in donnee/ is
// removed by the next run that takes the lock, and nothing else is touched: hidden files that
// only look like one are a person's.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

namespace {

const std::string ARTICLES = "\t 1\t  1.50\t 2.00\t 3.99\n";
const std::string CLIENTS = "7 12.50 0\n";

// Files that a killed save leaves (a dot, a data file's name, the saver's marker, six letters or
// digits) beside files that only look like them.
const e2e::Donnees RESTES = {
    {".articles.txt.~boutique~Ab12Cd", "\t 1\t  1.5"},
    {".client.txt.~boutique~000000", ""},
    {".mdp.txt.~boutique~zZ9yY8", "abc"},
};
const e2e::Donnees VOISINS = {
    {".articles.txt.swp", "notes"},              // not six characters
    {".client.txt.~boutique~ab-123", "notes"},   // not letters and digits
    {"articles.txt.~boutique~Ab12Cd", "notes"},  // no leading dot
    {".notes.md.~boutique~Ab12Cd", "notes"},     // not a data file's temporary
    {".articles.txt.Ab12Cd", "notes"},           // no marker: a copy, or an older save's
};

e2e::Donnees avec(const e2e::Donnees& a, const e2e::Donnees& b) {
    e2e::Donnees tout = a;
    tout.insert(b.begin(), b.end());
    return tout;
}

struct Cas {
    const char* nom;
    std::string entree;
};

// A case as the test's name and list show it: by its name, not its bytes.
void PrintTo(const Cas& c, std::ostream* os) {
    *os << c.nom;
}

class Restes : public testing::TestWithParam<Cas> {};

TEST_P(Restes, LaSessionSuivanteRetireLesFichiersTemporairesOrphelins) {
    const e2e::Donnees donnees = resp::boutique(ARTICLES, CLIENTS);
    const e2e::Execution r = e2e::lancer(GetParam().entree, avec(donnees, avec(RESTES, VOISINS)));
    EXPECT_EQ(r.statut, 0) << r.erreur;
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.apres, avec(donnees, VOISINS));
}

INSTANTIATE_TEST_SUITE_P(Sessions, Restes,
                         testing::Values(Cas{"responsable", resp::session("12\n")},
                                         Cas{"client", "2\n7\n0\n10\n10\n9\n0\n"}),
                         [](const testing::TestParamInfo<Cas>& cas) {
                             return std::string(cas.param.nom);
                         });

// A run that never takes the lock (a wrong password) leaves them: another run may be writing
// them.
TEST(Restes, UneConnexionRefuseeNeTouchePasADonnee) {
    const e2e::Donnees donnees = avec(resp::boutique(ARTICLES, CLIENTS), RESTES);
    const e2e::Execution r = e2e::lancer("1\nmauvais\n", donnees);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.apres, donnees);
}

// Hidden files that only look like a save's temporary file are a person's: no run removes
// them, even one that ends at once.
TEST(Restes, LesFichiersCachesDUnePersonneSontGardes) {
    const e2e::Donnees gardes = {
        {".articles.txt.ancien", "copie"},  // a word, as a person names a copy
        {".autre.txt.Ab12Cd", "notes"},     // not a data file's name
        {".client.txt.Ab12Cd7", "notes"},   // seven characters
        {".mdp.txt", "notes"},
        {".client.txt.241224", "copie"},    // a date
        {".client.txt.BACKUP", "copie"},    // a word in capitals
        {".articles.txt.Copie1", "copie"},  // a word and a digit
        {".mdp.txt.Ab12Cd", "copie"},       // the form of older saves' temporary files
    };
    e2e::Donnees avant = resp::boutique(ARTICLES, CLIENTS);
    avant.insert(gardes.begin(), gardes.end());
    for (const std::string& entree : {std::string("2\n"), resp::session("12\n")}) {
        SCOPED_TRACE(entree);
        const auto r = e2e::lancer(entree, avant);
        for (const auto& [nom, contenu] : gardes) {
            ASSERT_TRUE(r.apres.contains(nom)) << nom;
            EXPECT_EQ(r.apres.at(nom), contenu) << nom;
        }
    }
}

}  // namespace
