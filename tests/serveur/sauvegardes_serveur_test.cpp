// The statements of the schema's version 3 on a real server: the shop's identity and generation,
// the saves it keeps, a till's kitty saved on what the register holds now, and what a till's role
// may do of them. Each test on a database of its own.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/schema_essai.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using base_essai::sql;
using base_essai::valeur;
using schema_essai::nouvelleBoutique;
using schema_essai::preparer;
using schema_essai::verifierDroits;

bool memeReel(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The register's rows of client 7 by position, their kitties as stored.
std::string cagnottesDu7(PGconn* c) {
    return valeur(c,
                  "SELECT string_agg(cagnotte, ' ' ORDER BY position) FROM boutique.clients"
                  " WHERE numero = 7");
}

// A till's save after a lost connection: `fin` on a row that still holds what the session read,
// otherwise the row's kitty plus the credits minus the deduction, in cents rounded as the files'
// writer rounds each amount, below zero or above any ceiling; always on the first row of the
// number, the second kept.
TEST(SauvegardesServeur, LaCagnotteGardee) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);
    struct Cas {
        const char* nom;
        const char* stockee;  // the first row's kitty when the save comes
        float lu, fin, credits, deduction;
        bool tenue;
        const char* ecrite;  // as stored
    };
    const Cas cas[] = {
        {"tenue : la fin", "10.00", 10.0f, 14.2f, 4.2f, 0.0f, true, "14.20"},
        {"tenue, plus de décimales que les fichiers", "3.14159", 3.14159f, 1.5f, 0.0f, 1.64159f,
         true, "1.50"},
        {"prise par un autre poste : la somme", "20.00", 10.0f, 9.2f, 4.2f, 5.0f, false, "19.20"},
        {"une déduction sous zéro", "1.00", 10.0f, 5.0f, 0.0f, 5.0f, false, "-4.00"},
        {"un zéro négatif écrit 0.00", "-0", 1.0f, 1.0f, 0.0f, 0.0f, false, "0.00"},
        // 2.675 is 2.67499995, 1.005 is 1.00499999: 267 + 100 - 12 (0.125, half to even).
        {"chaque montant arrondi en centimes comme l'écrivain", "2.675", 0.0f, 0.0f, 1.005f, 0.125f,
         false, "3.55"},
        // 12 + 12, where the sum itself (0.25) would give 25.
        {"les centimes additionnés, non la somme arrondie", "0.125", 0.0f, 0.0f, 0.125f, 0.0f,
         false, "0.24"},
        // Above MONTANT_MAX the float step is 1/64: 200000.01 reads back as 200000.015625, which
        // the writer writes 200000.02, as the files would hold 200000 + 0.01.
        {"au-delà des plafonds, comme l'écrivain l'écrirait", "200000.00", 0.0f, 0.0f, 0.01f, 0.0f,
         false, "200000.02"},
        {"des blancs et de l'hexadécimal, lus comme au chargement", " 0x1p3", 0.0f, 0.0f, 1.0f,
         0.0f, false, "9.00"},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        sql(c.get(), "DELETE FROM boutique.clients");
        sql(c.get(),
            std::string("INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES"
                        " (0, 3, '1.00', 0), (1, 7, '") +
                k.stockee + "', 0), (2, 7, '99.00', 0)");
        bool trouve = false, tenue = !k.tenue;
        float ecrite = -1;
        const ReponseServeur r = ecrireCagnotteGardee(c.get(), 7, k.lu, k.fin, k.credits,
                                                      k.deduction, trouve, tenue, ecrite);
        ASSERT_TRUE(r.fait) << r.message;
        EXPECT_TRUE(trouve);
        EXPECT_EQ(tenue, k.tenue);
        float attendue = 0;
        ASSERT_TRUE(reelDe(k.ecrite, attendue));
        EXPECT_TRUE(memeReel(ecrite, attendue)) << ecrite;
        EXPECT_EQ(cagnottesDu7(c.get()), k.ecrite + std::string(" 99.00"));
        EXPECT_EQ(valeur(c.get(), "SELECT cagnotte FROM boutique.clients WHERE numero = 3"),
                  "1.00");
    }
    EXPECT_TRUE(memeReel(reelCommeEcrit(200000.0f + 0.01f), 200000.015625f));

    // No row of that number: nothing written. A kitty whose cents pass a bigint: refused,
    // nothing written, unless the row still holds what was read.
    bool trouve = true, tenue = true;
    float ecrite = -1;
    ASSERT_TRUE(
        ecrireCagnotteGardee(c.get(), 42, 1.0f, 2.0f, 1.0f, 0.0f, trouve, tenue, ecrite).fait);
    EXPECT_FALSE(trouve);
    EXPECT_EQ(ecrite, -1.0f);
    sql(c.get(), "UPDATE boutique.clients SET cagnotte = '1e30' WHERE position = 1");
    const ReponseServeur trop =
        ecrireCagnotteGardee(c.get(), 7, 1.0f, 2.0f, 1.0f, 0.0f, trouve, tenue, ecrite);
    EXPECT_EQ(trop.code, "22003");
    EXPECT_EQ(cagnottesDu7(c.get()), "1e30 99.00");
    sql(c.get(),
        "UPDATE boutique.clients SET cagnotte = '" + texteDuReel(1e30f) + "' WHERE position = 1");
    ASSERT_TRUE(
        ecrireCagnotteGardee(c.get(), 7, 1e30f, 2.0f, 1.0f, 0.0f, trouve, tenue, ecrite).fait);
    EXPECT_TRUE(tenue);
    EXPECT_EQ(cagnottesDu7(c.get()), "2.00 99.00");

    // Another till that saves the row after this transaction's snapshot, as a till's save runs
    // (REPEATABLE READ): a serialisation failure, run again, never a sum on the kitty of before.
    const ConnexionServeur autre = base_essai::connecter(
        base_essai::chaine(dossier, valeur(c.get(), "SELECT current_database()")));
    ASSERT_NE(autre, nullptr);
    ASSERT_TRUE(commencer(c.get(), "REPEATABLE READ").fait);
    sql(c.get(), "SELECT cagnotte FROM boutique.clients");
    ASSERT_TRUE(ecrireCagnotte(autre.get(), 7, 5.0f, trouve).fait);
    const ReponseServeur conflit =
        ecrireCagnotteGardee(c.get(), 7, 1.0f, 2.0f, 1.0f, 0.0f, trouve, tenue, ecrite);
    EXPECT_TRUE(conflit.aRejouer()) << conflit.code << " " << conflit.message;
    annuler(c.get());
    EXPECT_EQ(cagnottesDu7(c.get()), "5.00 99.00");
}

