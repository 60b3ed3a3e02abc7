// The shop's schema on a real server: rows kept in their order with their identities, floats
// exact, the password, the shop's state, a preparation that can be run again, and the two roles'
// rights. Each test on a database of its own.
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core_logic/console/format.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/schema_essai.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using base_essai::sql;
using base_essai::valeur;
using schema_essai::nouvelleBoutique;
using schema_essai::preparer;
using schema_essai::verifierDroits;

std::string montant(float x) {
    char texte[64];
    char* fin = formaterMontant(texte, texte + sizeof texte, static_cast<double>(x));
    return fin != nullptr ? std::string(texte, fin) : "<trop long>";
}

bool memeReel(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using schema_essai::Registre;

ReponseServeur ecrire(PGconn* connexion, const Registre& r) {
    EXPECT_TRUE(commencer(connexion, "SERIALIZABLE").fait);
    const ReponseServeur reponse =
        ecrireRegistre(connexion, r.numero, r.cagnotte, r.etat, r.identite, r.nb);
    if (!reponse.fait) {
        annuler(connexion);
        return reponse;
    }
    return valider(connexion);
}

InstantaneServeur lire(PGconn* connexion) {
    InstantaneServeur instantane;
    const ReponseServeur r = lireTables(connexion, instantane);
    EXPECT_TRUE(r.fait) << r.message;
    return instantane;
}

// The register keeps its order and its duplicate numbers; a row keeps its identity through a
// save that moves it, a new row gets one of its own, a kitty goes to the first row of its number.
TEST(BoutiqueServeur, LeRegistreGardeOrdreDoublonsEtIdentites) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);

    Registre avant;
    avant.ajouter(7, 1.5f, 0);
    avant.ajouter(3, 2.25f, 1);
    avant.ajouter(7, 10.0f, 1);  // the second row of number 7
    avant.ajouter(5, 0.0f, 0);
    ASSERT_TRUE(ecrire(c.get(), avant).fait);
    const InstantaneServeur lu = lire(c.get());
    ASSERT_EQ(lu.nbClients, 4);
    std::vector<int> ids;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lu.numClient[i], avant.numero[i]) << i;
        EXPECT_TRUE(memeReel(lu.cagnotte[i], avant.cagnotte[i])) << i;
        EXPECT_EQ(lu.etat[i], avant.etat[i]) << i;
        EXPECT_GT(lu.identite[i], 0) << i;
        for (const int id : ids) {
            EXPECT_NE(lu.identite[i], id) << i;
        }
        ids.push_back(lu.identite[i]);
    }

    // The second 7 moves first, the 3 goes, a new row comes between, and the 5 gives an identity
    // twice: the second one is a new row.
    Registre apres;
    apres.ajouter(7, 11.0f, 1, ids[2]);
    apres.ajouter(9, 4.0f, 0);
    apres.ajouter(7, 1.5f, 0, ids[0]);
    apres.ajouter(5, 0.0f, 0, ids[3]);
    apres.ajouter(5, 3.0f, 0, ids[3]);
    ASSERT_TRUE(ecrire(c.get(), apres).fait);
    const InstantaneServeur relu = lire(c.get());
    ASSERT_EQ(relu.nbClients, 5);
    const int attendus[] = {7, 9, 7, 5, 5};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(relu.numClient[i], attendus[i]) << i;
        EXPECT_TRUE(memeReel(relu.cagnotte[i], apres.cagnotte[i])) << i;
    }
    EXPECT_EQ(relu.identite[0], ids[2]);
    EXPECT_EQ(relu.identite[2], ids[0]);
    EXPECT_EQ(relu.identite[3], ids[3]);
    for (const std::size_t neuve : {std::size_t{1}, std::size_t{4}}) {
        for (const int id : ids) {
            EXPECT_NE(relu.identite[neuve], id) << neuve;
        }
    }
    EXPECT_NE(relu.identite[1], relu.identite[4]);
    EXPECT_EQ(valeur(c.get(), "SELECT count(*) FROM boutique.clients WHERE identite = " +
                                  std::to_string(ids[1])),
              "0");

    // A kitty goes to the first row of its number, the k-th rows stay as they are.
    bool trouve = false;
    ASSERT_TRUE(ecrireCagnotte(c.get(), 7, 12.75f, trouve).fait);
    EXPECT_TRUE(trouve);
    ASSERT_TRUE(ecrireCagnotte(c.get(), 42, 1.0f, trouve).fait);
    EXPECT_FALSE(trouve);
    const InstantaneServeur cagnottes = lire(c.get());
    EXPECT_EQ(cagnottes.cagnotte[0], 12.75f);
    EXPECT_EQ(cagnottes.cagnotte[2], 1.5f);
    EXPECT_EQ(cagnottes.identite[0], ids[2]);

    // An empty register.
    ASSERT_TRUE(ecrire(c.get(), Registre{}).fait);
    EXPECT_EQ(lire(c.get()).nbClients, 0);
}

