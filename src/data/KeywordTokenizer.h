#pragma once
// The tokenizer of the archives' keyword index (SQLite full-text tables, tokenize = 'pzarc').
//
// The tokens of a text:
// - a character beyond ASCII (Chinese above all) is a token by itself, and with the next
//   character when that one is beyond ASCII too, so that a keyword of one or two Chinese
//   characters is one token, whose rows are exactly the rows holding it;
// - an ASCII character gives the three characters from it on, letter case folded, as the
//   trigram index does (the last two characters of a text, when ASCII, give none).
// The index keeps for each token the rows holding it and nothing more (detail = none): a
// search asks for the rows holding every token of the keyword (each one quoted on its own),
// which are the rows holding the keyword and a few more, which the search's own conditions
// leave out. In a query a quoted token is taken whole, letter case folded.

namespace KeywordTokenizer {

// The name the full-text tables give in their tokenize option.
inline constexpr const char *Name = "pzarc";

// Makes the tokenizer known to every SQLite connection the process opens from now on, Qt's
// and SQLite's own alike. Called before the first connection; later calls do nothing.
void Install();

} // namespace KeywordTokenizer
