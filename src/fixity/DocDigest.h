#pragma once
// The fixity of an archive's electronic document: its size, modification time and two
// digests (SHA-256 and SM3), computed in one pass over the file, and libmagic's name of its
// content. One file at a time for a save; a stream of files for the check, read ahead on a
// thread of its own so that the disk never waits for the digests.

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// What reading one document found.
struct DocReading
{
    enum Status {
        Read,       // read through: size, time and both digests are set
        Missing,    // no file at the path (or a folder on the way is missing)
        Unreadable, // there, but it cannot be opened or read, or it is no regular file
        SizeOnly,   // its size is not the one expected: not read through, no digests
    };
    Status status = Missing;
    QString Error; // the system's reason, for Unreadable
    qint64 Size = -1;
    QDateTime Modified;
    QString Sha256; // lower-case hex
    QString Sm3;    // lower-case hex
    QString Format; // libmagic's name of the content, when asked for; "empty" for no bytes
};

// Reads the file once and computes both digests; the format too when asked.
DocReading DigestFile(const QString &path, bool withFormat = false);

// Many documents in order. A reader thread opens and reads each file in large blocks and
// computes its SHA-256 (and names its format); the caller's thread computes the SM3 of the
// same blocks, which is the slower of the two, so both cores work and each byte is read once.
class DigestStream
{
public:
    struct Item
    {
        QString Path;
        qint64 ExpectedSize = -1; // a file of another size is not read through (SizeOnly)
    };
    DigestStream(std::vector<Item> items, bool withFormat);
    ~DigestStream();
    DigestStream(const DigestStream &) = delete;
    DigestStream &operator=(const DigestStream &) = delete;

    // The next document's reading, in the order given; false after the last.
    bool Next(DocReading &reading);
    // Bytes read so far (for progress).
    qint64 BytesRead() const;

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

// libmagic's names of contents. One namer per thread: libmagic's state is not shared.
class FormatNamer
{
public:
    // Raises EFileError when libmagic's database cannot be loaded.
    FormatNamer();
    ~FormatNamer();
    FormatNamer(const FormatNamer &) = delete;
    FormatNamer &operator=(const FormatNamer &) = delete;

    // The name of the content that begins with these bytes; "empty" for none.
    QString Name(const char *bytes, size_t length);

    // Whether the name is of a format: libmagic names no format for bytes it cannot place
    // ("data"), for nothing ("empty"), or when it fails (an empty name).
    static bool IsKnown(const QString &name);
    // How many bytes from the file's start the name is given for.
    static constexpr size_t HeadBytes = 64 * 1024;

private:
    void *m_cookie = nullptr;
};