// The shop's identity: random, made with the state's row, so another shop in the same database
// (one prepared anew over a shop moved out) has another; the generation starts at 0 and rises
// only from the value given; the saves noted stay through a preparation anew.
TEST(SauvegardesServeur, IdentiteEtGeneration) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::string identite;
    ASSERT_TRUE(lireIdentite(c.get(), identite).fait);
    EXPECT_TRUE(std::regex_match(identite, uuid)) << identite;
    long long generation = -1;
    ASSERT_TRUE(lireGeneration(c.get(), generation).fait);
    EXPECT_EQ(generation, 0);

    bool avancee = false;
    ASSERT_TRUE(avancerGeneration(c.get(), 0, avancee).fait);
    EXPECT_TRUE(avancee);
    ASSERT_TRUE(avancerGeneration(c.get(), 0, avancee).fait);
    EXPECT_FALSE(avancee);
    ASSERT_TRUE(avancerGeneration(c.get(), 1, avancee).fait);
    EXPECT_TRUE(avancee);
    ASSERT_TRUE(lireGeneration(c.get(), generation).fait);
    EXPECT_EQ(generation, 2);
    std::string relue;
    ASSERT_TRUE(lireIdentite(c.get(), relue).fait);
    EXPECT_EQ(relue, identite);

    // Prepared again on this version: the same shop. Prepared anew once moved out: another one.
    NoteDeSauvegarde note;
    note.jeton = "avant";
    ASSERT_TRUE(noterSauvegarde(c.get(), note).fait);
    std::string sqlRoles;
    ASSERT_TRUE(preparer(c.get(), VERSION_SCHEMA, sqlRoles).fait);
    ASSERT_TRUE(lireIdentite(c.get(), relue).fait);
    EXPECT_EQ(relue, identite);
    ASSERT_TRUE(marquerDemenagee(c.get()).fait);
    ASSERT_TRUE(preparer(c.get(), 0, sqlRoles).fait);
    std::string neuve;
    ASSERT_TRUE(lireIdentite(c.get(), neuve).fait);
    EXPECT_TRUE(std::regex_match(neuve, uuid)) << neuve;
    EXPECT_NE(neuve, identite);
    ASSERT_TRUE(lireGeneration(c.get(), generation).fait);
    EXPECT_EQ(generation, 0);
    bool connue = false;
    ASSERT_TRUE(sauvegardeConnue(c.get(), "avant", connue).fait);
    EXPECT_TRUE(connue);

    // Without the state's row, neither is read.
    sql(c.get(), "DELETE FROM boutique.etat");
    ReponseServeur r = lireIdentite(c.get(), relue);
    EXPECT_FALSE(r.fait);
    EXPECT_EQ(r.message, "La table boutique.etat ne tient pas l'identité de la boutique.");
    r = lireGeneration(c.get(), generation);
    EXPECT_FALSE(r.fait);
    EXPECT_EQ(r.message, "La table boutique.etat ne tient pas la génération de la boutique.");
    ASSERT_TRUE(avancerGeneration(c.get(), 0, avancee).fait);
    EXPECT_FALSE(avancee);
}