// The catalogue in its order, duplicate references and all, replaced whole at each save; each
// float comes back the same, and so do the bytes it prints.
TEST(BoutiqueServeur, LeCatalogueEtSesReelsReviennentExacts) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);
    struct Cas {
        float valeur;
        const char* texte;  // as stored
    };
    const Cas cas[] = {
        {1.5f, "1.50"},
        {3.99f, "3.99"},
        {0.1f, "0.10"},
        {3.14159f, "3.14159"},  // more decimals than the files keep
        {0.004f, "0.004"},      // prints 0.00, is not 0
        {-0.0f, "-0"},          // prints 0.00, and its sign stays
        {-2.5f, "-2.50"},
        {123456792.0f, "123456792.00"},
        {3.0e38f, "300000000549775575777803994281145270272.00"},
    };
    ColonneInt ref{};
    ColonneFloat poids{}, volume{}, prix{};
    int nb = 0;
    for (const Cas& k : cas) {
        EXPECT_EQ(texteDuReel(k.valeur), k.texte) << k.texte;
        const auto i = static_cast<std::size_t>(nb++);
        ref[i] = i % 2 == 0 ? 101 : 102;  // duplicate references
        poids[i] = k.valeur;
        volume[i] = -k.valeur;
        prix[i] = k.valeur;
    }
    ASSERT_TRUE(commencer(c.get(), "SERIALIZABLE").fait);
    // Twice in one transaction: the second save replaces the first.
    ASSERT_TRUE(ecrireCatalogue(c.get(), ref, poids, volume, prix, 2).fait);
    ASSERT_TRUE(ecrireCatalogue(c.get(), ref, poids, volume, prix, nb).fait);
    ASSERT_TRUE(valider(c.get()).fait);
    const InstantaneServeur lu = lire(c.get());
    ASSERT_EQ(lu.nbArticles, nb);
    for (std::size_t i = 0; i < lignesDe(nb); ++i) {
        SCOPED_TRACE(cas[i].texte);
        EXPECT_EQ(lu.ref[i], ref[i]);
        EXPECT_TRUE(memeReel(lu.poids[i], poids[i]));
        EXPECT_TRUE(memeReel(lu.volume[i], volume[i]));
        EXPECT_TRUE(memeReel(lu.prix[i], prix[i]));
        EXPECT_EQ(montant(lu.prix[i]), montant(prix[i]));
        EXPECT_EQ(montant(lu.volume[i]), montant(volume[i]));
    }
    EXPECT_EQ(valeur(c.get(),
                     "SELECT string_agg(poids, ' ' ORDER BY position) FROM "
                     "boutique.articles WHERE position < 2"),
              "1.50 3.99");

    // A value that no file would hold is refused at the load, not taken as some float, even once
    // the owner has taken away the check that refuses it at the write.
    sql(c.get(), "ALTER TABLE boutique.articles DROP CONSTRAINT prix_lisible");
    for (const char* faux : {"abc", "1.5x", "nan", ""}) {
        sql(c.get(),
            std::string("UPDATE boutique.articles SET prix = '") + faux + "' WHERE position = 1");
        InstantaneServeur instantane;
        const ReponseServeur r = lireTables(c.get(), instantane);
        EXPECT_FALSE(r.fait) << faux;
        EXPECT_EQ(r.message,
                  "La table boutique.articles tient à la position 1 une valeur qu'aucun fichier "
                  "ne tiendrait.")
            << faux;
    }
}

