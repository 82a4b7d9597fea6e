/*
 * Computes the SHA-256 and SM3 digests of documents through OpenSSL's EVP interface, and names
 * their content with libmagic. DigestFile reads one file in 4 MB blocks and feeds each block to
 * both hashers; the head of the first block goes to a FormatNamer. DigestStream splits the work
 * across two threads. Its constructor allocates BlockCount buffers and starts a reader thread that
 * opens each item, computes SHA-256 and the format, and passes filled buffers through a
 * mutex-guarded deque. Next, on the caller's thread, feeds those buffers to SM3 and puts them back
 * on the free list; a document's last block carries its DocReading.
 */
#include "DocDigest.h"

#include "Exceptions.h"

#include <QFile>
#include <QScopeGuard>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <magic.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large reads: a 1 MB document is one read and one end-of-file answer.
constexpr size_t BlockSize = 4 * 1024 * 1024;
// Blocks between the reader and the SM3: enough to keep the reader ahead by a few documents.
constexpr int BlockCount = 4;

// Owns one EVP digest context and cannot be copied, because a copy would free the same context
// twice. Restart reinitialises that context, so one Hasher can serve many documents in turn.
class Hasher
{
public:
    explicit Hasher(const EVP_MD *kind) : m_context(EVP_MD_CTX_new())
    {
        // Throws EFileError if the context cannot be allocated or initialised, so a constructed
        // Hasher always holds a usable context.
        if (!m_context || EVP_DigestInit_ex(m_context, kind, nullptr) != 1)
            throw EFileError(QStringLiteral("无法初始化摘要算法."));
    }
    ~Hasher() { EVP_MD_CTX_free(m_context); }
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void Restart(const EVP_MD *kind) { EVP_DigestInit_ex(m_context, kind, nullptr); }
    void Add(const char *bytes, size_t length) { EVP_DigestUpdate(m_context, bytes, length); }
    QString Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // Finalising ends the digest: Restart must run before the next Add. For SHA-256, length
        // comes back as 32, which toHex turns into 64 lower-case hex characters.
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX *m_context;
};

// Opens the document for reading and fills in what its entry says; -1 when it cannot be
// read, with the reason in the reading.
int OpenDocument(const QString &path, DocReading &reading)
{
    const QByteArray name = QFile::encodeName(path);
    // An empty path is reported as Missing with Error left empty, since no system call was made.
    if (path.isEmpty()) {
        reading.status = DocReading::Missing;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO or device, which the fstat check then
    // rejects. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // ENOENT and ENOTDIR mean nothing exists at the path. Any other errno, such as EACCES,
        // makes the file Unreadable and records the system's text.
        reading.status = error == ENOENT || error == ENOTDIR ? DocReading::Missing : DocReading::Unreadable;
        reading.Error = QString::fromLocal8Bit(std::strerror(error));
        return -1;
    }
    struct stat entry = {};
    // If fstat itself fails, entry stays zeroed, S_ISDIR is false, and the message is the "not a
    // regular file" one.
    if (::fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) {
        reading.status = DocReading::Unreadable;
        reading.Error = S_ISDIR(entry.st_mode) ? QStringLiteral("是文件夹") : QStringLiteral("不是普通文件");
        ::close(fd);
        return -1;
    }
    // Size comes from fstat here. DigestFile and ReadOne later replace it with the count of bytes
    // actually read.
    reading.Size = qint64(entry.st_size);
    reading.Modified = QDateTime::fromSecsSinceEpoch(qint64(entry.st_mtime));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Fills the buffer from the file until it is full or the file ends; answers the bytes read
// and whether the file ended, or -1 on a read error (errno tells).
qint64 FillBlock(int fd, char *buffer, size_t capacity, bool &ended)
{
    // read may return fewer bytes than asked, so the loop keeps going until the buffer is full or
    // the file ends; EINTR is retried. Example with 4 MB capacity: a 6 MB file gives 4 MB with
    // ended false, then 2 MB with ended true. An exactly 4 MB file needs a second call, which
    // returns 0 with ended true.
    size_t filled = 0;
    ended = false;
    while (filled < capacity) {
        const ssize_t got = ::read(fd, buffer + filled, capacity - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0) {
            ended = true;
            break;
        }
        filled += size_t(got);
    }
    return qint64(filled);
}

// The digests are cleared so that a partly read document never carries digest values. Size and
// Modified keep their fstat values.
void ReadFailed(DocReading &reading, int error)
{
    reading.status = DocReading::Unreadable;
    reading.Error = QString::fromLocal8Bit(std::strerror(error));
    reading.Sha256.clear();
    reading.Sm3.clear();
}

} // namespace

