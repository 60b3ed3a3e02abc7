// libpq, the PostgreSQL client library, loaded only by a run that reaches a server: a shop on the
// files maps none of it (libpq and the libraries it needs would triple such a run's memory).
#pragma once

#include <libpq-fe.h>

#include <string>

// The functions of libpq that the program calls, by their names without "PQ".
#define LIBPQ_FONCTIONS(X) \
    X(backendPID)          \
    X(clear)               \
    X(cmdStatus)           \
    X(connectStartParams)  \
    X(connectdbParams)     \
    X(conninfo)            \
    X(conninfoFree)        \
    X(conninfoParse)       \
    X(consumeInput)        \
    X(db)                  \
    X(enterPipelineMode)   \
    X(errorMessage)        \
    X(escapeIdentifier)    \
    X(exitPipelineMode)    \
    X(finish)              \
    X(flush)               \
    X(freemem)             \
    X(getResult)           \
    X(getisnull)           \
    X(getvalue)            \
    X(host)                \
    X(isBusy)              \
    X(ntuples)             \
    X(pipelineSync)        \
    X(putCopyData)         \
    X(putCopyEnd)          \
    X(resultErrorField)    \
    X(resultErrorMessage)  \
    X(resultStatus)        \
    X(sendFlushRequest)    \
    X(sendQueryParams)     \
    X(setNoticeProcessor)  \
    X(setnonblocking)      \
    X(socket)              \
    X(sslAttribute)        \
    X(sslInUse)            \
    X(status)              \
    X(transactionStatus)   \
    X(user)

/// libpq's functions, each typed as libpq-fe.h declares it: pq().finish(connexion).
struct FonctionsLibpq {
#define LIBPQ_DECLARER(nom) decltype(&PQ##nom) nom = nullptr;
    LIBPQ_FONCTIONS(LIBPQ_DECLARER)
#undef LIBPQ_DECLARER
};

/// The first version of libpq that has every function the program calls: pipeline mode
/// (PQenterPipelineMode and its kin) came with libpq 14.
inline constexpr int VERSION_LIBPQ_MIN = 14;

/// Loads libpq (libpq.so.5) and its functions, once. True when they are there; false with the
/// loader's message in `erreur` otherwise, or, for a libpq older than VERSION_LIBPQ_MIN, with the
/// French words that name the version needed and the function missing.
bool chargerLibpq(std::string& erreur);

/// Loads libpq as chargerLibpq does; false with the French line, without its line break, that
/// says it could not in `ligne` otherwise.
bool libpqPrete(std::string& ligne);

/// libpq's functions, loaded at the first call if need be. REQUIRES: libpq can be loaded (see
/// chargerLibpq); the program ends with the loader's message otherwise.
const FonctionsLibpq& pq();