// Each save noted once under its token, with its amounts as the other float columns hold them
// and, from the server, the login, the application's name and the time; a token noted already
// is the server's 23505; a kind or an amount that the table refuses is refused.
TEST(SauvegardesServeur, LesNotesDeSauvegarde) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);
    sql(c.get(), "SET application_name = 'poste 4'");
    struct Cas {
        NoteDeSauvegarde note;
        const char* ligne;  // as the table holds it, "-" for a null
    };
    const auto caisse = [] {
        NoteDeSauvegarde n;
        n.jeton = "s1 1";
        n.client = 7;
        n.cagnotteAvant = 10.0f;
        n.cagnotteApres = 9.2f;
        n.credits = 4.2f;
        n.deduction = 5.0f;
        return n;
    }();
    NoteDeSauvegarde bureau;
    bureau.jeton = "s2 1";
    bureau.sorte = SAUVEGARDE_BUREAU;
    NoteDeSauvegarde motDePasse;
    motDePasse.jeton = "s2 2";
    motDePasse.sorte = SAUVEGARDE_MOT_DE_PASSE;
    NoteDeSauvegarde exacte;
    exacte.jeton = "s3 1";
    exacte.client = 0;
    exacte.cagnotteApres = 3.14159f;  // as the writer leaves them: two decimals
    exacte.credits = 1.005f;
    const Cas cas[] = {
        {caisse, "s1 1 7 10.00 9.20 4.20 5.00 caisse"},
        {bureau, "s2 1 - - - - - bureau"},
        {motDePasse, "s2 2 - - - - - mot de passe"},
        {exacte, "s3 1 0 - 3.14 1.00 - caisse"},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.ligne);
        bool connue = true;
        ASSERT_TRUE(sauvegardeConnue(c.get(), k.note.jeton, connue).fait);
        EXPECT_FALSE(connue);
        const ReponseServeur r = noterSauvegarde(c.get(), k.note);
        ASSERT_TRUE(r.fait) << r.message;
        ASSERT_TRUE(sauvegardeConnue(c.get(), k.note.jeton, connue).fait);
        EXPECT_TRUE(connue);
        EXPECT_EQ(valeur(c.get(),
                         "SELECT concat_ws(' ', jeton, coalesce(client::text, '-'),"
                         " coalesce(cagnotte_avant, '-'), coalesce(cagnotte_apres, '-'),"
                         " coalesce(credits, '-'), coalesce(deduction, '-'), sorte) ||"
                         " ' | ' || login || ' | ' || application || ' | ' ||"
                         " (now() - moment < interval '1 minute') FROM boutique.sauvegardes WHERE "
                         "jeton = '" +
                             k.note.jeton + "'"),
                  k.ligne + std::string(" | essai | poste 4 | true"));
        // Once landed, the same token again is the server's "unique".
        EXPECT_EQ(noterSauvegarde(c.get(), k.note).code, "23505");
    }
    NoteDeSauvegarde autre = caisse;
    autre.jeton = "s1 2";
    autre.sorte = "panier";
    EXPECT_EQ(noterSauvegarde(c.get(), autre).code, "23514");
    autre.sorte = SAUVEGARDE_CAISSE;
    autre.credits = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(noterSauvegarde(c.get(), autre).code, "23514");
    EXPECT_EQ(valeur(c.get(), "SELECT count(*) FROM boutique.sauvegardes"), "4");
}