// ---- one file ----

DocReading DigestFile(const QString &path, bool withFormat)
{
    DocReading reading;
    const int fd = OpenDocument(path, reading);
    if (fd < 0)
        return reading;
    // The guard closes the descriptor on every return, and also when the FormatNamer constructor
    // throws.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    Hasher sha256(EVP_sha256());
    Hasher sm3(EVP_sm3());
    std::vector<char> block(BlockSize);
    qint64 total = 0;
    bool first = true;
    // There is always at least one fill. An empty file gives got 0 and ended true, so its format
    // is "empty" and its digests are those of no bytes.
    for (bool ended = false; !ended;) {
        const qint64 got = FillBlock(fd, block.data(), block.size(), ended);
        if (got < 0) {
            ReadFailed(reading, errno);
            return reading;
        }
        // The format comes only from the first block, and at most HeadBytes (64 KB) of it. A
        // FormatNamer that cannot load libmagic throws EFileError out of DigestFile.
        if (first && withFormat) {
            FormatNamer namer;
            reading.Format = namer.Name(block.data(), size_t(std::min<qint64>(got, FormatNamer::HeadBytes)));
        }
        first = false;
        sha256.Add(block.data(), size_t(got));
        sm3.Add(block.data(), size_t(got));
        total += got;
    }
    reading.status = DocReading::Read;
    reading.Size = total; // what was read, should the file have grown or shrunk meanwhile
    reading.Sha256 = sha256.Hex();
    reading.Sm3 = sm3.Hex();
    return reading;
}

// ---- many files ----

struct DigestStream::Shared
{
    // One block on its way from the reader to the SM3: a piece of a document, or (last) its
    // end with what the reader found.
    struct Block
    {
        char *Bytes = nullptr; // nullptr: no bytes (a document not read, or its end alone)
        size_t Length = 0;
        bool Last = false;
        DocReading Reading; // on the last block
    };

    std::vector<Item> items;
    bool withFormat = false;
    // Owns the BlockCount buffers. free and Block.Bytes hold raw pointers into them, so blocks
    // dropped when the stream is destroyed are still freed here.
    std::vector<std::unique_ptr<char[]>> storage;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<char *> free; // blocks the reader may fill
    std::deque<Block> ready;  // blocks the SM3 is to take, in order
    bool stop = false;        // the consumer has gone
    bool finished = false;    // the reader has passed the last document
    qint64 bytesRead = 0;
    std::exception_ptr failure; // the reader's own failure (libmagic's database)

    std::thread reader;

    // Blocks until a buffer is free, so the reader is never more than BlockCount buffers ahead of
    // Next. Returns nullptr once the consumer has gone, and the reader then abandons its document.
    char *TakeFree()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return stop || !free.empty(); });
        if (stop)
            return nullptr;
        char *bytes = free.back();
        free.pop_back();
        return bytes;
    }
    void Hand(Block block)
    {
        std::lock_guard guard(lock);
        // End-only blocks add 0. The head read for a SizeOnly document uses its own vector and is
        // not counted.
        bytesRead += qint64(block.Length);
        ready.push_back(std::move(block));
        changed.notify_all();
    }
    void GiveBack(char *bytes)
    {
        // A null pointer is ignored, so callers can pass a block's Bytes without checking it.
        if (!bytes)
            return;
        std::lock_guard guard(lock);
        free.push_back(bytes);
        // Wakes a reader waiting in TakeFree.
        changed.notify_all();
    }
    bool Stopped()
    {
        std::lock_guard guard(lock);
        return stop;
    }

    void Read();
    void ReadOne(const Item &item, Hasher &sha256, std::unique_ptr<FormatNamer> &namer);
};

