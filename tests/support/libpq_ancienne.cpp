// Test support: a libpq.so.5 as a libpq older than 14 is to the program, which loads its
// functions by their names (libpq.cpp): each one it calls but pipeline mode's. None is called:
// the program refuses the library first.
extern "C" {
void PQbackendPID() {}
void PQclear() {}
void PQcmdStatus() {}
void PQconnectStartParams() {}
void PQconnectdbParams() {}
void PQconninfo() {}
void PQconninfoFree() {}
void PQconninfoParse() {}
void PQconsumeInput() {}
void PQdb() {}
void PQerrorMessage() {}
void PQfinish() {}
void PQflush() {}
void PQfreemem() {}
void PQgetResult() {}
void PQgetisnull() {}
void PQgetvalue() {}
void PQhost() {}
void PQisBusy() {}
void PQntuples() {}
void PQputCopyData() {}
void PQputCopyEnd() {}
void PQresultErrorField() {}
void PQresultErrorMessage() {}
void PQresultStatus() {}
void PQsendQueryParams() {}
void PQsetNoticeProcessor() {}
void PQsetnonblocking() {}
void PQsocket() {}
void PQstatus() {}
void PQtransactionStatus() {}
}
