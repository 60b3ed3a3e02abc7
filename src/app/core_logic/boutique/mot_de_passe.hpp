// The manager password: the file donnee/mdp.txt and its Caesar shift.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>

/// The longest password the system stores.
inline constexpr std::size_t MDP_LONGUEUR_MAX = 20;
/// Size of a buffer that receives a typed password: one byte more than a stored password can
/// use, so that a word too long to be a password is kept long enough never to match one.
inline constexpr std::size_t MDP_TAMPON = MDP_LONGUEUR_MAX + 2;

/// Wipes a buffer that holds a password, typed or enciphered, when it goes out of scope,
/// however the scope ends (a return, FinDeSaisie): nothing of it is left on the stack.
class Effaceur {
  public:
    template <std::size_t N>
    explicit Effaceur(char (&octets)[N]) : octets_(octets), taille_(N) {}
    ~Effaceur() { explicit_bzero(octets_, taille_); }
    Effaceur(const Effaceur&) = delete;
    Effaceur& operator=(const Effaceur&) = delete;

  private:
    char* octets_;
    std::size_t taille_;
};

/// Moves every ASCII letter of `texte` forward by `decalage` places within its own case, in
/// place; other bytes stay. Right for every shift; a negative one moves letters back.
void chiffrementCesar(char* texte, int decalage);
/// The same rule as chiffrementCesar (it does not undo it): the login compares enciphered texts.
void dechiffrerCesar(char* texte, int decalage);

/// Checks a typed password of `longueur` bytes, `saisi[0]` to `saisi[longueur - 1]`, against the
/// file. Both are compared whole, length and bytes: a password that holds a zero byte, typed or
/// stored, never matches, and neither does one over 20 characters. Returns 0 when it matches,
/// -2 when it does not or when the file is malformed (no word, a word over 20 characters, no
/// shift after it), -1 when the file cannot be opened.
/// On 0, those bytes of `saisi` hold its enciphered text, which is the word of the file; on -1
/// and on -2 (whether the file is malformed or the word is not the right one) they are left as
/// they were given. The caller wipes `saisi` once done with it; nothing read from the file is
/// left anywhere else.
int decodageMDP(char* saisi, std::size_t longueur);
/// The same for a typed password given as a text: its bytes up to the first zero byte.
int decodageMDP(char* saisi);

/// The login's comparison of a typed password of `longueur` bytes with a stored enciphered word
/// of `longueurStockee` bytes and its shift, wherever the word was read: decodageMDP's rules
/// and results (0 or -2; on 0, `saisi` holds its enciphered text), the store's part aside.
int comparerMotDePasse(char* saisi, std::size_t longueur, const char* stocke,
                       std::size_t longueurStockee, int decalage);

/// Reads the password file as it holds the password: the enciphered word (`longueur` bytes of
/// `stocke`, at most MDP_LONGUEUR_MAX, not terminated) and its shift. Returns 0; -1 with errno
/// when the file cannot be opened; -2 when it cannot be read as a password (no word, a word over
/// 20 characters, no shift after it, a read that failed). The caller wipes `stocke`.
int lireMotDePasseStocke(char (&stocke)[MDP_TAMPON], std::size_t& longueur, int& decalage);

struct Contenu;
/// Appends to `contenu` the password file's text for the enciphered word `chiffre` and its
/// shift, as the file is written.
void ajouterMotDePasse(Contenu& contenu, const char* chiffre, int decalage);

/// Enciphers `mdp` in place and writes it with its shift, replacing the file whole. Returns 0,
/// or -1 with "Erreur lors de l'ouverture du fichier.\n" on standard error when the file could
/// not be written whole, or when `mdp` is not a word the login could read back (empty, over 20
/// characters, holding white space); the old file then stays as it was, `mdp` unchanged.
int enregistrerMotDePasse(char* mdp, int decalage);

/// Permissions of a password file made by creerMotDePasse: readable by its owner alone.
inline constexpr mode_t DROITS_MDP_NEUF = 0600;

/// The same as enregistrerMotDePasse for a shop that has no password file yet: the file is
/// created whole, with DROITS_MDP_NEUF, only if it does not exist (there is never an empty or
/// partial one). Returns 0, -1 when nothing was stored (the failure text is printed), -3
/// without any text when a password file exists already.
int creerMotDePasse(char* mdp, int decalage);

/// The checks of verifModifMDP before anything is stored, with its texts: 0 when the two typings
/// of known lengths are equal and make a word the login could read back; -1 otherwise, the
/// reason said on standard error.
int verifierNouveauMotDePasse(const char* premier, std::size_t longueurPremier, const char* second,
                              std::size_t longueurSecond);

/// Stores `premier` with the shift when the two typings are equal. Returns 0 when stored; -1
/// when they differ ("\tLes mot de passe ne sont pas identiques !\n" on standard error) or when
/// the file could not be written.
int verifModifMDP(char* premier, char* second, int decalage);
/// The same for typings of known lengths, which may hold zero bytes: they are equal when their
/// lengths and all their bytes are. Equal typings that hold a zero byte are refused as a word
/// the login could not read back (enregistrerMotDePasse's error), and nothing is written.
int verifModifMDP(char* premier, std::size_t longueurPremier, char* second,
                  std::size_t longueurSecond, int decalage);