void DigestStream::Shared::Read()
{
    try {
        // One SHA-256 hasher and one FormatNamer serve every document. The namer is created on
        // this thread, because libmagic's state is not shared between threads.
        Hasher sha256(EVP_sha256());
        std::unique_ptr<FormatNamer> namer;
        if (withFormat)
            namer = std::make_unique<FormatNamer>();
        for (const Item &item : items) {
            // The consumer's departure is checked between documents; inside a document, TakeFree
            // notices it.
            if (Stopped())
                break;
            ReadOne(item, sha256, namer);
        }
    } catch (...) {
        std::lock_guard guard(lock);
        failure = std::current_exception();
    }
    // finished is set on every path (done, stopped or failed), so a Next waiting on an empty queue
    // always wakes.
    std::lock_guard guard(lock);
    finished = true;
    changed.notify_all();
}

void DigestStream::Shared::ReadOne(const Item &item, Hasher &sha256, std::unique_ptr<FormatNamer> &namer)
{
    Block end;
    end.Last = true;
    DocReading &reading = end.Reading;
    const int fd = OpenDocument(item.Path, reading);
    // Only the end block is handed, with Bytes nullptr, so Next returns the reading without
    // touching SM3.
    if (fd < 0) {
        Hand(std::move(end));
        return;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // An ExpectedSize of -1 means any size is read through. On a mismatch only the head is read,
    // into a private vector, so no pool buffer is used; a read error there turns the reading
    // Unreadable.
    if (item.ExpectedSize >= 0 && reading.Size != item.ExpectedSize) {
        // A document of another size has changed whatever its digests: its head is enough to
        // name its format.
        reading.status = DocReading::SizeOnly;
        if (namer) {
            std::vector<char> head(FormatNamer::HeadBytes);
            bool ended = false;
            const qint64 got = FillBlock(fd, head.data(), head.size(), ended);
            if (got < 0) {
                ReadFailed(reading, errno);
            } else {
                reading.Format = namer->Name(head.data(), size_t(got));
            }
        }
        Hand(std::move(end));
        return;
    }
    // Needed because the previous document either finalised the context in Hex or stopped partway
    // on a read error.
    sha256.Restart(EVP_sha256());
    qint64 total = 0;
    bool first = true;
    for (bool ended = false; !ended;) {
        char *bytes = TakeFree();
        // The consumer has gone. No end block is handed, and Read's loop then stops on Stopped.
        if (!bytes)
            return;
        const qint64 got = FillBlock(fd, bytes, BlockSize, ended);
        // Blocks already handed for this document stay queued before the end block. Next hashes
        // them, sees the Unreadable status and leaves Sm3 empty.
        if (got < 0) {
            ReadFailed(reading, errno);
            GiveBack(bytes);
            Hand(std::move(end));
            return;
        }
        if (first && namer)
            reading.Format = namer->Name(bytes, size_t(std::min<qint64>(got, FormatNamer::HeadBytes)));
        first = false;
        sha256.Add(bytes, size_t(got));
        total += got;
        Block block;
        block.Bytes = bytes;
        block.Length = size_t(got);
        // The last block carries both bytes and the reading, with Sm3 left for Next. A 9 MB file
        // becomes blocks of 4, 4 and 1 MB, the third marked Last; an empty file is one block of
        // length 0 with Last set.
        if (ended) {
            reading.status = DocReading::Read;
            reading.Size = total;
            reading.Sha256 = sha256.Hex();
            block.Last = true;
            block.Reading = std::move(reading);
        }
        Hand(std::move(block));
    }
}

DigestStream::DigestStream(std::vector<Item> items, bool withFormat) : m_shared(std::make_unique<Shared>())
{
    Shared &shared = *m_shared;
    shared.items = std::move(items);
    shared.withFormat = withFormat;
    // Four 4 MB buffers, 16 MB in all, are allocated before the reader starts. The reader then
    // finds items and free already filled without needing the lock.
    for (int i = 0; i < BlockCount; ++i) {
        shared.storage.push_back(std::make_unique<char[]>(BlockSize));
        shared.free.push_back(shared.storage.back().get());
    }
    // The reference stays valid because the destructor joins the thread before m_shared is
    // released.
    shared.reader = std::thread([&shared] { shared.Read(); });
}

DigestStream::~DigestStream()
{
    {
        std::lock_guard guard(m_shared->lock);
        // Setting stop wakes a reader blocked in TakeFree. This works whether or not Next has
        // drained the queue.
        m_shared->stop = true;
        m_shared->changed.notify_all();
    }
    m_shared->reader.join();
}

bool DigestStream::Next(DocReading &reading)
{
    Shared &shared = *m_shared;
    // A fresh SM3 hasher per call, so each call consumes exactly one document's blocks, up to its
    // Last block.
    Hasher sm3(EVP_sm3());
    for (;;) {
        Shared::Block block;
        {
            std::unique_lock guard(shared.lock);
            shared.changed.wait(guard, [&] { return !shared.ready.empty() || shared.finished; });
            // The failure is rethrown only once the queue is empty, so documents handed before it
            // still come out in order. finished and failure are never reset, so later calls repeat
            // the same answer.
            if (shared.ready.empty()) {
                if (shared.failure)
                    std::rethrow_exception(shared.failure);
                return false;
            }
            block = std::move(shared.ready.front());
            shared.ready.pop_front();
        }
        if (block.Bytes) {
            sm3.Add(block.Bytes, block.Length);
            // Hashing is done before the buffer goes back, since the reader may refill it at once.
            shared.GiveBack(block.Bytes);
        }
        if (block.Last) {
            reading = std::move(block.Reading);
            // SizeOnly, Missing and Unreadable readings get no SM3.
            if (reading.status == DocReading::Read)
                reading.Sm3 = sm3.Hex();
            return true;
        }
    }
}

qint64 DigestStream::BytesRead() const
{
    // Locked because the reader thread updates bytesRead.
    std::lock_guard guard(m_shared->lock);
    return m_shared->bytesRead;
}

// ---- formats ----

FormatNamer::FormatNamer()
{
    // MAGIC_NO_CHECK_COMPRESS keeps libmagic from looking inside compressed data, and MAGIC_ERROR
    // makes it report errors. A null path to magic_load loads the default database.
    magic_t cookie = magic_open(MAGIC_NO_CHECK_COMPRESS | MAGIC_ERROR);
    if (!cookie || magic_load(cookie, nullptr) != 0) {
        // The reason is empty when magic_open itself failed. The cookie is closed before the
        // throw, so nothing leaks.
        const QString reason = cookie ? QString::fromLocal8Bit(magic_error(cookie)) : QString();
        if (cookie)
            magic_close(cookie);
        throw EFileError(QStringLiteral("无法载入文件格式库 (libmagic): %1").arg(reason));
    }
    m_cookie = cookie;
}

FormatNamer::~FormatNamer()
{
    magic_close(static_cast<magic_t>(m_cookie));
}

QString FormatNamer::Name(const char *bytes, size_t length)
{
    // No bytes never reach libmagic; they are named "empty" here.
    if (length == 0)
        return QStringLiteral("empty");
    const char *name = magic_buffer(static_cast<magic_t>(m_cookie), bytes, length);
    // A failed lookup gives an empty name, which IsKnown counts as no format.
    return name ? QString::fromUtf8(name) : QString();
}

bool FormatNamer::IsKnown(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Surrounding whitespace is trimmed before the name is compared with libmagic's non-format
    // names.
    return !trimmed.isEmpty() && trimmed != QLatin1String("data") && trimmed != QLatin1String("empty");
}