// The password as the file holds it: none at first, then the one stored last.
TEST(BoutiqueServeur, LeMotDePasse) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);
    std::string chiffre = "avant";
    int decalage = 99;
    bool present = true;
    ASSERT_TRUE(lireMotDePasse(c.get(), chiffre, decalage, present).fait);
    EXPECT_FALSE(present);
    ASSERT_TRUE(ecrireMotDePasse(c.get(), "sbuspo", 1).fait);
    ASSERT_TRUE(ecrireMotDePasse(c.get(), "Xy'z;--", -3).fait);
    ASSERT_TRUE(lireMotDePasse(c.get(), chiffre, decalage, present).fait);
    EXPECT_TRUE(present);
    EXPECT_EQ(chiffre, "Xy'z;--");
    EXPECT_EQ(decalage, -3);
    EXPECT_EQ(valeur(c.get(), "SELECT count(*) FROM boutique.mot_de_passe"), "1");

    // Never more than the longest password, never an empty one, never bytes that the base's
    // encoding refuses: the stored one stays, and the refusal shows none of the bytes given.
    struct Faux {
        std::string mot;
        const char* code;
        const char* montre;  // what the server's own words would show of it
    };
    const Faux faux[] = {{std::string(21, 'a'), "23514", "aaaa"},
                         {std::string(), "23514", "(t, , 1)"},
                         {"mot\xe9tz", "22021", "0xe9"}};
    for (const Faux& f : faux) {
        SCOPED_TRACE(f.code + std::string(" ") + std::to_string(f.mot.size()));
        const ReponseServeur r = ecrireMotDePasse(c.get(), f.mot, 1);
        EXPECT_FALSE(r.fait);
        EXPECT_EQ(r.code, f.code);
        EXPECT_EQ(r.message.find(f.montre), std::string::npos) << r.message;
    }
    ASSERT_TRUE(lireMotDePasse(c.get(), chiffre, decalage, present).fait);
    EXPECT_EQ(chiffre, "Xy'z;--");
    EXPECT_TRUE(ecrireMotDePasse(c.get(), std::string(20, 'a'), 1).fait);
}

// What a database holds of a shop: none, one in use, moved out, newer than this program; and
// the mark of a move.
TEST(BoutiqueServeur, EtatVersionEtDemenagement) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c =
        base_essai::connecter(base_essai::creerBase(dossier, base_essai::nomUnique("b")));
    ASSERT_NE(c, nullptr);
    EtatBoutique etat = EtatBoutique::Courante;
    int version = -1;
    ASSERT_TRUE(lireEtatBoutique(c.get(), etat, version).fait);
    EXPECT_EQ(etat, EtatBoutique::Absente);
    EXPECT_EQ(version, 0);
    // A schema of that name without the shop's tables is no shop either.
    sql(c.get(), "CREATE SCHEMA boutique");
    ASSERT_TRUE(lireEtatBoutique(c.get(), etat, version).fait);
    EXPECT_EQ(etat, EtatBoutique::Absente);

    std::string sqlRoles;
    ASSERT_TRUE(preparer(c.get(), 0, sqlRoles).fait);
    ASSERT_TRUE(lireEtatBoutique(c.get(), etat, version).fait);
    EXPECT_EQ(etat, EtatBoutique::Courante);
    EXPECT_EQ(version, VERSION_SCHEMA);

    std::string jeton = "x";
    ASSERT_TRUE(lireJetonDeDemenagement(c.get(), jeton).fait);
    EXPECT_EQ(jeton, "");
    ASSERT_TRUE(ecrireJetonDeDemenagement(c.get(), "poste-1 12345").fait);
    ASSERT_TRUE(lireJetonDeDemenagement(c.get(), jeton).fait);
    EXPECT_EQ(jeton, "poste-1 12345");

    ASSERT_TRUE(marquerDemenagee(c.get()).fait);
    ASSERT_TRUE(lireEtatBoutique(c.get(), etat, version).fait);
    EXPECT_EQ(etat, EtatBoutique::Demenagee);
    EXPECT_EQ(version, VERSION_SCHEMA);

    // A newer schema is newer whatever else it holds (moved out or not).
    sql(c.get(), "UPDATE boutique.etat SET version = " + std::to_string(VERSION_SCHEMA + 1));
    ASSERT_TRUE(lireEtatBoutique(c.get(), etat, version).fait);
    EXPECT_EQ(etat, EtatBoutique::Recente);
    EXPECT_EQ(version, VERSION_SCHEMA + 1);

    sql(c.get(), "DELETE FROM boutique.etat");
    const ReponseServeur r = lireEtatBoutique(c.get(), etat, version);
    EXPECT_FALSE(r.fait);
    EXPECT_EQ(r.message, "La table boutique.etat ne tient pas la version du schéma.");
}

