#pragma once
// The tokenizer of the archives' keyword index (SQLite full-text tables, tokenize = 'pzarc').
//
// Every character of a text gives one token, so that the tokens of a searched run stand side
// by side in the index exactly as its characters stand in the archive:
// - a character beyond ASCII (Chinese above all) is a token by itself, so that a keyword of
//   one or two Chinese characters is found through the index;
// - an ASCII character gives the three characters from it on, letter case folded, as the
//   trigram index does (the last two characters of a text, when ASCII, give none).
// In a query the tokens start at the first character that gives one and end before the next
// that does not: the phrase then finds every row that holds the run, and a few more, which
// the search's own conditions leave out.

#include <QString>

namespace KeywordTokenizer {

// The name the full-text tables give in their tokenize option.
inline constexpr const char *Name = "pzarc";

// Makes the tokenizer known to every SQLite connection the process opens from now on, Qt's
// and SQLite's own alike. Called before the first connection; later calls do nothing.
void Install();

// Whether the index can narrow a search for this run of a keyword (no wildcards in it):
// a run with a character beyond ASCII, or of three characters or more.
bool Narrows(const QString &run);

} // namespace KeywordTokenizer
