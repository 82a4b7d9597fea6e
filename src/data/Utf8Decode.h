#pragma once
// UTF-8 from a database as UTF-16, unit for unit as SQLite's sqlite3_column_text16 would give
// it (and so as Qt's drivers read it), malformed bytes included, into a buffer the caller
// keeps: the row readers decode every text cell without an allocation per value.

#include <QtGlobal>

#include <vector>

void DecodeUtf8(const unsigned char *in, qsizetype length, std::vector<char16_t> &out);