// Preparing again is harmless: from nothing it gives an empty shop again (a shop moved out
// starts anew), on the current schema it keeps the shop and only grants again.
TEST(BoutiqueServeur, PreparerDeuxFois) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c = nouvelleBoutique(dossier);
    ASSERT_NE(c, nullptr);
    Registre r;
    r.ajouter(1, 2.5f, 0);
    ASSERT_TRUE(ecrire(c.get(), r).fait);
    ASSERT_TRUE(ecrireMotDePasse(c.get(), "abc", 2).fait);

    std::string sqlRoles = "x";
    ASSERT_TRUE(preparer(c.get(), VERSION_SCHEMA, sqlRoles).fait);
    EXPECT_EQ(sqlRoles, "");
    EXPECT_EQ(lire(c.get()).nbClients, 1);
    EXPECT_EQ(valeur(c.get(), "SELECT count(*) FROM boutique.mot_de_passe"), "1");

    ASSERT_TRUE(marquerDemenagee(c.get()).fait);
    ASSERT_TRUE(ecrireJetonDeDemenagement(c.get(), "j").fait);
    ASSERT_TRUE(preparer(c.get(), 0, sqlRoles).fait);
    EXPECT_EQ(lire(c.get()).nbClients, 0);
    EXPECT_EQ(valeur(c.get(), "SELECT count(*) FROM boutique.mot_de_passe"), "0");
    EXPECT_EQ(valeur(c.get(),
                     "SELECT version || ' ' || demenagee || ' [' || jeton || ']' FROM "
                     "boutique.etat"),
              std::to_string(VERSION_SCHEMA) + " false []");
    // Identities go on from where they were: a row of before is never taken for a new one.
    ASSERT_TRUE(ecrire(c.get(), r).fait);
    EXPECT_GT(lire(c.get()).identite[0], 1);

    for (const int depuis : {-1, VERSION_SCHEMA + 1}) {
        const ReponseServeur refus = preparer(c.get(), depuis, sqlRoles);
        EXPECT_FALSE(refus.fait) << depuis;
    }
    EXPECT_EQ(lire(c.get()).nbClients, 1);
}

