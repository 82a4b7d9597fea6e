#include "KeywordTokenizer.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace KeywordTokenizer {

namespace {

// The bytes of a UTF-8 sequence starting with `lead`; a stray byte counts as one.
int SequenceLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

struct Character
{
    int start;
    int length;
    bool ascii;
};

int Tokenize(Fts5Tokenizer *, void *context, int flags, const char *text, int bytes,
             int (*token)(void *, int, const char *, int, int, int))
{
    if (!text || bytes <= 0)
        return SQLITE_OK;
    // Kept from call to call: a build tokenizes millions of texts.
    thread_local std::vector<Character> characters;
    characters.clear();
    for (int at = 0; at < bytes;) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = lead < 0x80 ? 1 : std::min(SequenceLength(lead), bytes - at);
        characters.push_back({at, length, lead < 0x80});
        at += length;
    }
    char folded[3 * 4];
    const size_t count = characters.size();
    // A query names each token quoted on its own, as the search builds it: the whole text is
    // the token (letter case folded as in the rows).
    if ((flags & FTS5_TOKENIZE_QUERY) != 0) {
        if (characters.size() > 3)
            return SQLITE_OK;
        int length = 0;
        for (int at = 0; at < bytes; ++at) {
            char c = text[at];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            folded[length++] = c;
        }
        return token(context, 0, folded, length, 0, bytes);
    }
    for (size_t i = 0; i < count; ++i) {
        const Character &first = characters[i];
        int rc = SQLITE_OK;
        if (!first.ascii) {
            // Two such characters side by side are a token: a keyword of two Chinese characters
            // reads the rows of one token. The last of a run is a token by itself.
            if (i + 1 < count && !characters[i + 1].ascii) {
                const Character &second = characters[i + 1];
                rc = token(context, 0, text + first.start, second.start + second.length - first.start,
                           first.start, second.start + second.length);
            } else {
                rc = token(context, 0, text + first.start, first.length, first.start,
                           first.start + first.length);
            }
        } else if (i + 2 < count) {
            const Character &last = characters[i + 2];
            const int end = last.start + last.length;
            int length = 0;
            for (int at = first.start; at < end; ++at) {
                char c = text[at];
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
                folded[length++] = c;
            }
            rc = token(context, 0, folded, length, first.start, end);
        } else {
            continue; // the last two characters of a text, when ASCII
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int Create(void *, const char **, int, Fts5Tokenizer **tokenizer)
{
    // The tokenizer keeps no state; FTS5 only needs a handle that is not null.
    static int handle = 0;
    *tokenizer = reinterpret_cast<Fts5Tokenizer *>(&handle);
    return SQLITE_OK;
}

void Delete(Fts5Tokenizer *) {}

fts5_api *FtsApi(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(stmt, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return api;
}

int Register(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    fts5_api *api = FtsApi(db);
    if (!api)
        return SQLITE_OK; // a library without full-text tables: the search reads every row
    static fts5_tokenizer tokenizer = {Create, Delete, Tokenize};
    return api->xCreateTokenizer(api, Name, nullptr, &tokenizer, nullptr);
}

} // namespace

void Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(reinterpret_cast<void *>(&Register)));
    });
}

// Every program that holds a connection class of the register has the tokenizer before its
// first connection, whatever opens that connection.
[[maybe_unused]] const bool InstalledAtStart = (Install(), true);

} // namespace KeywordTokenizer
