// What a login lacks when the shop's server refuses it a right (SQLSTATE 42501), told from the
// step the program was doing rather than from the server's words, which may be in another
// language: the line that says it, with the statement an administrator runs, the login quoted as
// an identifier; and the rights of the tables' owner that a new shop in place of another needs.
#pragma once

#include <string>

#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"

struct pg_conn;

/// `nom` as a statement names an identifier: in double quotes, each double quote doubled, as
/// libpq's PQescapeIdentifier quotes it ("caisse1"). Quoted by hand, as PostgreSQL reads it,
/// when libpq cannot (a name that is not valid in the connection's encoding).
std::string identifiantCite(pg_conn* connexion, const std::string& nom);

/// The line, without its line break, for a right refused while reading the shop that the server
/// `nomServeur` holds (its state, its tables): the login of `connexion` is a member of neither
/// group role of the shop. Both GRANT lines are given: a till and the office are told apart by
/// their roles only.
std::string lectureInterdite(pg_conn* connexion, const std::string& nomServeur);

/// The line, without its line break, for a right refused while creating the shop's schema in the
/// database of `connexion` (a new shop, or one in place of a shop moved out): the login lacks
/// CREATE on the database.
std::string creationInterdite(pg_conn* connexion, const std::string& nomServeur);

/// The line, without its line break, for a right refused while bringing the shop back to the
/// files (its password read, its mark written): the login lacks the office's group role.
std::string retourInterdit(pg_conn* connexion, const std::string& nomServeur);

/// The statements that give the logins of the posts the shop's group roles, one a line, with a
/// placeholder for each login: what an administrator runs before the other posts join.
std::string sqlDesPostes();

/// Whether the login of `connexion` has the rights of the owner of the shop's tables (see
/// lireProprietaire), which `action` (what it would do: "la mettre à jour"…) needs: `refus` is
/// then empty, and otherwise the line, without its line break, that names the owner. The
/// server's answer.
ReponseServeur droitsDuProprietaire(pg_conn* connexion, const std::string& nomServeur,
                                    const char* action, std::string& refus);