// The manager's rows given to requetesDuRegistreSuivi: each row's number, kitty and state, and
// the identity of the row loaded that it follows (0: none).
using Suivies = schema_essai::Registre;

// Runs requetesDuRegistreSuivi on `rangs` in one transaction of one exchange, committed.
void suivre(PGconn* c, const Suivies& rangs) {
    std::vector<Requete> lot = {requeteDeDebut("SERIALIZABLE")};
    for (Requete& r : requetesDuRegistreSuivi(rangs.numero, rangs.cagnotte, rangs.etat,
                                              rangs.identite, rangs.nb)) {
        lot.push_back(std::move(r));
    }
    lot.push_back({"COMMIT", {}});
    for (const ResultatServeur& r : executerEnsemble(c, lot)) {
        const ReponseServeur reponse = reponseDe(c, r.get());
        ASSERT_TRUE(reponse.fait) << reponse.message;
    }
}

// The identity of the row of `numero` at `position`.
std::string identiteA(PGconn* c, int position) {
    return valeur(
        c, "SELECT identite FROM boutique.clients WHERE position = " + std::to_string(position));
}

// What the files' writer leaves for the kitty `texte` that the server holds: the float it reads
// as, written with two decimals and read back, written again.
std::string commeEcrite(const std::string& texte) {
    float v = 0;
    EXPECT_TRUE(reelDe(texte.c_str(), v)) << texte;
    return texteDuReel(reelCommeEcrit(v));
}

