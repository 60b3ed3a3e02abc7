// The server's words as this program writes them: a server as the messages name it, libpq's
// messages on one line, and a row of COPY's text format.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct pg_conn;
struct pg_result;

/// The server of `connexion` as the messages name it: its host (a socket's directory, a name or
/// an address) and its database.
std::string nomDuServeur(pg_conn* connexion);

/// libpq's last message for `connexion` (or `resultat`, when given) on one line: its lines
/// joined with "; ", but for an indented line that does not begin with a capital (the rest of
/// a wrapped sentence), and its other runs of blanks made one space, without the final ones.
std::string messageDuServeur(pg_conn* connexion, pg_result* resultat = nullptr);

/// A message of libpq (null: none) on one line, as messageDuServeur gives it.
std::string surUneLigne(const char* message);

/// One row of COPY's text format: the fields separated by tabs, each one's backslashes, tabs,
/// line breaks and carriage returns escaped, and the line break that ends the row.
std::string ligneDeCopie(std::initializer_list<std::string_view> champs);
