#pragma once
// The tokenizer of the archives' keyword index (SQLite full-text tables, tokenize = 'pzarc').
//
// The tokens of a text:
// - a character beyond ASCII (Chinese above all) gives itself with the next character when
//   that one is beyond ASCII too, and itself alone otherwise (the last of such a run), so that
//   a keyword of two Chinese characters is one token, whose rows are exactly the rows holding
//   it, and one of one character is the prefix of the tokens starting with it;
// - an ASCII character gives the three characters from it on, letter case folded, as the
//   trigram index does (the last two characters of a text, when ASCII, give none).
// The index keeps for each token the rows holding it and nothing more (detail = none): a
// search asks for the rows holding every token of the keyword (each one quoted on its own, a
// single character as a prefix), which are the rows holding the keyword and a few more, which
// the search's own conditions leave out. In a query a quoted token is taken whole, letter
// case folded. An index made when every such character was also a token by itself holds
// every token this asks for, so it answers the same.

namespace KeywordTokenizer {

// The name the full-text tables give in their tokenize option.
inline constexpr const char *Name = "pzarc";

// Makes the tokenizer known to every SQLite connection the process opens from now on, Qt's
// and SQLite's own alike. Called before the first connection; later calls do nothing.
void Install();

} // namespace KeywordTokenizer