// The manager's register saved on the server, each row following the row it was loaded from:
// a row the server still holds for its number keeps its identity for the first row that follows
// it, with the kitty the server holds now as the files' writer leaves it; a second row that
// follows it is new, with that kitty too; a row whose number the server's row no longer has, one
// that follows a row gone, and one of the manager's own are new with their own kitty; a row that
// no row follows goes; a row that does not change is not written.
TEST(SauvegardesServeur, LeRegistreSuitLesLignesChargees) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur connexion = nouvelleBoutique(dossier);
    ASSERT_NE(connexion, nullptr);
    PGconn* c = connexion.get();
    // As loaded, then each kitty as a till (or the files moved here) left it since.
    const char* tenues[] = {"1.005", "1e20", "131072.01", "7.00", "5.00", "-0x1p3", "2.50"};
    for (int i = 0; i < 7; ++i) {
        sql(c, "INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES (" +
                   std::to_string(i) + ", " + std::to_string(i + 1) + ", '" + tenues[i] + "', 0)");
    }
    std::vector<std::string> ids;
    for (int i = 0; i < 7; ++i) {
        ids.push_back(identiteA(c, i));
    }
    const std::string xminDu7 =
        valeur(c, "SELECT xmin::text FROM boutique.clients WHERE numero = 7");
    const auto id = [&](int i) { return std::stoi(ids[static_cast<std::size_t>(i)]); };
    Suivies rangs;
    rangs.ajouter(1, 10.0f, 1, id(0));    // followed, its state changed
    rangs.ajouter(8, 3.14159f, 0, 0);     // the manager's own
    rangs.ajouter(2, 0.0f, 0, id(1));     // followed
    rangs.ajouter(3, 0.0f, 0, id(2));     // followed twice: the first keeps it,
    rangs.ajouter(3, 4.0f, 0, id(2));     // the second is new, with its kitty
    rangs.ajouter(40, 7.0f, 0, id(3));    // the number the server's row no longer has
    rangs.ajouter(7, 2.5f, 0, id(6));     // followed, unchanged
    rangs.ajouter(9, 1.0f, 0, 99999999);  // a row gone
    rangs.ajouter(6, 0.0f, 0, id(5));     // followed
    // Client 5 is followed by none.
    ASSERT_NO_FATAL_FAILURE(suivre(c, rangs));
    EXPECT_EQ(valeur(c,
                     "SELECT string_agg(numero || ' ' || cagnotte || ' ' || etat, ', '"
                     " ORDER BY position) FROM boutique.clients"),
              "1 " + commeEcrite("1.005") + " 1, 8 3.14159 0, 2 " + commeEcrite("1e20") + " 0, 3 " +
                  commeEcrite("131072.01") + " 0, 3 " + commeEcrite("131072.01") +
                  " 0, 40 7.00 0, 7 2.50 0, 9 1.00 0, 6 " + commeEcrite("-0x1p3") + " 0");
    EXPECT_EQ(commeEcrite("1e20"), "100000002004087734272.00");
    EXPECT_EQ(commeEcrite("131072.01"), "131072.02");
    for (const auto& [position, rang] :
         std::vector<std::pair<int, int>>{{0, 0}, {2, 1}, {3, 2}, {6, 6}, {8, 5}}) {
        EXPECT_EQ(identiteA(c, position), ids[static_cast<std::size_t>(rang)]) << position;
    }
    EXPECT_EQ(valeur(c, "SELECT count(*) FROM boutique.clients WHERE identite IN (" + ids[3] +
                            ", " + ids[4] + ")"),
              "0");
    EXPECT_EQ(valeur(c, "SELECT count(DISTINCT identite) FROM boutique.clients"), "9");
    EXPECT_EQ(valeur(c, "SELECT xmin::text FROM boutique.clients WHERE numero = 7"), xminDu7);
}

// Every kitty that a row followed takes from the server is the text the files' writer leaves
// for it: floats drawn over the whole range, written by a till, in full, in hexadecimal, near
// the cents that a float no longer holds, and past those a whole number.
TEST(SauvegardesServeur, LesCagnottesSuiviesCommeLesFichiersLesEcrivent) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur connexion = nouvelleBoutique(dossier);
    ASSERT_NE(connexion, nullptr);
    PGconn* c = connexion.get();
    std::mt19937 hasard(20240601);
    std::uniform_real_distribution<double> exposant(-40, 38);
    std::uniform_int_distribution<int> cents(-2000000000, 2000000000);
    // One text of each form for a float drawn: the whole range, then cents near 2^17 to 2^24 and
    // beyond, a half cent, the largest floats.
    const auto texte = [&](int k) {
        char t[128];
        switch (k % 5) {
            case 0: {
                const float v =
                    static_cast<float>((k % 2 ? -1 : 1) * std::pow(10.0, exposant(hasard)));
                std::snprintf(t, sizeof t, "%.9g", static_cast<double>(v));
                break;
            }
            case 1:
                std::snprintf(t, sizeof t, "%d.%02d", cents(hasard) / 100,
                              std::abs(cents(hasard)) % 100);
                break;
            case 2:
                std::snprintf(t, sizeof t, "%a",
                              static_cast<double>(static_cast<float>(cents(hasard)) / 8.0f));
                break;
            case 3:
                std::snprintf(t, sizeof t, "%d.%03d", (cents(hasard) % 300000),
                              5 + 10 * (std::abs(cents(hasard)) % 100));
                break;
            default:
                std::snprintf(t, sizeof t, "%.9g", static_cast<double>(FLT_MAX) / (1 + k % 7));
        }
        return std::string(t);
    };
    for (int tour = 0; tour < 5; ++tour) {
        SCOPED_TRACE(tour);
        sql(c, "DELETE FROM boutique.clients");
        std::vector<std::string> textes;
        for (int i = 0; i < TAILLE_MAX; ++i) {
            std::string t = texte(tour * TAILLE_MAX + i);
            float v = 0;
            if (!reelDe(t.c_str(), v)) {
                t = "0.00";
            }
            textes.push_back(t);
            sql(c, "INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES (" +
                       std::to_string(i) + ", " + std::to_string(i) + ", '" + t + "', 0)");
        }
        Suivies rangs;
        for (int i = 0; i < TAILLE_MAX; ++i) {
            rangs.ajouter(i, 0.0f, 0, std::stoi(identiteA(c, i)));
        }
        ASSERT_NO_FATAL_FAILURE(suivre(c, rangs));
        for (int i = 0; i < TAILLE_MAX; ++i) {
            EXPECT_EQ(valeur(c, "SELECT cagnotte FROM boutique.clients WHERE position = " +
                                    std::to_string(i)),
                      commeEcrite(textes[static_cast<std::size_t>(i)]))
                << textes[static_cast<std::size_t>(i)];
        }
    }
}

