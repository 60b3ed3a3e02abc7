// boutique-init end to end: preparing donnee/, the password dialogue, and every refusal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "e2e/resp_commun.hpp"
#include "support/processus.hpp"

namespace {

using e2e::Ecran;

// Goes through e2e::lancer, so each case runs twice in fresh directories and must write the same
// files both times. With `sansDossierDonnee` set, `avant` is not written at all and the tool
// starts without donnee/.
e2e::Execution lancerInit(const std::string& entree, const e2e::Donnees& avant,
                          bool sansDossierDonnee = false,
                          const std::vector<std::string>& arguments = {}) {
    e2e::Options options;
    options.programme = init::programme();
    options.sansDossierDonnee = sansDossierDonnee;
    options.arguments = arguments;
    return e2e::lancer(entree, avant, options);
}

// One run in `dossier` (kept from run to run), where e2e::lancer would start afresh twice.
struct Passage {
    int statut = -1;
    // Empty when the captured file could not be read. A comparison with "" then fails, whereas a
    // value_or("") would pass it off as a silent run.
    std::optional<std::string> sortie;
    std::optional<std::string> erreur;
};

// Takes the program as a parameter so that a test can run boutique-init and then boutique on the
// same data. The input and the captured streams go to a directory of their own, leaving `dossier`
// with only the shop. The program gets no arguments.
Passage passer(const std::string& dossier, const std::string& programme,
               const std::string& entree) {
    const std::string base = e2e::dossierTemporaire();
    e2e::ecrireFichier(base + "/entree", entree);
    Passage p;
    p.statut =
        e2e::executer(dossier, programme, {}, base + "/entree", base + "/sortie", base + "/erreur");
    p.sortie = e2e::lireFichier(base + "/sortie");
    p.erreur = e2e::lireFichier(base + "/erreur");
    return p;
}

// What a successful run prints after its questions, for a donnee/ in the state given.
std::string preparation(bool dossierCree, bool articlesCree, bool clientsCree) {
    // The order is that of the messages: directory, articles, clients, and the password last. A
    // directory that was already there gets no line, while a data file that was already there gets
    // its "gardé" line.
    return (dossierCree ? init::DOSSIER_CREE : "") +
           (articlesCree ? init::ARTICLES_CREE : init::ARTICLES_GARDE) +
           (clientsCree ? init::CLIENTS_CREE : init::CLIENTS_GARDE) + init::ENREGISTRE;
}

// Hand-made data, without the final newline the program would write: kept byte for byte.
const std::string ARTICLES = "12 1.5 2 3.99\n30   10\n25.5 49.9";
const std::string CLIENTS = "7 12.5 0\n15 0 1";

// `mdp` is the whole content of mdp.txt: the enciphered password, a space and the shift as typed,
// with no newline at the end. "secret" with shift 3 gives "vhfuhw 3".
e2e::Donnees neuves(const std::string& mdp) {
    return {{"articles.txt", ""}, {"client.txt", ""}, {"mdp.txt", mdp}};
}

// One run with its typed input, the screen it must show and the files it must leave. When
// `sansDossier` is true, `avant` has to be empty, since it would not be written.
struct CasPreparation {
    const char* nom;
    bool sansDossier;
    e2e::Donnees avant;
    std::string entree;
    Ecran ecran;
    e2e::Donnees apres;
};

// Letters move within their own case and wrap after z; digits and signs stay. "Patron9!" with 29
// moves by 29 % 26 = 3 and becomes "Sdwurq9!", but the file keeps 29 as it was typed. The last
// case shows that a final line without a newline is still an answer.
TEST(InitPreparation, DonneesCreeesOuGardeesEtMotDePasseEnregistre) {
    const std::string tout = preparation(true, true, true);
    const CasPreparation cas[] = {
        {"dossier neuf",
         true,
         {},
         "secret\nsecret\n3\n",
         Ecran().out(init::DEBUT + init::QUESTIONS + tout),
         neuves("vhfuhw 3")},
        {"donnee/ vide",
         false,
         {},
         "secret\nsecret\n0\n",
         Ecran().out(init::DEBUT + init::QUESTIONS + preparation(false, true, true)),
         neuves("secret 0")},
        {"données existantes gardées octet pour octet",
         false,
         {{"articles.txt", ARTICLES}, {"client.txt", CLIENTS}},
         "Patron9!\nPatron9!\n29\n",
         Ecran().out(init::DEBUT + init::QUESTIONS + preparation(false, false, false)),
         {{"articles.txt", ARTICLES}, {"client.txt", CLIENTS}, {"mdp.txt", "Sdwurq9! 29"}}},
        {"seul le catalogue manque",
         false,
         {{"client.txt", CLIENTS}},
         "abc\nabc\n1\n",
         Ecran().out(init::DEBUT + init::QUESTIONS + preparation(false, true, false)),
         {{"articles.txt", ""}, {"client.txt", CLIENTS}, {"mdp.txt", "bcd 1"}}},
        {"dernière ligne sans fin de ligne",
         true,
         {},
         "abc\nabc\n4",
         Ecran().out(init::DEBUT + init::QUESTIONS + tout),
         neuves("efg 4")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        e2e::verifier(lancerInit(c.entree, c.avant, c.sansDossier), c.ecran, c.apres);
    }
    // --nouvelle allows more on a server only: on the files it prepares the same shop.
    SCOPED_TRACE("--nouvelle");
    e2e::verifier(lancerInit("secret\nsecret\n3\n", {}, true, {"--nouvelle"}),
                  Ecran().out(init::DEBUT + init::QUESTIONS + tout), neuves("vhfuhw 3"));
}

// A refusal goes back only as far as it must: a password that is too long repeats the prompt where
// it was typed, two different entries bring back both prompts, and a bad shift repeats the shift's
// prompt without its explanation. With the largest shift, 2147483647 % 26 = 23, so "a" becomes "x"
// and "t" wraps round to "q".
TEST(InitPreparation, ReponsesRefuseesPuisRedemandees) {
    // Every case starts without donnee/, so with nothing in it.
    constexpr bool SANS_DOSSIER = true;
    const e2e::Donnees AVANT = {};
    struct Cas {
        const char* nom;
        std::string entree;
        Ecran ecran;
        e2e::Donnees apres;
    };
    const std::string tout = preparation(true, true, true);
    const Cas cas[] = {
        {"20 caractères acceptés, 21 refusés à chaque saisie",
         "abcdefghijklmnopqrstu\nabcdefghijklmnopqrst\nabcdefghijklmnopqrstu\n"
         "abcdefghijklmnopqrst\n2147483647\n",
         Ecran()
             .out(init::DEBUT + init::INVITE_MDP)
             .err(init::TROP_LONG)
             .out(init::INVITE_MDP + init::INVITE_RETAPER)
             .err(init::TROP_LONG)
             .out(init::INVITE_RETAPER + init::QUESTION_DECALAGE + tout),
         neuves("xyzabcdefghijklmnopq 2147483647")},
        {"un mot bien plus long que le tampon", std::string(5000, 'a') + "\nab\nab\n0\n",
         Ecran()
             .out(init::DEBUT + init::INVITE_MDP)
             .err(init::TROP_LONG)
             .out(init::QUESTIONS + tout),
         neuves("ab 0")},
        {"deux mots sur une ligne : refusés, pas coupés", "mot de\nmotde\nmotde\t \n0\n",
         Ecran()
             .out(init::DEBUT + init::INVITE_MDP)
             .err(init::PAS_UN_MOT)
             .out(init::QUESTIONS + tout),
         neuves("motde 0")},
        {"saisies différentes : les deux sont redemandées", "abc\nabd\nabc\nabc\n5\n",
         Ecran()
             .out(init::DEBUT + init::INVITE_MDP + init::INVITE_RETAPER)
             .err(init::DIFFERENTS)
             .out(init::QUESTIONS + tout),
         neuves("fgh 5")},
        {"décalages refusés : négatif, mot, deux nombres, suivi de lettres, trop grand, réel",
         "abc\nabc\n-1\nabc\n3 4\n2x\n99999999999\n1.5\n  7 \r\n",
         [] {
             // Built in a lambda because the same refusal and prompt come back six times, once for
             // each of -1, abc, "3 4", 2x, 99999999999 and 1.5. The seventh answer, "  7 \r\n", is
             // accepted: blanks and a carriage return around the number do not count, and "abc"
             // becomes "hij".
             Ecran e;
             e.out(init::DEBUT + init::QUESTIONS);
             for (int i = 0; i < 6; ++i) {
                 e.err(init::DECALAGE_REFUSE).out(init::INVITE_DECALAGE);
             }
             return e;
         }()
             .out(tout),
         neuves("hij 7")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        e2e::verifier(lancerInit(c.entree, AVANT, SANS_DOSSIER), c.ecran, c.apres);
    }
}

// Uses passer and not lancerInit: the two runs of e2e::lancer could draw different shifts and
// would then be reported as disagreeing. The expected file is worked out from the shift that the
// tool announces.
TEST(InitPreparation, ReponseVideDonneUnDecalageAuHasard) {
    // A line of blanks, with or without a carriage return, must count as empty just as a bare
    // newline does.
    for (const std::string ligne : {"\n", "  \t\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(ligne));
        const std::string dossier = e2e::dossierTemporaire();
        const Passage r = passer(dossier, init::programme(), "Zoe\nZoe\n" + ligne);
        const std::string sortie = r.sortie.value_or("");
        const std::string annonce = init::DEBUT + init::QUESTIONS + "Décalage choisi au hasard : ";
        // Has to be an ASSERT: the substr below starts at annonce.size() and would throw on a
        // shorter output.
        ASSERT_EQ(sortie.substr(0, annonce.size()), annonce);
        const std::string nombre =
            sortie.substr(annonce.size(), sortie.find('\n', annonce.size()) - annonce.size());
        const int decalage = std::atoi(nombre.c_str());
        // Converting the number back rejects whatever atoi lets through. "07" would give "7", "5x"
        // would give "5" and an empty text "0", none of them equal to what was printed.
        ASSERT_EQ(std::to_string(decalage), nombre);
        // 0 and 26 would store the password as typed.
        EXPECT_GE(decalage, 1);
        EXPECT_LE(decalage, 25);
        std::string chiffre = "Zoe";
        // Enciphers "Zoe" independently of the tool, keeping the case of each letter. With shift
        // 3, Z is (25 + 3) % 26 = 2, so C, and the file must hold "Crh 3". The capital Z wraps for
        // each shift from 1 to 25.
        for (char& c : chiffre) {
            const char premiere = c >= 'a' ? 'a' : 'A';
            c = static_cast<char>(premiere + (c - premiere + decalage) % 26);
        }
        EXPECT_EQ(sortie, annonce + nombre + "\n" + preparation(true, true, true));
        EXPECT_EQ(r.erreur, "");
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"),
                  neuves(chiffre + " " + std::to_string(decalage)));
    }
}

// An empty mdp.txt is refused like a full one: it is the file's existence that counts, not its
// content. A full set of answers is supplied, so a tool that did go on would have what it needs to
// write, and the comparison with `avant` would show it.
TEST(InitRefus, FichierDuMotDePasseExistantJamaisRemplace) {
    // Nothing is asked, and the missing table file is not created either.
    for (const std::string mdp : {"sdwurq 3", ""}) {
        SCOPED_TRACE(testing::PrintToString(mdp));
        const e2e::Donnees avant = {{"client.txt", CLIENTS}, {"mdp.txt", mdp}};
        e2e::verifier(lancerInit("secret\nsecret\n3\n", avant), Ecran().err(init::MDP_EXISTANT),
                      avant, 1);
    }
}

// The input stops at each stage of the dialogue in turn. Nothing may be written before the last
// answer is in, so the files must come out as they went in, with status 1. Blank lines at the
// password prompt do not bring the prompt back: two of them show the same screen as no input.
TEST(InitRefus, FinDeLaSaisieNEcritRien) {
    struct Cas {
        const char* nom;
        std::string entree;
        Ecran ecran;  // up to the end-of-input message
    };
    const std::string debut = init::DEBUT + init::INVITE_MDP;
    const Cas cas[] = {
        {"entrée vide", "", Ecran().out(debut)},
        {"lignes vides seulement", "\n\n", Ecran().out(debut)},
        {"avant la seconde saisie", "abc\n", Ecran().out(debut + init::INVITE_RETAPER)},
        {"après des saisies différentes", "abc\nab",
         Ecran().out(debut + init::INVITE_RETAPER).err(init::DIFFERENTS).out(init::INVITE_MDP)},
        {"au décalage", "abc\nabc\n", Ecran().out(init::DEBUT + init::QUESTIONS)},
        {"après un décalage refusé", "abc\nabc\n-2\n",
         Ecran()
             .out(init::DEBUT + init::QUESTIONS)
             .err(init::DECALAGE_REFUSE)
             .out(init::INVITE_DECALAGE)},
    };
    for (const auto& c : cas) {
        // Each case runs without donnee/ and again with one that holds client data, so both
        // creating and altering files would be noticed.
        for (const bool sansDossier : {true, false}) {
            SCOPED_TRACE(std::string(c.nom) + (sansDossier ? ", sans donnee/" : ", avec donnee/"));
            const e2e::Donnees avant =
                sansDossier ? e2e::Donnees{} : e2e::Donnees{{"client.txt", CLIENTS}};
            // A copy, because err() adds to the screen it is called on and c.ecran serves for both
            // rounds of the inner loop.
            Ecran attendu = c.ecran;
            attendu.err(init::FIN_DE_SAISIE);
            e2e::verifier(lancerInit(c.entree, avant, sansDossier), attendu, avant, 1);
        }
    }
}

// Three refusals from different moments: a bad argument gives status 2 and the usage line, a
// donnee that is a plain file gives 1 before any question, and a lock held elsewhere gives 1 after
// the whole dialogue.
TEST(InitRefus, ArgumentsDonneeQuiNEstPasUnDossierEtDonneeOccupee) {
    const std::string usage =
        "usage : boutique-init [--serveur 'CHAÎNE' | --rejoindre 'CHAÎNE' | --fichiers | --envoyer "
        "| --nouvelle | --etat | --help | --version] (dans le dossier de la boutique)\n";
    e2e::verifier(lancerInit("abc\nabc\n1\n", {}, true, {"--force"}), Ecran().err(usage), {}, 2);

    const std::string base = e2e::dossierTemporaire();
    const std::string reponses = "abc\nabc\n1\n";
    // A plain file under the name donnee. The tool must neither ask anything nor replace it, hence
    // the empty output and the unchanged content checked below.
    e2e::ecrireFichier(base + "/donnee", "un fichier");
    Passage r = passer(base, init::programme(), reponses);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, "");
    EXPECT_EQ(r.erreur, "boutique-init : donnee existe mais n'est pas un dossier.\n");
    EXPECT_EQ(e2e::lireFichier(base + "/donnee"), "un fichier");

    // Another session holds the data lock of donnee/ for longer than the tool waits: nothing is
    // created in it.
    std::filesystem::remove(base + "/donnee");
    // The plain file had to go first, since a directory cannot be created under a name that is
    // already taken.
    e2e::preparerDonnees(base, {});
    // The lock is held by this test process through the returned descriptor and lasts until the
    // close after the run. Closing it earlier would let the tool go ahead and create the files.
    const int verrou = essai::tenirVerrou(base, OCTET_DONNEES);
    ASSERT_GE(verrou, 0);
    r = passer(base, init::programme(), reponses);
    ::close(verrou);
    EXPECT_EQ(r.statut, 1);
    // The questions appear in full because the lock matters only once the answers are in. Asking
    // first keeps the tool from holding donnee/ while someone types.
    EXPECT_EQ(r.sortie, init::DEBUT + init::QUESTIONS);
    EXPECT_EQ(r.erreur,
              "boutique-init : une autre session utilise déjà donnee/ ; réessayez plus tard.\n");
    // lireDossier leaves out the lock file, so an empty map is right even though locking needs
    // that file in donnee/.
    EXPECT_EQ(e2e::lireDossier(base + "/donnee"), e2e::Donnees{});
}

// A data file that is a symbolic link is not kept "as it is": boutique would neither read it
// nor replace it. Refused before anything is asked, and nothing is written.
TEST(InitRefus, FichierDeDonneesEnLienSymbolique) {
    // Both files are tried with a link to an existing file and with a dangling one, since a test
    // that follows links would call the second one missing and go on to create it. The targets are
    // relative to donnee/, so "../vrai" is the file written in `base`.
    for (const char* fichier : {"articles.txt", "client.txt"}) {
        for (const char* cible : {"../vrai", "../absent"}) {
            SCOPED_TRACE(std::string(fichier) + " -> " + cible);
            const std::string base = e2e::dossierTemporaire();
            e2e::preparerDonnees(base, {});
            e2e::ecrireFichier(base + "/vrai", CLIENTS);
            const std::string lien = base + "/donnee/" + fichier;
            ASSERT_EQ(::symlink(cible, lien.c_str()), 0);
            const Passage r = passer(base, init::programme(), "secret\nsecret\n3\n");
            EXPECT_EQ(r.statut, 1);
            EXPECT_EQ(r.sortie, "");
            EXPECT_EQ(r.erreur, "boutique-init : donnee/" + std::string(fichier) +
                                    " est un lien symbolique, que boutique ne lit pas : mettez "
                                    "le fichier lui-même à sa place.\n");
            // The link must still be a link with the same target, not a new file put in its place.
            EXPECT_EQ(std::filesystem::read_symlink(lien), cible);
            // Counts the entries instead of comparing contents, because the dangling link has no
            // content to read and shows as "<illisible>".
            EXPECT_EQ(e2e::lireDossier(base + "/donnee").size(), 1u) << "the link alone";
            EXPECT_EQ(e2e::lireFichier(base + "/vrai"), CLIENTS);
        }
    }
}

// Runs a shell command; true when it succeeded.
bool commande(const std::string& texte) {
    // system() returns 0 only when the shell exits with 0. A tool that is not installed makes the
    // shell exit with 127, so it gives false like any other failure.
    return std::system((texte + " >/dev/null 2>&1").c_str()) == 0;
}

// The access ACL of `chemin` as getfacl shows it (numeric ids, without its header).
std::string aclDe(const std::string& chemin) {
    const std::string sortie = e2e::dossierTemporaire() + "/acl";
    if (!commande("getfacl -c -n -- '" + chemin + "' >'" + sortie + "'")) {
        return "<getfacl>";
    }
    return e2e::lireFichier(sortie).value_or("<getfacl>");
}

// The lock file, made (or found) before the data files, takes their group, read and write bits
// and ACL once they exist, so that the accounts that may write them may lock too.
TEST(InitPreparation, LeVerrouPrendLesDroitsDesFichiersCrees) {
    // Only root may give files to a group it does not belong to; other accounts skip the test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "demande root (chown)";
    }
    // A bare number is enough for chown: no group of that id has to be declared on the machine.
    constexpr gid_t GROUPE = 4243;
    const std::string base = e2e::dossierTemporaire();
    const std::string donnee = base + "/donnee";
    e2e::preparerDonnees(base, {});
    // A shared directory: what is made in it takes its group.
    ASSERT_EQ(::chown(donnee.c_str(), 0, GROUPE), 0);
    ASSERT_EQ(::chmod(donnee.c_str(), 02775), 0);
    e2e::ecrireFichier(donnee + "/.verrou", "");
    // Written in a set-group-ID directory, the lock file has just taken GROUPE. It is put back to
    // group 0 and mode 0600 so that the match checked at the end can only come from the tool.
    ASSERT_EQ(::chown((donnee + "/.verrou").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((donnee + "/.verrou").c_str(), 0600), 0);
    // A default ACL applies to files created from now on, so the lock file made above does not
    // have it. The result is kept because setfacl may be absent or the file system may not support
    // ACLs.
    const bool acl = commande("setfacl -d -m u:1501:rw '" + donnee + "'");
    // The tool inherits this mask. With 002 and no default ACL, a file asked for with 0666 gets
    // 0664 and keeps the group's write bit, which a stricter mask would take away. The old mask is
    // restored before the first ASSERT can leave the test.
    const mode_t masque = ::umask(002);
    const Passage r = passer(base, init::programme(), "secret\nsecret\n3\n");
    ::umask(masque);
    ASSERT_EQ(r.statut, 0) << r.erreur.value_or("");
    // client.txt is the reference and not mdp.txt, whose rights are meant for its owner alone and
    // would shut the other accounts out of the lock.
    struct stat clients {};
    struct stat verrou {};
    ASSERT_EQ(::stat((donnee + "/client.txt").c_str(), &clients), 0);
    ASSERT_EQ(::stat((donnee + "/.verrou").c_str(), &verrou), 0);
    EXPECT_EQ(clients.st_gid, GROUPE);
    EXPECT_EQ(verrou.st_gid, GROUPE);
    // The left side keeps the special and execute bits, the right side only read and write. With
    // client.txt at 0664 the lock must be exactly 0664: an execute or set-group-ID bit on it fails
    // the test.
    EXPECT_EQ(verrou.st_mode & 07777, clients.st_mode & 0666) << std::oct << verrou.st_mode;
    if (acl) {
        EXPECT_EQ(aclDe(donnee + "/.verrou"), aclDe(donnee + "/client.txt"));
    }
}

// Chains the two programs on one directory. The third answer is empty, so the shift is drawn at
// random, and boutique has to recover the typed password from the file whatever shift was drawn.
TEST(InitPreparation, LeMotDePasseOuvreLeMenuResponsable) {
    const std::string base = e2e::dossierTemporaire();
    const Passage prepare = passer(base, init::programme(), resp::MDP + "\n" + resp::MDP + "\n\n");
    ASSERT_EQ(prepare.statut, 0) << prepare.erreur.value_or("");
    // Enciphered by a mere shift, the password must be readable by its owner alone.
    EXPECT_EQ(std::filesystem::status(base + "/donnee/mdp.txt").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Same `base` as the first run: boutique reads the mdp.txt that the tool has just written. The
    // session must show a normal opening and farewell, with nothing on standard error.
    const Passage boutique = passer(base, e2e::programmeBoutique(), resp::session("12\n"));
    EXPECT_EQ(boutique.statut, 0);
    EXPECT_EQ(boutique.sortie, resp::ouverture() + resp::ADIEU);
    EXPECT_EQ(boutique.erreur, "");
}

// --help and --version answer on standard output and stop, without a question and without
// touching donnee/; only as the sole argument: anything else is refused with the usage line,
// which names them.
TEST(InitOptions, AideEtVersionSeulesLeResteRefuse) {
    // Options are matched exactly and alone: another case, a trailing "=", a short form or a
    // second argument gives the usage line and status 2. An empty argument is still an argument,
    // and --rejoindre without its string is incomplete.
    const std::string usage =
        "usage : boutique-init [--serveur 'CHAÎNE' | --rejoindre 'CHAÎNE' | --fichiers | --envoyer "
        "| --nouvelle | --etat | --help | --version] (dans le dossier de la boutique)\n";
    const std::string aide =
        usage +
        "Prépare, dans le dossier courant, donnee/ et le mot de passe du responsable d'une\n"
        "nouvelle boutique : il demande le mot de passe deux fois, puis le décalage.\n"
        "  --serveur 'CHAÎNE'  déménage la boutique de donnee/ sur le serveur PostgreSQL que\n"
        "                      nomme la chaîne de connexion (ou fait rejoindre à ce poste la\n"
        "                      boutique qu'il tient déjà) ; ses fichiers vont dans\n"
        "                      donnee/avant-serveur/\n"
        "  --rejoindre 'CHAÎNE'\n"
        "                      fait utiliser à ce poste la boutique que tient le serveur de la\n"
        "                      chaîne, à la place de celle qu'il utilisait : donnee/serveur.conf\n"
        "                      est créé ou remplacé\n"
        "  --fichiers          ramène la boutique du serveur dans les fichiers de donnee/\n"
        "  --envoyer           envoie au serveur les sauvegardes gardées sur ce poste\n"
        "  --nouvelle          prépare une boutique neuve, vide, même à la place d'une boutique\n"
        "                      ramenée dans des fichiers que tient le serveur de serveur.conf\n"
        "  --etat              dit où en est la boutique de ce dossier, une ligne par fait, sans\n"
        "                      rien changer ; code 0 quand une caisse peut s'y ouvrir\n"
        "  --help              affiche cette aide\n"
        "  --version           affiche la version\n"
        "Voir boutique-init(1).\n";
    const std::string version =
        "boutique-init (boutique) " + std::string(VERSION_ATTENDUE) + "\nLicence MIT.\n";
    struct Cas {
        std::vector<std::string> arguments;
        Ecran ecran;
        int statut;
    };
    const Cas cas[] = {
        {{"--help"}, Ecran().out(aide), 0},
        {{"--version"}, Ecran().out(version), 0},
        {{"--help", "--version"}, Ecran().err(usage), 2},
        {{"--version", "--force"}, Ecran().err(usage), 2},
        {{"-h"}, Ecran().err(usage), 2},
        {{"--HELP"}, Ecran().err(usage), 2},
        {{"--help="}, Ecran().err(usage), 2},
        {{"--rejoindre"}, Ecran().err(usage), 2},
        {{"--nouvelle", "--force"}, Ecran().err(usage), 2},
        {{""}, Ecran().err(usage), 2},
    };
    // With no mdp.txt here and full answers on the input, a tool that failed to stop would ask its
    // questions and write files. Finding `avant` unchanged therefore proves that it stopped.
    const e2e::Donnees avant = {{"client.txt", CLIENTS}};
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        e2e::verifier(lancerInit("abc\nabc\n1\n", avant, false, c.arguments), c.ecran, avant,
                      c.statut);
    }
}

// The demo and scripts answer boutique-init and then boutique from one input, as
// `printf '...' | make run` does: the tool takes the lines it asks for and nothing more, so
// boutique finds the rest, from a file as through a pipe, after a refused answer too.
TEST(InitPreparation, LaSuiteDeLEntreeResteABoutique) {
    // Both programs read the same standard input one after the other. If the tool read ahead and
    // kept what it did not need, boutique would miss the start of its session and its output would
    // differ.
    struct Reponses {
        const char* nom;
        std::string entree;  // what boutique-init is asked for, up to the shift line
        std::string sortie;
        std::string erreur;
    };
    // In the second case "autre" does not match, so both entries are asked again; the spaces after
    // the retyped password are ignored, -1 is refused and 3 is taken. Both cases end with shift 3,
    // which lets them share one expected mdp.txt.
    const Reponses reponses[] = {
        {"du premier coup", resp::MDP + "\n" + resp::MDP + "\n3\n", init::DEBUT + init::QUESTIONS,
         ""},
        {"après des réponses refusées",
         resp::MDP + "\nautre\n" + resp::MDP + "\n" + resp::MDP + "   \n-1\n3\n",
         init::DEBUT + init::INVITE_MDP + init::INVITE_RETAPER + init::QUESTIONS +
             init::INVITE_DECALAGE,
         init::DIFFERENTS + init::DECALAGE_REFUSE},
    };
    struct Transport {
        const char* nom;
        const char* script;  // $1: boutique-init, $2: boutique, the input on standard input
    };
    // With "&&", boutique starts only if the tool succeeded, and exec makes its status the
    // shell's. In the pipe form the braces keep both programs on the same pipe. A file can be
    // repositioned after reading too far, but bytes taken from a pipe are gone, so both are tried.
    const Transport transports[] = {
        {"un fichier", "\"$1\" && exec \"$2\""},
        {"un tube", "cat | { \"$1\" && exec \"$2\"; }"},
    };
    for (const auto& r : reponses) {
        for (const auto& t : transports) {
            SCOPED_TRACE(std::string(r.nom) + ", par " + t.nom);
            const std::string base = e2e::dossierTemporaire();
            e2e::ecrireFichier(base + "/entree", r.entree + resp::session("12\n"));
            // The "sh" after the script fills $0, which makes boutique-init $1 and boutique $2.
            // Without it both would move down by one place.
            const int statut =
                e2e::executer(base, "/bin/sh",
                              {"-c", t.script, "sh", init::programme(), e2e::programmeBoutique()},
                              base + "/entree", base + "/sortie", base + "/erreur");
            EXPECT_EQ(statut, 0);
            // One file collects the output of both programs in turn: the tool's questions and
            // report, then boutique's session from opening to farewell.
            EXPECT_EQ(e2e::lireFichier(base + "/sortie"),
                      r.sortie + preparation(true, true, true) + resp::ouverture() + resp::ADIEU);
            EXPECT_EQ(e2e::lireFichier(base + "/erreur"), r.erreur);
            EXPECT_EQ(e2e::lireDossier(base + "/donnee"), neuves(resp::FICHIER_MDP));
        }
    }
}

// boutique-init works where boutique works: in a donnee/ that is a symbolic link to the shop's
// directory.
TEST(InitPreparation, DossierDonneeEnLienSymbolique) {
    // A link for the directory is followed, unlike a link for a data file, which is refused.
    const std::string base = e2e::dossierTemporaire();
    const std::string travail = base + "/travail";
    std::filesystem::create_directories(base + "/vraie");
    std::filesystem::create_directories(travail);
    std::filesystem::create_directory_symlink(base + "/vraie", travail + "/donnee");
    e2e::ecrireFichier(base + "/entree", "secret\nsecret\n3\n");
    EXPECT_EQ(e2e::executer(travail, init::programme(), {}, base + "/entree", base + "/sortie",
                            base + "/erreur"),
              0);
    EXPECT_EQ(e2e::lireFichier(base + "/erreur"), "");
    // Read through the real directory and not through the link, to show that the file landed in
    // the target. Had the tool replaced the link with a directory of its own, nothing would be
    // here.
    EXPECT_EQ(e2e::lireFichier(base + "/vraie/mdp.txt"), "vhfuhw 3");
}

}  // namespace