// A till's role reads the catalogue, the register and the version and changes kitties, nothing
// else; the manager's does all of the shop, new client rows included.
TEST(BoutiqueServeur, LesDroitsDesDeuxRoles) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("b");
    const ConnexionServeur proprietaire =
        base_essai::connecter(base_essai::creerBase(dossier, base));
    ASSERT_NE(proprietaire, nullptr);
    std::string sqlRoles;
    ASSERT_TRUE(preparer(proprietaire.get(), 0, sqlRoles).fait);
    Registre r;
    r.ajouter(1, 2.5f, 0);
    ASSERT_TRUE(ecrire(proprietaire.get(), r).fait);
    ASSERT_TRUE(ecrireMotDePasse(proprietaire.get(), "abc", 2).fait);
    const std::string caisse = base_essai::nomUnique("caisse");
    const std::string responsable = base_essai::nomUnique("resp");
    sql(proprietaire.get(), "CREATE ROLE " + caisse + " LOGIN IN ROLE " + ROLE_CAISSE);
    sql(proprietaire.get(), "CREATE ROLE " + responsable + " LOGIN IN ROLE " + ROLE_RESPONSABLE);

    {
        SCOPED_TRACE("caisse");
        const ConnexionServeur c = base_essai::connecter(base_essai::chaine(dossier, base, caisse));
        ASSERT_NE(c, nullptr);
        EtatBoutique etat = EtatBoutique::Absente;
        int version = 0;
        EXPECT_TRUE(lireEtatBoutique(c.get(), etat, version).fait);
        EXPECT_EQ(etat, EtatBoutique::Courante);
        InstantaneServeur instantane;
        EXPECT_TRUE(lireTables(c.get(), instantane).fait);
        EXPECT_EQ(instantane.nbClients, 1);
        bool trouve = false;
        EXPECT_TRUE(ecrireCagnotte(c.get(), 1, 7.5f, trouve).fait);
        EXPECT_TRUE(trouve);
        bool peut = true;
        EXPECT_TRUE(lireDroitResponsable(c.get(), peut).fait);
        EXPECT_FALSE(peut);

        std::string chiffre;
        int decalage = 0;
        bool present = false;
        const ReponseServeur mdp = lireMotDePasse(c.get(), chiffre, decalage, present);
        EXPECT_TRUE(mdp.droitRefuse()) << mdp.code;
        EXPECT_FALSE(mdp.connexionPerdue);
        EXPECT_EQ(chiffre, "");
        EXPECT_TRUE(ecrireMotDePasse(c.get(), "x", 1).droitRefuse());
        EXPECT_TRUE(ecrireCatalogue(c.get(), {}, {}, {}, {}, 0).droitRefuse());
        EXPECT_TRUE(ecrire(c.get(), r).droitRefuse());
        EXPECT_TRUE(marquerDemenagee(c.get()).droitRefuse());
        verifierDroits(c.get(),
                       {
                           {"UPDATE boutique.clients SET cagnotte = '1.00' WHERE numero = 1", true},
                           {"INSERT INTO boutique.clients (position, numero, cagnotte, etat)"
                            " VALUES (5, 2, '0.00', 0)",
                            false},
                           {"DELETE FROM boutique.clients", false},
                           {"UPDATE boutique.clients SET numero = 2", false},
                           {"UPDATE boutique.clients SET etat = 1", false},
                           {"UPDATE boutique.clients SET position = 3", false},
                           {"INSERT INTO boutique.articles VALUES (9, 1, '1', '1', '1')", false},
                           {"UPDATE boutique.articles SET prix = '0.00'", false},
                           {"DELETE FROM boutique.articles", false},
                           {"TRUNCATE boutique.clients", false},
                           {"SELECT chiffre FROM boutique.mot_de_passe", false},
                           {"SELECT count(*) FROM boutique.mot_de_passe", false},
                           {"UPDATE boutique.etat SET version = 9", false},
                           {"CREATE TABLE boutique.autre (x int)", false},
                       });
    }
    {
        SCOPED_TRACE("responsable");
        const ConnexionServeur c =
            base_essai::connecter(base_essai::chaine(dossier, base, responsable));
        ASSERT_NE(c, nullptr);
        bool peut = false;
        EXPECT_TRUE(lireDroitResponsable(c.get(), peut).fait);
        EXPECT_TRUE(peut);
        Registre deux = r;
        deux.ajouter(2, 1.0f, 0);  // a new identity from the sequence
        EXPECT_TRUE(ecrire(c.get(), deux).fait);
        EXPECT_TRUE(ecrireCatalogue(c.get(), {}, {}, {}, {}, 0).fait);
        EXPECT_TRUE(ecrireMotDePasse(c.get(), "zyx", 3).fait);
        std::string chiffre;
        int decalage = 0;
        bool present = false;
        EXPECT_TRUE(lireMotDePasse(c.get(), chiffre, decalage, present).fait);
        EXPECT_EQ(chiffre, "zyx");
        EXPECT_EQ(lire(c.get()).nbClients, 2);
    }
    {
        SCOPED_TRACE("ni l'un ni l'autre");
        const std::string autre = base_essai::nomUnique("autre");
        sql(proprietaire.get(), "CREATE ROLE " + autre + " LOGIN");
        const ConnexionServeur c = base_essai::connecter(base_essai::chaine(dossier, base, autre));
        ASSERT_NE(c, nullptr);
        bool peut = true;
        EXPECT_TRUE(lireDroitResponsable(c.get(), peut).droitRefuse());
        EXPECT_FALSE(peut);
        EtatBoutique etat = EtatBoutique::Absente;
        int version = 0;
        EXPECT_TRUE(lireEtatBoutique(c.get(), etat, version).droitRefuse());
    }
}