// A till's role reads the shop's identity and generation, notes its saves, looks a token up and
// saves a kitty on what is there now; it may neither raise the generation nor touch the state,
// nor read the saves' other columns, nor set the login, the application or the time, nor change
// or remove a save. The manager's role does all of it.
TEST(SauvegardesServeur, LesDroitsDesDeuxRoles) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("b");
    const ConnexionServeur proprietaire =
        base_essai::connecter(base_essai::creerBase(dossier, base));
    ASSERT_NE(proprietaire, nullptr);
    std::string sqlRoles;
    ASSERT_TRUE(preparer(proprietaire.get(), 0, sqlRoles).fait);
    sql(proprietaire.get(),
        "INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES (0, 1, '2.50', 0)");
    const std::string caisse = base_essai::nomUnique("caisse");
    const std::string responsable = base_essai::nomUnique("resp");
    sql(proprietaire.get(), "CREATE ROLE " + caisse + " LOGIN IN ROLE " + ROLE_CAISSE);
    sql(proprietaire.get(), "CREATE ROLE " + responsable + " LOGIN IN ROLE " + ROLE_RESPONSABLE);

    {
        SCOPED_TRACE("caisse");
        const ConnexionServeur c = base_essai::connecter(base_essai::chaine(dossier, base, caisse) +
                                                         " application_name=caisse_4");
        ASSERT_NE(c, nullptr);
        std::string identite;
        EXPECT_TRUE(lireIdentite(c.get(), identite).fait);
        long long generation = -1;
        EXPECT_TRUE(lireGeneration(c.get(), generation).fait);
        EXPECT_EQ(generation, 0);
        NoteDeSauvegarde note;
        note.jeton = "c 1";
        note.client = 1;
        note.cagnotteAvant = 2.5f;
        EXPECT_TRUE(noterSauvegarde(c.get(), note).fait);
        bool connue = false;
        EXPECT_TRUE(sauvegardeConnue(c.get(), "c 1", connue).fait);
        EXPECT_TRUE(connue);
        EXPECT_EQ(noterSauvegarde(c.get(), note).code, "23505");
        bool trouve = false, tenue = false;
        float ecrite = 0;
        EXPECT_TRUE(
            ecrireCagnotteGardee(c.get(), 1, 2.5f, 3.0f, 0.5f, 0.0f, trouve, tenue, ecrite).fait);
        EXPECT_TRUE(tenue);
        bool avancee = true;
        EXPECT_TRUE(avancerGeneration(c.get(), 0, avancee).droitRefuse());
        EXPECT_FALSE(avancee);
        verifierDroits(
            c.get(),
            {
                {"SELECT jeton FROM boutique.sauvegardes", true},
                {"SELECT * FROM boutique.sauvegardes", false},
                {"SELECT client FROM boutique.sauvegardes", false},
                {"SELECT jeton FROM boutique.sauvegardes WHERE login = 'x'", false},
                {"SELECT moment FROM boutique.sauvegardes", false},
                {"INSERT INTO boutique.sauvegardes (jeton, sorte, login) VALUES ('c 2', "
                 "'caisse', 'autre')",
                 false},
                {"INSERT INTO boutique.sauvegardes (jeton, sorte, application) VALUES ('c 2', "
                 "'caisse', 'autre')",
                 false},
                {"INSERT INTO boutique.sauvegardes (jeton, sorte, moment) VALUES ('c 2', "
                 "'caisse', now() - interval '1 year')",
                 false},
                {"INSERT INTO boutique.sauvegardes (jeton, sorte) VALUES ('c 2', 'bureau')"
                 " ON CONFLICT (jeton) DO UPDATE SET sorte = 'caisse'",
                 false},
                {"UPDATE boutique.sauvegardes SET sorte = 'bureau'", false},
                {"DELETE FROM boutique.sauvegardes", false},
                {"TRUNCATE boutique.sauvegardes", false},
                {"UPDATE boutique.etat SET generation = 5", false},
                {"UPDATE boutique.etat SET identite = 'autre'", false},
                {"SELECT identite, generation FROM boutique.etat", true},
            });
    }
    // What the till noted, as the owner reads it: its own login and application.
    EXPECT_EQ(valeur(proprietaire.get(),
                     "SELECT concat_ws(' ', jeton, client, cagnotte_avant, login, application)"
                     " FROM boutique.sauvegardes"),
              "c 1 1 2.50 " + caisse + " caisse_4");
    EXPECT_EQ(valeur(proprietaire.get(), "SELECT cagnotte FROM boutique.clients"), "3.00");
    {
        SCOPED_TRACE("responsable");
        const ConnexionServeur c =
            base_essai::connecter(base_essai::chaine(dossier, base, responsable));
        ASSERT_NE(c, nullptr);
        bool avancee = false;
        EXPECT_TRUE(avancerGeneration(c.get(), 0, avancee).fait);
        EXPECT_TRUE(avancee);
        NoteDeSauvegarde note;
        note.jeton = "r 1";
        note.sorte = SAUVEGARDE_BUREAU;
        EXPECT_TRUE(noterSauvegarde(c.get(), note).fait);
        bool connue = false;
        EXPECT_TRUE(sauvegardeConnue(c.get(), "c 1", connue).fait);
        EXPECT_TRUE(connue);
        verifierDroits(c.get(), {{"SELECT * FROM boutique.sauvegardes", true}});
    }
    long long generation = 0;
    ASSERT_TRUE(lireGeneration(proprietaire.get(), generation).fait);
    EXPECT_EQ(generation, 1);
}

// The saves' table counts among the shop's tables for who may alter them: a login that owns
// the others but not that one has not the owner's rights.
TEST(SauvegardesServeur, LaTableDesSauvegardesEstAuProprietaire) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("b");
    const std::string gerant = base + "_p";
    const ConnexionServeur c = base_essai::connecter(base_essai::creerBase(dossier, base, gerant));
    ASSERT_NE(c, nullptr);
    std::string sqlRoles;
    ASSERT_TRUE(preparer(c.get(), 0, sqlRoles).fait);
    std::string proprietaire, role;
    bool aSesDroits = false;
    ASSERT_TRUE(lireProprietaire(c.get(), proprietaire, role, aSesDroits).fait);
    EXPECT_TRUE(aSesDroits);
    EXPECT_EQ(proprietaire, gerant);

    const ConnexionServeur essai = base_essai::connecter(base_essai::chaine(dossier, base));
    ASSERT_NE(essai, nullptr);
    sql(essai.get(), "CREATE ROLE " + base + "_x");
    sql(essai.get(), "ALTER TABLE boutique.sauvegardes OWNER TO " + base + "_x");
    ASSERT_TRUE(lireProprietaire(c.get(), proprietaire, role, aSesDroits).fait);
    EXPECT_FALSE(aSesDroits);
    EXPECT_EQ(proprietaire, base + "_x");
    EXPECT_EQ(role, gerant);
}

}  // namespace