// A statement on a connection the server has dropped says so; a failed transaction is not
// reported as committed; a serialisation failure may be run again.
TEST(BoutiqueServeur, ReponsesDuServeur) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("b");
    const ConnexionServeur c = base_essai::connecter(base_essai::creerBase(dossier, base));
    ASSERT_NE(c, nullptr);
    std::string sqlRoles;
    ASSERT_TRUE(preparer(c.get(), 0, sqlRoles).fait);

    ASSERT_TRUE(commencer(c.get(), "SERIALIZABLE").fait);
    const ReponseServeur echec = ecrireMotDePasse(c.get(), "", 1);
    EXPECT_EQ(echec.code, "23514");
    EXPECT_FALSE(echec.aRejouer());
    const ReponseServeur fin = valider(c.get());
    EXPECT_FALSE(fin.fait);
    EXPECT_FALSE(fin.connexionPerdue);

    // Two transactions that each read what the other writes: one of them must run again.
    const ConnexionServeur autre = base_essai::connecter(base_essai::chaine(dossier, base));
    ASSERT_NE(autre, nullptr);
    Registre r;
    r.ajouter(1, 1.0f, 0);
    r.ajouter(2, 1.0f, 0);
    ASSERT_TRUE(ecrire(c.get(), r).fait);
    bool trouve = false;
    ASSERT_TRUE(commencer(c.get(), "SERIALIZABLE").fait);
    ASSERT_TRUE(commencer(autre.get(), "SERIALIZABLE").fait);
    sql(c.get(), "SELECT cagnotte FROM boutique.clients WHERE numero = 2");
    sql(autre.get(), "SELECT cagnotte FROM boutique.clients WHERE numero = 1");
    ASSERT_TRUE(ecrireCagnotte(c.get(), 1, 5.0f, trouve).fait);
    ASSERT_TRUE(valider(c.get()).fait);
    // The conflict shows at the write or at the commit, as the server finds it.
    ReponseServeur conflit = ecrireCagnotte(autre.get(), 2, 5.0f, trouve);
    if (conflit.fait) {
        conflit = valider(autre.get());
    } else {
        annuler(autre.get());
    }
    EXPECT_FALSE(conflit.fait);
    EXPECT_TRUE(conflit.aRejouer()) << conflit.code << " " << conflit.message;

    const ConnexionServeur essai = base_essai::connecter(base_essai::chaine(dossier, "postgres"));
    ASSERT_NE(essai, nullptr);
    sql(essai.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                         base + "' AND pid <> pg_backend_pid()");
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    const ReponseServeur perdue = lireEtatBoutique(c.get(), etat, version);
    EXPECT_FALSE(perdue.fait);
    EXPECT_TRUE(perdue.connexionPerdue);
    EXPECT_FALSE(perdue.message.empty());
}

// On a server where no boutique role exists and the connection may not create them, the shop is
// prepared all the same and the statements an administrator must run are given; once they are
// run, the roles have their rights. A server of its own: roles belong to the whole server.
TEST(BoutiqueServeur, RolesQueLaConnexionNePeutCreer) {
    const base_essai::ServeurPropre serveur;
    const std::string& dossier = serveur.dossier;
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur c =
        base_essai::connecter(base_essai::creerBase(dossier, "magasin", "gerant"));
    ASSERT_NE(c, nullptr);
    std::string sqlRoles;
    const ReponseServeur r = preparer(c.get(), 0, sqlRoles);
    ASSERT_TRUE(r.fait) << r.message;
    EXPECT_EQ(sqlRoles, base_essai::SQL_ROLES);
    EtatBoutique e = EtatBoutique::Absente;
    int version = 0;
    ASSERT_TRUE(lireEtatBoutique(c.get(), e, version).fait);
    EXPECT_EQ(e, EtatBoutique::Courante);

    // The administrator runs them in the shop's database; a till then reads it.
    const ConnexionServeur admin = base_essai::connecter(base_essai::chaine(dossier, "magasin"));
    ASSERT_NE(admin, nullptr);
    for (std::size_t debut = 0, fin; (fin = sqlRoles.find(";\n", debut)) != std::string::npos;
         debut = fin + 2) {
        sql(admin.get(), sqlRoles.substr(debut, fin - debut));
    }
    sql(admin.get(), "CREATE ROLE poste LOGIN IN ROLE boutique_caisse");
    const ConnexionServeur poste =
        base_essai::connecter(base_essai::chaine(dossier, "magasin", "poste"));
    ASSERT_NE(poste, nullptr);
    InstantaneServeur instantane;
    EXPECT_TRUE(lireTables(poste.get(), instantane).fait);
    verifierDroits(poste.get(), {{"SELECT * FROM boutique.mot_de_passe", false}});
    NoteDeSauvegarde note;
    note.jeton = "poste 1";
    note.client = 1;
    EXPECT_TRUE(noterSauvegarde(poste.get(), note).fait);

    // A later preparation finds them there and grants them the tables itself.
    ASSERT_TRUE(preparer(c.get(), VERSION_SCHEMA, sqlRoles).fait);
    EXPECT_EQ(sqlRoles, "");
}

}  // namespace
