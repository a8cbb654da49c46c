/*
 * Reads and writes PLY files through PlyStream, a buffer over a raw file descriptor. Writing runs
 * ply_file_create, element counts and property descriptions, ply_header_complete,
 * ply_put_element_setup and ply_write_instance(s), then ply_file_release, which flushes the output
 * block and renames a temporary file over the target. Reading runs ply_file_open, which parses and
 * size-checks the header, then per element ply_request_property followed by ply_get_element,
 * ply_get_elements_transient, ply_get_index_lists or ply_skip_element, strictly in the file's
 * element order. For each element a cached Plan records which properties pass as plain byte copies
 * and which go through PlyValue conversion. List arrays handed to callers come from two arenas
 * that never move their blocks.
 */
#include "vtkPLYD.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <vtkOutputWindow.h>
#include <vtkSetGet.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses the GCC and Clang predefined byte-order macros.
constexpr bool kHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
// Unit for output blocks and for read chunks: lists move kBlockSize / 8 items at a time, at most 1
// MiB even for 8-byte items.
constexpr size_t kBlockSize = 1 << 20;
// A text line longer than this is taken for garbage rather than buffered.
constexpr size_t kMaxLineLength = size_t(64) << 20;

// Indexed by type code, so the Ply type constants run from PlyChar to PlyDouble in this order
// starting at 1, with 0 as the invalid code; LookupType returns the index of the matching name.
const char* const kTypeNames[] = {"invalid", "char", "short", "int", "int32", "uchar",
                                  "ushort",  "uint", "uint8", "float", "float32", "double"};
const int kTypeSizes[] = {0, 1, 2, 4, 4, 1, 2, 4, 1, 4, 4, 8};

inline bool ValidType(int type) { return type >= PlyChar && type <= PlyDouble; }
// Unknown codes have size 0.
inline int TypeSize(int type) { return ValidType(type) ? kTypeSizes[type] : 0; }

// Types that hold the same values in the same bytes share a storage class, so
// a value passes from file to record as a plain copy.
int StorageClass(int type)
{
    // Example: a file "uint8" read into a PlyUChar field is class 4 on both sides and copied raw;
    // a file "int" read into a PlyFloat field is converted through PlyValue. Class 0 marks an
    // unknown type and never counts as a match.
    switch (type) {
    case PlyChar: return 1;
    case PlyShort: return 2;
    case PlyInt:
    case PlyInt32: return 3;
    case PlyUChar:
    case PlyUInt8: return 4;
    case PlyUShort: return 5;
    case PlyUInt: return 6;
    case PlyFloat:
    case PlyFloat32: return 7;
    case PlyDouble: return 8;
    default: return 0;
    }
}

const char* PrematureEofText(int type)
{
    // Names the file type of the value that was cut off; PlyDouble and unknown types share the
    // last message.
    switch (type) {
    case PlyChar: return "PLY error reading file. Premature EOF while reading char.";
    case PlyUChar:
    case PlyUInt8: return "PLY error reading file. Premature EOF while reading uchar or uint8.";
    case PlyShort: return "PLY error reading file. Premature EOF while reading short.";
    case PlyUShort: return "PLY error reading file. Premature EOF while reading ushort.";
    case PlyInt:
    case PlyInt32: return "PLY error reading file. Premature EOF while reading int or int32.";
    case PlyUInt: return "PLY error reading file. Premature EOF while reading uint";
    case PlyFloat:
    case PlyFloat32: return "PLY error reading file. Premature EOF while reading float of float32.";
    default: return "PLY error reading file. Premature EOF while reading double.";
    }
}

// Every value passes through this form: all three members set.
struct PlyValue {
    // Each value is held as signed, unsigned and double at once, so store_item and the writers
    // pick the member their target type needs.
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
};

// Example: FromSigned(-1) gives i = -1, u with all bits set and d = -1.0; stored as uchar it
// becomes 255.
PlyValue FromSigned(long long v) { return {v, static_cast<unsigned long long>(v), static_cast<double>(v)}; }
PlyValue FromUnsigned(unsigned long long v) { return {static_cast<long long>(v), v, static_cast<double>(v)}; }
PlyValue FromDouble(double d)
{
    // Truncated toward zero; out-of-range values and NaN are pinned rather
    // than left to undefined conversion.
    long long i = 0;
    // 9.2e18 lies just under LLONG_MAX, so the cast below never overflows; NaN fails d == d and
    // leaves 0. Example: 2.7 gives i = 2 and -2.7 gives -2.
    if (d >= 9.2e18)
        i = LLONG_MAX;
    else if (d <= -9.2e18)
        i = LLONG_MIN;
    else if (d == d)
        i = static_cast<long long>(d);
    return {i, static_cast<unsigned long long>(i), d};
}

// Sizes other than 2, 4 and 8, such as 1, are left untouched.
inline void SwapBytes(void* p, int size)
{
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        v = __builtin_bswap16(v);
        std::memcpy(p, &v, 2);
    } else if (size == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    } else if (size == 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
    }
}

// One value of 1, 2, 4 or 8 bytes, copied with a fixed-size move.
inline void CopyValue(char* dst, const char* src, int size)
{
    switch (size) {
    case 1: *dst = *src; break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    default: std::memcpy(dst, src, 8); break;
    }
}

// Copies count values of size bytes each; short runs of 4-byte values (the
// indices of a face) stay out of the library's memcpy call.
inline void CopyValues(char* dst, const char* src, size_t count, int size)
{
    // Other runs go through one memcpy of count times size bytes, so src and dst must not overlap.
    if (size == 4 && count <= 8) {
        for (size_t k = 0; k < count; ++k)
            std::memcpy(dst + 4 * k, src + 4 * k, 4);
        return;
    }
    std::memcpy(dst, src, count * size);
}

// Loads through memcpy, so p need not be aligned for T; swap reverses the bytes after the load.
template <typename T>
T Load(const void* p, bool swap)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if (swap)
        SwapBytes(&v, sizeof v);
    return v;
}

// Decodes one file value at p, swapping multi-byte values when the file's byte order differs;
// one-byte types never swap. Unknown types give an all-zero value.
PlyValue get_binary_item(int type, const char* p, bool swap)
{
    switch (type) {
    case PlyChar: return FromSigned(Load<int8_t>(p, false));
    case PlyShort: return FromSigned(Load<int16_t>(p, swap));
    case PlyInt:
    case PlyInt32: return FromSigned(Load<int32_t>(p, swap));
    case PlyUChar:
    case PlyUInt8: return FromUnsigned(Load<uint8_t>(p, false));
    case PlyUShort: return FromUnsigned(Load<uint16_t>(p, swap));
    case PlyUInt: return FromUnsigned(Load<uint32_t>(p, swap));
    case PlyFloat:
    case PlyFloat32: return FromDouble(Load<float>(p, swap));
    case PlyDouble: return FromDouble(Load<double>(p, swap));
    default: return {};
    }
}

// A list count straight from its bytes: the hot path of every face.
inline long long LoadCount(int type, const char* p, bool swap)
{
    // Integer counts skip the PlyValue round trip; float counts fall back to get_binary_item and
    // truncate toward zero, so 2.9 reads as 2 and -0.5 as 0.
    switch (type) {
    case PlyUChar:
    case PlyUInt8: return static_cast<unsigned char>(*p);
    case PlyChar: return static_cast<signed char>(*p);
    case PlyShort: return Load<int16_t>(p, swap);
    case PlyUShort: return Load<uint16_t>(p, swap);
    case PlyInt:
    case PlyInt32: return Load<int32_t>(p, swap);
    case PlyUInt: return Load<uint32_t>(p, swap);
    default: return get_binary_item(type, p, swap).i;
    }
}

// Reads from a caller's record, which is in host byte order, so it never swaps.
PlyValue get_stored_item(const char* p, int type)
{
    if (!ValidType(type)) {
        std::fprintf(stderr, "get_stored_item: bad type = %d\n", type);
        return {};
    }
    return get_binary_item(type, p, false);
}

float ToFloat(double d)
{
    // Beyond float's range the value becomes an infinity, as IEEE rounding
    // would make it, without leaning on an undefined conversion.
    if (d > 3.4028234663852886e38)
        return HUGE_VALF;
    if (d < -3.4028234663852886e38)
        return -HUGE_VALF;
    return static_cast<float>(d);
}

// Writes v into a record in host byte order. Integer targets take the low bytes of u, so 300
// stored as uchar is 44 and 2.7 stored as int is 2 through the truncated value; float targets take
// d through ToFloat. An unknown type writes nothing.
void store_item(char* p, int type, const PlyValue& v)
{
    switch (type) {
    case PlyChar: {
        auto x = static_cast<int8_t>(v.u);
        std::memcpy(p, &x, 1);
        break;
    }
    case PlyShort: {
        auto x = static_cast<int16_t>(v.u);
        std::memcpy(p, &x, 2);
        break;
    }
    case PlyInt:
    case PlyInt32: {
        auto x = static_cast<int32_t>(v.u);
        std::memcpy(p, &x, 4);
        break;
    }
    case PlyUChar:
    case PlyUInt8: {
        auto x = static_cast<uint8_t>(v.u);
        std::memcpy(p, &x, 1);
        break;
    }
    case PlyUShort: {
        auto x = static_cast<uint16_t>(v.u);
        std::memcpy(p, &x, 2);
        break;
    }
    case PlyUInt: {
        auto x = static_cast<uint32_t>(v.u);
        std::memcpy(p, &x, 4);
        break;
    }
    case PlyFloat:
    case PlyFloat32: {
        float x = ToFloat(v.d);
        std::memcpy(p, &x, 4);
        break;
    }
    case PlyDouble: std::memcpy(p, &v.d, 8); break;
    default: std::fprintf(stderr, "store_item: bad type = %d\n", type); break;
    }
}

// Text numbers are read the way the C library's atol/strtoul/atof read them
// (leading number, rest of the word ignored) but independently of the
// program's locale. False when the word does not start with a number.
bool get_ascii_item(int type, std::string_view word, PlyValue* out)
{
    const char* b = word.data();
    const char* e = b + word.size();
    // Codes from PlyFloat through PlyDouble are read as doubles; every other code, unknown ones
    // included, takes the integer path below.
    if (type >= PlyFloat && type <= PlyDouble) {
        // std::from_chars rejects a leading '+', so it is stepped over here.
        if (b != e && *b == '+')
            ++b;
        double d = 0;
        auto r = std::from_chars(b, e, d);
        if (r.ec == std::errc::result_out_of_range) {
            // strtod's answer: an overflow is an infinity, an underflow 0.
            bool negative = *b == '-';
            const char* digits = negative ? b + 1 : b;
            // Decides overflow from the text: a mantissa not starting with 0 or '.' is taken as
            // large unless an exponent follows, whose sign then decides. Example: "1e999" gives
            // +infinity, "-1e999" -infinity, and "1e-999" or "0.1e-400" give 0.
            bool big = *digits != '0' && *digits != '.';
            for (const char* c = digits; c != r.ptr; ++c) {
                if (*c == 'e' || *c == 'E') {
                    big = c + 1 != r.ptr && c[1] != '-';
                    break;
                }
            }
            d = big ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
        } else if (r.ec != std::errc()) {
            return false;
        }
        *out = FromDouble(d);
        return true;
    }
    bool negative = false;
    // from_chars on an unsigned type takes no sign, so the sign is read here. Example: "-12abc"
    // gives -12, "+7" gives 7, and "x" or a lone "-" give false.
    if (b != e && (*b == '+' || *b == '-')) {
        negative = *b == '-';
        ++b;
    }
    unsigned long long magnitude = 0;
    auto r = std::from_chars(b, e, magnitude);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // Magnitudes beyond LLONG_MAX are pinned there, so "99999999999999999999" reads as LLONG_MAX
    // and its negative as -LLONG_MAX.
    if (r.ec == std::errc::result_out_of_range || magnitude > static_cast<unsigned long long>(LLONG_MAX))
        magnitude = static_cast<unsigned long long>(LLONG_MAX);
    long long v = static_cast<long long>(magnitude);
    *out = FromSigned(negative ? -v : v);
    return true;
}

// Declared here because PlyStream's methods call it before its definition.
void SetError(PlyStream& s, std::string text);

// A byte buffer that is not cleared when it grows: it is always filled
// before it is read.
class Bytes {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    // Grows to at least n bytes, keeping the first keep bytes.
    void Grow(size_t n, size_t keep)
    {
        // Only grows; a request at or below the current size keeps the buffer and its contents.
        if (n <= size_)
            return;
        // The new bytes stay uninitialized; only the first keep bytes carry over.
        std::unique_ptr<char[]> bigger(new char[n]);
        if (keep > 0)
            std::memcpy(bigger.get(), data_.get(), keep);
        data_ = std::move(bigger);
        size_ = n;
    }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

} // namespace

// --- The stream ------------------------------------------------------------

struct PlyStream {
    // The descriptor this stream owns; -1 when closed or never opened, and PlyFileInfo's
    // destructor closes it if still open.
    int fd = -1;
    bool writing = false;
    std::string fileName; // the target
    std::string error;

    // Reading: bytes [pos, end) of buf are the unread part of the block.
    Bytes buf;
    // Invariant: pos <= end <= buf.size(), and Offset() = consumedBefore + pos is the file offset
    // of the next unread byte.
    size_t pos = 0;
    size_t end = 0;
    bool eof = false;
    unsigned long long fileSize = 0;
    unsigned long long consumedBefore = 0; // file offset of buf[0]
    long long lineNumber = 0;
    // Views into the string last given to SplitWords; they dangle once that string is gone or the
    // buffer moves.
    std::vector<std::string_view> words;
    // Limits the text-file unknown-type message to one per stream.
    bool reportedBadType = false;

    // Which element the data at the read position belong to.
    int dataElement = 0;
    long long dataLeft = -1; // instances left in dataElement; -1 before the first

    // Per-element plans, rebuilt when requests change.
    struct Op {
        // ext, intern and size describe a value or list item as in the file and in the record, and
        // the c-prefixed members do the same for a list's count. raw and craw mark values that
        // pass as a byte copy; stored is whether the property goes into the record.
        int ext, intern, offset, size;
        bool isList, stored, raw;
        int cext, cint, coffset, csize;
        bool craw;
    };
    // Built by PlanFor and marked invalid whenever a property of its element is requested or
    // described.
    struct Plan {
        bool valid = false;
        // True when the element has no list, so every binary instance takes fixedSize bytes.
        bool fixed = true;
        bool allRaw = true; // every value passes as a plain copy
        // Fixed, every property stored raw at its own file offset: an
        // instance's record is its bytes in the file.
        bool identity = false;
        // Sum of the file sizes of all properties; used only when fixed.
        int fixedSize = 0;
        std::vector<Op> ops;
    };
    // One plan per element, at the element's index.
    std::vector<Plan> plans;

    // Block allocator for list arrays: never moves what it handed out, and
    // can be rewound to hand the same blocks out again.
    struct Arena {
        // Each block is a heap array and its size; the vector may reallocate, but the arrays it
        // points to stay put, so handed-out pointers stay valid.
        std::vector<std::pair<std::unique_ptr<char[]>, size_t>> blocks;
        size_t block = 0;
        size_t used = 0;
        void Rewind() { block = used = 0; }
        // Rounds the request up to 8 bytes, then moves forward to the first block with room,
        // possibly past several. A new block doubles the last one up to 1 MiB, starts at 4 KiB,
        // and is at least the request's size. Example: 100 bytes become 104, and a 3 MiB list gets
        // its own 3 MiB block.
        char* Allocate(size_t bytes)
        {
            bytes = (bytes + 7) & ~size_t(7);
            while (block < blocks.size() && blocks[block].second - used < bytes) {
                ++block;
                used = 0;
            }
            if (block == blocks.size()) {
                // Blocks grow with the file: small files stay small.
                size_t size = blocks.empty() ? size_t(4) << 10 : std::min(blocks.back().second * 2, size_t(1) << 20);
                size = std::max(size, bytes);
                blocks.emplace_back(std::unique_ptr<char[]>(new char[size]), size);
                used = 0;
            }
            char* p = blocks[block].first.get() + used;
            used += bytes;
            return p;
        }
    };
    Arena pool;    // lists that live until the file is released
    // Rewound at the start of each ply_get_elements_transient call, which invalidates the lists
    // the previous such call returned.
    Arena scratch; // lists that live until the next read call
    // transient picks scratch, otherwise pool.
    char* ListArray(size_t bytes, bool transient) { return (transient ? scratch : pool).Allocate(bytes); }

    // Writing: the file's target and its output block.
    std::string tempName; // empty when writing in place
    Bytes out;
    // Bytes of out filled but not yet written.
    size_t outLen = 0;

    size_t Available() const { return end - pos; }
    unsigned long long Offset() const { return consumedBefore + pos; }
    // Bytes of the file after the read position, by the size taken at open; never below 0.
    unsigned long long RemainingInFile() const
    {
        unsigned long long at = Offset();
        return fileSize > at ? fileSize - at : 0;
    }

    // Makes at least n unread bytes available; false at the end of the file.
    bool Need(size_t n) { return end - pos >= n || Refill(n); }
    // Moves the unread bytes to the front, grows the buffer to the larger of n and twice its size
    // when it is smaller than n, then reads until n bytes are there or the file ends. Example: pos
    // 900, end 1000, n 200: 100 bytes move to offset 0, consumedBefore grows by 900 and more is
    // read. Any pointer into buf is stale afterwards. A read error sets the stream error and
    // treats the file as ended.
    bool Refill(size_t n)
    {
        if (eof)
            return false;
        if (pos > 0) {
            std::memmove(buf.data(), buf.data() + pos, end - pos);
            consumedBefore += pos;
            end -= pos;
            pos = 0;
        }
        if (buf.size() < n)
            buf.Grow(std::max(n, buf.size() * 2), end);
        while (end < n && !eof) {
            // Reads as much as fits, not only what is missing, so later calls find the bytes
            // already there.
            ssize_t got = ::read(fd, buf.data() + end, buf.size() - end);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                SetError(*this, std::string("read error: ") + std::strerror(errno));
                eof = true;
                break;
            }
            if (got == 0)
                eof = true;
            end += static_cast<size_t>(got);
        }
        return end - pos >= n;
    }

    // The next line without its line feed; false at the end of the file.
    bool NextLine(std::string_view* line)
    {
        // searched counts bytes already scanned for a line feed, so each pass scans only new
        // bytes; start is recomputed each pass because Refill may move the data. The returned view
        // points into buf and stays valid only until the next call that can refill. A last line
        // without a line feed is returned at the end of the file; a line over kMaxLineLength sets
        // an error.
        size_t searched = 0;
        for (;;) {
            const char* start = buf.data() + pos;
            const void* nl = std::memchr(start + searched, '\n', end - pos - searched);
            if (nl) {
                size_t len = static_cast<const char*>(nl) - start;
                *line = std::string_view(start, len);
                pos += len + 1;
                ++lineNumber;
                return true;
            }
            searched = end - pos;
            if (eof) {
                if (searched == 0)
                    return false;
                *line = std::string_view(start, searched);
                pos = end;
                ++lineNumber;
                return true;
            }
            if (searched >= kMaxLineLength) {
                SetError(*this, "line " + std::to_string(lineNumber + 1) + " is too long");
                return false;
            }
            // When Need fails because the file ended, the loop goes round once more and the eof
            // branch returns the partial line.
            if (!Need(searched + 1) && !eof)
                return false;
            if (!error.empty())
                return false;
        }
    }

    // Splits on blanks, tabs and CRs, so a CRLF line has no trailing CR in its words; empty words
    // are never produced.
    void SplitWords(std::string_view line)
    {
        words.clear();
        size_t i = 0;
        const size_t n = line.size();
        while (i < n) {
            while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            size_t start = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > start)
                words.push_back(line.substr(start, i - start));
        }
    }

    // Output goes through one block-sized buffer; each full block is written
    // at once, so the body never sits in memory whole.
    char* OutGrow(size_t n)
    {
        // Returns room for n bytes that the caller fills at once; the pointer is valid only until
        // the next call that may flush or grow the block.
        if (out.size() - outLen < n)
            MakeRoom(n);
        char* p = out.data() + outLen;
        outLen += n;
        return p;
    }
    void MakeRoom(size_t n)
    {
        // Small files never need the whole block.
        if (out.size() < kBlockSize)
            out.Grow(std::min(kBlockSize, std::max(out.size() * 4, size_t(16) << 10)), outLen);
        // If the grown block still lacks room, its bytes are written out and the block is made at
        // least n bytes, so one reservation may exceed kBlockSize. Example: a first reservation of
        // 10 bytes grows the block to 16 KiB; later growth goes 64 KiB, 256 KiB, then 1 MiB.
        if (out.size() - outLen < n) {
            FlushOut();
            out.Grow(n, 0);
        }
    }
    // Copies in pieces of at most kBlockSize, so long text never asks OutGrow for more than one
    // block.
    void OutText(std::string_view text)
    {
        while (!text.empty()) {
            size_t step = std::min(text.size(), kBlockSize);
            std::memcpy(OutGrow(step), text.data(), step);
            text.remove_prefix(step);
        }
    }
    void FlushOut();
    // Writes straight to the file, after whatever the block holds.
    void WriteOut(const char* data, size_t len);
    // errno of the first write failure; once set, WriteOut drops all further data.
    int writeErrno = 0;
    // Also the file offset from which WriteOut reserves space.
    unsigned long long written = 0; // bytes handed to the file so far
};

namespace {

// Only the first error is kept, so later failures that follow from it do not hide the cause.
void SetError(PlyStream& s, std::string text)
{
    if (s.error.empty())
        s.error = std::move(text);
}

bool FileIsBinary(const PlyFileInfo* ply) { return ply->fileKind != PlyAscii; }
// Binary files only: swap when the file's byte order differs from the host's.
bool SwapNeeded(const PlyFileInfo* ply)
{
    return ply->fileKind == PlyBinaryBigEndian ? !kHostIsBigEndian : kHostIsBigEndian;
}

int FindElement(const PlyFileInfo* ply, const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < ply->elements.size(); ++i)
        if (ply->elements[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void Warn(const char* what, const char* name)
{
    vtkGenericWarningMacro(<< what << (name ? name : "(null)"));
}

// A name from the file as messages show it: control and non-ASCII bytes as
// \xNN, and cut short, since the file may be anything.
std::string Quoted(std::string_view text)
{
    // Example: a name holding a tab shows as 'a\x09b'; beyond 64 bytes the rest is shown as "...".
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "'";
    size_t shown = 0;
    for (unsigned char c : text) {
        if (++shown > 64) {
            out += "...";
            break;
        }
        if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

} // namespace

PlyFileInfo::PlyFileInfo() : stream(new PlyStream) {}
// Closes an open descriptor but neither renames nor removes a temporary file; only
// ply_file_release does that.
PlyFileInfo::~PlyFileInfo()
{
    if (stream && stream->fd >= 0)
        ::close(stream->fd);
}

int ply_type_size(int type) { return TypeSize(type); }
// Unknown codes give "invalid".
const char* ply_type_name(int type) { return ValidType(type) ? kTypeNames[type] : kTypeNames[0]; }

namespace {
const PlyStream::Plan& PlanFor(PlyFileInfo* ply, int element);
}

// --- Writing ---------------------------------------------------------------

PlyFileInfo* ply_file_create(const char* fileName, int elementCount, const char* const* elementNames, int fileKind)
{
    // elementNames must hold elementCount entries. Returns null with errno set when the file
    // cannot be created.
    if (!fileName)
        return nullptr;
    std::string name = fileName;
    // "mesh" becomes "mesh.ply"; "mesh.ply" is kept as it is.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ply") != 0)
        name += ".ply";

    auto ply = std::make_unique<PlyFileInfo>();
    PlyStream& s = *ply->stream;
    s.writing = true;
    s.fileName = name;

    // A device or pipe is written in place; a regular file is replaced only
    // once the new one is complete, so a failed write leaves the old file.
    struct stat st {};
    bool exists = ::stat(name.c_str(), &st) == 0;
    // An existing non-regular file, such as a device or pipe, is opened without O_CREAT and
    // truncated.
    if (exists && !S_ISREG(st.st_mode)) {
        s.fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        std::string dir = ".";
        std::string base = name;
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            dir = slash == 0 ? "/" : name.substr(0, slash);
            base = name.substr(slash + 1);
        }
        std::vector<char> temp;
        // The temporary file sits next to the target so that rename replaces the target within one
        // file system. Example: "out/a.ply" gives "out/.a.ply.XXXXXX" and "/a.ply" gives
        // "/.a.ply.XXXXXX".
        std::string pattern = (dir == "/" ? "/" : dir + "/") + "." + base + ".XXXXXX";
        temp.assign(pattern.begin(), pattern.end());
        temp.push_back('\0');
        // mkstemp fills in the X characters and creates the file with owner-only permissions.
        s.fd = ::mkstemp(temp.data());
        if (s.fd >= 0) {
            s.tempName = temp.data();
            mode_t mode;
            if (exists) {
                // Keeps the replaced file's permission bits.
                mode = st.st_mode & 07777;
            } else {
                // umask can only be read by setting it, so the old mask goes straight back; a new
                // file gets 0666 minus that mask, as open with O_CREAT would give.
                mode_t mask = ::umask(0);
                ::umask(mask);
                mode = 0666 & ~mask;
            }
            if (::fchmod(s.fd, mode) != 0) {
                // The file stays private to the user; not worth failing for.
            }
        }
    }
    if (s.fd < 0) {
        // The caller tells why from errno, which freeing the record must not change.
        const int err = errno;
        ply.reset();
        errno = err;
        return nullptr;
    }

    // Counts come later through ply_element_count and properties through ply_describe_property,
    // both before ply_header_complete.
    ply->fileKind = fileKind;
    ply->version = 1.0f;
    for (int i = 0; i < elementCount; ++i) {
        PlyElementInfo e;
        e.name = elementNames[i] ? elementNames[i] : "";
        ply->elements.push_back(std::move(e));
    }
    // plans must match elements one to one, since PlanFor indexes it by element.
    s.plans.resize(ply->elements.size());
    return ply.release();
}

void ply_element_count(PlyFileInfo* ply, const char* elementName, int count)
{
    int i = FindElement(ply, elementName);
    if (i < 0) {
        Warn("ply_element_count: can't find element ", elementName);
        return;
    }
    // An unknown element name only warns, and nothing changes.
    ply->elements[i].count = count;
}

void ply_describe_property(PlyFileInfo* ply, const char* elementName, const PlyPropertyInfo& prop)
{
    int i = FindElement(ply, elementName);
    if (i < 0) {
        Warn("ply_describe_property: can't find element ", elementName);
        return;
    }
    ply->elements[i].properties.push_back(prop);
    // Written properties are always marked stored, so the plan reads them from the record.
    ply->elements[i].stored.push_back(1);
    // The cached plan no longer matches the properties.
    ply->stream->plans[i].valid = false;
}

void ply_append_comment(PlyFileInfo* ply, const char* text) { ply->comments.emplace_back(text ? text : ""); }
void ply_append_obj_info(PlyFileInfo* ply, const char* text) { ply->objInfo.emplace_back(text ? text : ""); }

namespace {

void write_scalar_type(PlyStream& s, int type)
{
    if (!ValidType(type)) {
        std::fprintf(stderr, "write_scalar_type: bad data code = %d\n", type);
        // The header then holds the word "invalid" for this property.
        s.OutText(kTypeNames[0]);
        return;
    }
    s.OutText(kTypeNames[type]);
}

// One value in the file's byte order at dst; false for an unknown type.
bool EncodeBinary(char* dst, int type, const PlyValue& v, bool swap)
{
    // Stores the low size bytes of v in the file's byte order at dst. Example: int 0x01020304 on a
    // little-endian host for a big-endian file: memcpy gives 04 03 02 01 and the swap gives 01 02
    // 03 04.
    int size = TypeSize(type);
    switch (type) {
    case PlyChar:
    case PlyShort:
    case PlyInt:
    case PlyInt32:
    case PlyUChar:
    case PlyUShort:
    case PlyUInt:
    case PlyUInt8: {
        // The low bytes of the value, in the host's order first.
        uint64_t x = v.u;
        // On a big-endian host the low bytes of x are its last ones, so they are placed most
        // significant first by shifting.
        if (kHostIsBigEndian) {
            for (int k = 0; k < size; ++k)
                dst[size - 1 - k] = static_cast<char>((x >> (8 * k)) & 0xFF);
        } else {
            std::memcpy(dst, &x, size);
        }
        break;
    }
    case PlyFloat:
    case PlyFloat32: {
        float f = ToFloat(v.d);
        std::memcpy(dst, &f, 4);
        break;
    }
    case PlyDouble: std::memcpy(dst, &v.d, 8); break;
    default: return false;
    }
    // Unknown types returned above, so size is 1, 2, 4 or 8 here.
    if (swap)
        SwapBytes(dst, size);
    return true;
}

void write_binary_item(PlyStream& s, int type, const PlyValue& v, bool swap)
{
    if (!ValidType(type)) {
        std::fprintf(stderr, "write_binary_item: bad type = %d\n", type);
        return;
    }
    EncodeBinary(s.OutGrow(TypeSize(type)), type, v, swap);
}

void write_ascii_item(PlyStream& s, int type, const PlyValue& v)
{
    char text[64];
    std::to_chars_result r{};
    switch (type) {
    case PlyChar:
    case PlyShort:
    case PlyInt:
    // Signed types print through int32 from the low bits of u and unsigned ones through unsigned:
    // a char -1 prints "-1", a uchar 255 prints "255".
    case PlyInt32: r = std::to_chars(text, text + sizeof text, static_cast<int>(static_cast<int32_t>(v.u))); break;
    case PlyUChar:
    case PlyUShort:
    case PlyUInt:
    case PlyUInt8: r = std::to_chars(text, text + sizeof text, static_cast<unsigned>(v.u)); break;
    case PlyFloat:
    case PlyFloat32:
    // Six significant digits in the general format, as printf's %g: 0.1f prints "0.1" and
    // 1234567.0 prints "1.23457e+06".
    case PlyDouble: r = std::to_chars(text, text + sizeof text, v.d, std::chars_format::general, 6); break;
    default: std::fprintf(stderr, "write_ascii_item: bad type = %d\n", type); return;
    }
    *r.ptr++ = ' ';
    // Each value ends with a blank, including the last one on a line.
    s.OutText(std::string_view(text, r.ptr - text));
}

} // namespace

// Writes the header into the output block from the current state, so every element, count,
// property, comment and obj_info must be set before this call and no instance written before it.
void ply_header_complete(PlyFileInfo* ply)
{
    PlyStream& s = *ply->stream;
    // Comments and obj_info lines always precede the elements, in whatever order they were added.
    s.OutText("ply\n");
    switch (ply->fileKind) {
    case PlyAscii: s.OutText("format ascii 1.0\n"); break;
    case PlyBinaryBigEndian: s.OutText("format binary_big_endian 1.0\n"); break;
    case PlyBinaryLittleEndian: s.OutText("format binary_little_endian 1.0\n"); break;
    default: std::fprintf(stderr, "ply_header_complete: bad file type = %d\n", ply->fileKind); break;
    }
    for (const auto& c : ply->comments) {
        s.OutText("comment ");
        s.OutText(c);
        s.OutText("\n");
    }
    for (const auto& o : ply->objInfo) {
        s.OutText("obj_info ");
        s.OutText(o);
        s.OutText("\n");
    }
    for (const auto& e : ply->elements) {
        s.OutText("element ");
        s.OutText(e.name);
        s.OutText(" ");
        s.OutText(std::to_string(e.count));
        s.OutText("\n");
        // Properties appear in the order described, which is also the order of their values in
        // each instance.
        for (const auto& p : e.properties) {
            if (p.isList) {
                s.OutText("property list ");
                write_scalar_type(s, p.countExternalType);
                s.OutText(" ");
                write_scalar_type(s, p.externalType);
            } else {
                s.OutText("property ");
                write_scalar_type(s, p.externalType);
            }
            s.OutText(" ");
            s.OutText(p.name);
            s.OutText("\n");
        }
    }
    s.OutText("end_header\n");
}

// An unknown name leaves current unchanged.
void ply_put_element_setup(PlyFileInfo* ply, const char* elementName)
{
    int i = FindElement(ply, elementName);
    if (i < 0) {
        Warn("ply_put_element_setup: can't find element ", elementName);
        return;
    }
    ply->current = i;
}

namespace {

// Writes one binary instance. A fixed instance reserves its whole size at once and copies or
// converts each property into it; otherwise each property reserves its own bytes, a list first its
// count and then its items.
void WriteBinaryInstance(PlyFileInfo* ply, const PlyStream::Plan& plan, const char* record)
{
    PlyStream& s = *ply->stream;
    const bool swap = SwapNeeded(ply);
    if (plan.fixed) {
        char* dst = s.OutGrow(plan.fixedSize);
        for (const auto& op : plan.ops) {
            // Raw values already have the file's type in host order; only the swap remains.
            if (op.raw) {
                CopyValue(dst, record + op.offset, op.size);
                if (swap && op.size > 1)
                    SwapBytes(dst, op.size);
            } else if (!EncodeBinary(dst, op.ext, get_stored_item(record + op.offset, op.intern), swap)) {
                // An unknown file type writes zeros so the instance keeps its size.
                std::fprintf(stderr, "write_binary_item: bad type = %d\n", op.ext);
                std::memset(dst, 0, op.size);
            }
            dst += op.size;
        }
        return;
    }
    for (const auto& op : plan.ops) {
        if (!op.isList) {
            if (op.raw && !swap)
                CopyValue(s.OutGrow(op.size), record + op.offset, op.size);
            else
                write_binary_item(s, op.ext, get_stored_item(record + op.offset, op.intern), swap);
            continue;
        }
        // The count is read from the record in host order; a bad internal count type counts as 0.
        const long long count = ValidType(op.cint) ? LoadCount(op.cint, record + op.coffset, false) : 0;
        // Only counts 0 to 255 take this path: count and items in one reservation, with no
        // conversion, since allRaw means every type matches.
        if (plan.allRaw && !swap && count >= 0 && count <= 255) {
            // The common face: its count and indices in one piece.
            const char* items = nullptr;
            // The record holds a pointer to the item array at the property's offset; memcpy avoids
            // assuming the pointer is aligned.
            std::memcpy(&items, record + op.offset, sizeof items);
            // A null array with a nonzero count falls through to the path below, which writes an
            // empty list.
            if (items || count == 0) {
                char* dst = s.OutGrow(op.csize + count * op.size);
                CopyValue(dst, record + op.coffset, op.csize);
                if (count > 0)
                    CopyValues(dst + op.csize, items, static_cast<size_t>(count), op.size);
                continue;
            }
        }
        const char* items = nullptr;
        std::memcpy(&items, record + op.offset, sizeof items);
        // A null array or a count not above 0 gives an empty list. Example: count -3 writes count
        // 0 and no items.
        const long long n = count > 0 && items ? count : 0;
        // The raw count bytes serve only when the count is written unchanged.
        if (op.craw && n == count) {
            char* dst = s.OutGrow(op.csize);
            CopyValue(dst, record + op.coffset, op.csize);
            if (swap && op.csize > 1)
                SwapBytes(dst, op.csize);
        } else {
            write_binary_item(s, op.cext, FromSigned(n), swap);
        }
        const int itemSize = TypeSize(op.intern);
        if (op.raw) {
            long long done = 0;
            while (done < n) {
                // At most kBlockSize / 8 items per reservation keeps each reservation within one
                // block.
                long long chunk = std::min<long long>(n - done, kBlockSize / 8);
                char* dst = s.OutGrow(chunk * op.size);
                CopyValues(dst, items + done * itemSize, static_cast<size_t>(chunk), op.size);
                if (swap && op.size > 1)
                    for (long long k = 0; k < chunk; ++k)
                        SwapBytes(dst + k * op.size, op.size);
                done += chunk;
            }
        } else {
            for (long long k = 0; k < n; ++k)
                write_binary_item(s, op.ext, get_stored_item(items + k * itemSize, op.intern), swap);
        }
    }
}

// Writes every property of the current element as text on one line, reading values and list arrays
// from the record; it works from the element's properties, not from a plan.
void WriteAsciiInstance(PlyFileInfo* ply, const char* record)
{
    PlyStream& s = *ply->stream;
    const PlyElementInfo& e = ply->elements[ply->current];
    for (const auto& p : e.properties) {
        if (!p.isList) {
            write_ascii_item(s, p.externalType, get_stored_item(record + p.offset, p.internalType));
            continue;
        }
        PlyValue count = get_stored_item(record + p.countOffset, p.countInternalType);
        const char* items = nullptr;
        std::memcpy(&items, record + p.offset, sizeof items);
        // As in binary writing, a missing array or a count not above 0 gives an empty list written
        // with count 0.
        const long long n = count.i > 0 && items ? count.i : 0;
        write_ascii_item(s, p.countExternalType, n == count.i ? count : FromSigned(n));
        const int itemSize = TypeSize(p.internalType);
        for (long long k = 0; k < n; ++k)
            write_ascii_item(s, p.externalType, get_stored_item(items + k * itemSize, p.internalType));
    }
    s.OutText("\n");
}

} // namespace

void ply_write_instance(PlyFileInfo* ply, const void* record) { ply_write_instances(ply, record, 1, 0); }

// Writes count records spaced stride bytes apart to the current element; nothing is checked
// against the element's declared count, and nothing is written while current is negative.
void ply_write_instances(PlyFileInfo* ply, const void* recordsPtr, int count, size_t stride)
{
    if (ply->current < 0 || !recordsPtr)
        return;
    const char* records = static_cast<const char*>(recordsPtr);
    if (ply->fileKind == PlyAscii) {
        for (int k = 0; k < count; ++k)
            WriteAsciiInstance(ply, records + k * stride);
        return;
    }
    const PlyStream::Plan& plan = PlanFor(ply, ply->current);
    // Records laid out exactly like the file's instances, in the file's byte order, pass as bytes
    // without per-property work.
    if (plan.identity && stride == size_t(plan.fixedSize) && !SwapNeeded(ply)) {
        // Records that are their own file form: a large run skips the block.
        PlyStream& s = *ply->stream;
        const size_t bytes = size_t(count) * stride;
        // A run of at least one block flushes what is buffered and goes straight to the file,
        // without a copy into the block.
        if (bytes >= kBlockSize) {
            s.FlushOut();
            s.WriteOut(records, bytes);
        } else {
            s.OutText(std::string_view(records, bytes));
        }
        return;
    }
    for (int k = 0; k < count; ++k)
        WriteBinaryInstance(ply, plan, records + k * stride);
}

// Hands the caller bytes of the output block to fill with data already in file form; valid until
// the next output call.
char* ply_write_reserve(PlyFileInfo* ply, size_t bytes) { return ply->stream->OutGrow(bytes); }

// The target name, including any added ".ply".
const std::string& ply_file_name(const PlyFileInfo* ply) { return ply->stream->fileName; }

namespace {

bool WriteAll(int fd, const char* data, size_t len)
{
    while (len > 0) {
        // Retries after EINTR and continues after partial writes until all bytes are written or an
        // error occurs.
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Flushes and closes, and for a temporary file renames it over the target only when every write
// and the close succeeded; otherwise the temporary file is removed and the target stays as it was.
// Sets the stream error and errno from the first failure.
bool FinishWrite(PlyStream& s)
{
    s.FlushOut();
    bool ok = s.writeErrno == 0;
    int savedErrno = s.writeErrno;
    // A close error counts too, since close can report a failed write; only the first error is
    // kept.
    if (::close(s.fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    s.fd = -1;
    if (!s.tempName.empty()) {
        if (ok && ::rename(s.tempName.c_str(), s.fileName.c_str()) != 0) {
            ok = false;
            savedErrno = errno;
        }
        if (!ok)
            ::unlink(s.tempName.c_str());
    }
    if (!ok) {
        SetError(s, std::strerror(savedErrno));
        errno = savedErrno;
    }
    return ok;
}

} // namespace

void PlyStream::FlushOut()
{
    WriteOut(out.data(), outLen);
    outLen = 0;
}

void PlyStream::WriteOut(const char* data, size_t len)
{
    // After a write error everything else is dropped, so the first failure is the one FinishWrite
    // reports.
    if (len == 0 || writeErrno != 0)
        return;
    // Blocks given to the new file before its data arrive spare ext4 the
    // flush of all delayed allocations when the file is renamed over the old
    // one; where that is not possible the write goes ahead as it is.
    if (!tempName.empty())
        (void)::fallocate(fd, 0, static_cast<off_t>(written), static_cast<off_t>(len));
    // A failure with errno 0 is recorded as EIO, so writeErrno is never 0 after a failure.
    if (!WriteAll(fd, data, len))
        writeErrno = errno ? errno : EIO;
    written += len;
}

// Null counts as success. A write stream is finished first; the result is false when that failed,
// with errno set to the cause and kept across the delete.
bool ply_file_release(PlyFileInfo* ply)
{
    if (!ply)
        return true;
    bool ok = true;
    if (ply->stream->writing && ply->stream->fd >= 0)
        ok = FinishWrite(*ply->stream);
    int savedErrno = errno;
    delete ply;
    errno = savedErrno;
    return ok;
}

// --- Reading ---------------------------------------------------------------

namespace {

// Header lines read "vertex_index" as "vertex_indices" and end right after it.
std::string RenameVertexIndex(std::string_view line)
{
    // Example: "property list uchar int vertex_index" becomes "property list uchar int
    // vertex_indices", and any text after the key is dropped. ReadHeader applies it to every
    // header line, the first one included.
    static const std::string_view key = "vertex_index";
    size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::string(line);
    return std::string(line.substr(0, at)) + "vertex_indices";
}

// The line as comments keep it: tabs as blanks, ending at the first CR or LF.
std::string RawLine(std::string_view line)
{
    // Example: "comment\tmade by\tx\r" becomes "comment made by x".
    size_t cut = line.find_first_of("\r\n");
    std::string raw(line.substr(0, cut));
    std::replace(raw.begin(), raw.end(), '\t', ' ');
    return raw;
}

// Skips the keyword and the blanks after it; a line holding only the keyword gives an empty
// string. Example: "comment  hello" with length 7 gives "hello".
std::string TextAfter(const std::string& raw, size_t keywordLength)
{
    if (raw.size() <= keywordLength)
        return std::string();
    size_t start = raw.find_first_not_of(' ', keywordLength);
    return start == std::string::npos ? std::string() : raw.substr(start);
}

// Names must match exactly, case included; anything else is PlyInvalid.
int LookupType(std::string_view name)
{
    for (int t = PlyChar; t <= PlyDouble; ++t)
        if (name == kTypeNames[t])
            return t;
    return PlyInvalid;
}

// The count of an "element" line, read as atol reads it; false for counts
// that cannot be an instance count.
bool ParseCount(std::string_view word, int* count, std::string* why)
{
    PlyValue v;
    // A word that is not a number counts as 0, as atol gives; "12abc" gives 12.
    if (!get_ascii_item(PlyInt, word, &v)) {
        *count = 0;
        return true;
    }
    if (v.i < 0) {
        *why = "has a negative count";
        return false;
    }
    if (v.i > INT_MAX) {
        *why = "has a count beyond " + std::to_string(INT_MAX);
        return false;
    }
    *count = static_cast<int>(v.i);
    return true;
}

// Reads lines up to "end_header" or the end of the file, filling the format, version, elements,
// properties, comments and obj_info of ply. Then it refuses unknown scalar types in binary files
// and element counts the remaining bytes cannot hold.
bool ReadHeader(PlyFileInfo* ply, std::string* why)
{
    PlyStream& s = *ply->stream;
    std::string_view line;
    if (!s.NextLine(&line)) {
        *why = s.error.empty() ? "the file is empty" : s.error;
        return false;
    }
    {
        // Only the first word of the first line is checked; "ply" followed by anything passes.
        std::string first = RenameVertexIndex(line);
        s.SplitWords(first);
        if (s.words.empty() || s.words[0] != "ply") {
            *why = "it is not a PLY file (its first line is not \"ply\")";
            return false;
        }
    }
    bool haveFormat = false;
    bool ended = false;
    std::string unknownType;
    while (s.NextLine(&line)) {
        // Names travel as C strings: one with a zero byte would be another name.
        if (line.find('\0') != std::string_view::npos) {
            *why = "header line " + std::to_string(s.lineNumber) + " holds a zero byte";
            return false;
        }
        // Keywords other than format, element, property, comment and obj_info are ignored.
        std::string text = RenameVertexIndex(line);
        s.SplitWords(text);
        const auto& w = s.words;
        if (w.empty())
            continue;
        const std::string where = "header line " + std::to_string(s.lineNumber);
        if (w[0] == "end_header") {
            ended = true;
            break;
        }
        if (w[0] == "format") {
            if (w.size() != 3) {
                *why = where + ": a format line needs exactly three words";
                return false;
            }
            if (w[1] == "ascii")
                ply->fileKind = PlyAscii;
            else if (w[1] == "binary_big_endian")
                ply->fileKind = PlyBinaryBigEndian;
            else if (w[1] == "binary_little_endian")
                ply->fileKind = PlyBinaryLittleEndian;
            else {
                *why = where + ": unknown format " + Quoted(w[1]);
                return false;
            }
            PlyValue v;
            // A version that is not a number reads as 0.
            ply->version = get_ascii_item(PlyFloat, w[2], &v) ? static_cast<float>(v.d) : 0.0f;
            haveFormat = true;
        } else if (w[0] == "element") {
            if (w.size() < 3) {
                *why = where + ": an element line needs a name and a count";
                return false;
            }
            PlyElementInfo e;
            e.name = std::string(w[1]);
            std::string bad;
            if (!ParseCount(w[2], &e.count, &bad)) {
                *why = where + ": element " + Quoted(e.name) + " " + bad;
                return false;
            }
            // Duplicate names are refused, since elements are found by name.
            if (FindElement(ply, e.name.c_str()) >= 0) {
                *why = where + ": element " + Quoted(e.name) + " is declared twice";
                return false;
            }
            ply->elements.push_back(std::move(e));
        } else if (w[0] == "property") {
            if (ply->elements.empty()) {
                *why = where + ": a property comes before any element";
                return false;
            }
            PlyElementInfo& e = ply->elements.back();
            PlyPropertyInfo p;
            // List types must be known in text and binary files alike.
            if (w.size() >= 2 && w[1] == "list") {
                if (w.size() < 5) {
                    *why = where + ": a list property needs a count type, an item type and a name";
                    return false;
                }
                p.isList = 1;
                p.countExternalType = LookupType(w[2]);
                p.externalType = LookupType(w[3]);
                p.name = std::string(w[4]);
                if (p.countExternalType == PlyInvalid || p.externalType == PlyInvalid) {
                    *why = where + ": list property " + Quoted(p.name) + " of element " + Quoted(e.name) +
                           " has an unknown type";
                    return false;
                }
            } else {
                if (w.size() < 3) {
                    *why = where + ": a property needs a type and a name";
                    return false;
                }
                p.externalType = LookupType(w[1]);
                p.name = std::string(w[2]);
                // An unknown scalar type is tolerated in text files, where its value is one word;
                // only the first such property is kept for the message, which only binary files
                // get.
                if (p.externalType == PlyInvalid && unknownType.empty())
                    unknownType = "property " + Quoted(p.name) + " of element " + Quoted(e.name) +
                                  " has the unknown type " + Quoted(w[1]);
            }
            e.properties.push_back(std::move(p));
            // Nothing is stored until ply_request_property marks the property.
            e.stored.push_back(0);
        } else if (w[0] == "comment") {
            // text already carries the vertex_index renaming; RawLine cuts the line end and turns
            // tabs into blanks.
            ply->comments.push_back(TextAfter(RawLine(text), 7));
        } else if (w[0] == "obj_info") {
            ply->objInfo.push_back(TextAfter(RawLine(text), 8));
        }
    }
    if (!s.error.empty()) {
        *why = s.error;
        return false;
    }
    if (!haveFormat) {
        *why = "the header has no format line";
        return false;
    }
    (void)ended; // a header may end with the file
    // Without a size the values after an unknown type cannot be found.
    if (!unknownType.empty() && FileIsBinary(ply)) {
        *why = unknownType;
        return false;
    }

    // Counts beyond what the rest of the file can hold are refused before
    // anyone sizes arrays by them.
    unsigned long long left = s.RemainingInFile();
    // The bytes of each element are spent in turn, so all elements together must fit, not each one
    // alone.
    for (const auto& e : ply->elements) {
        // A text instance is a line of at least one word per property.
        unsigned long long minimum = e.properties.empty() ? 1 : 2 * e.properties.size() - 1;
        // Binary: each scalar takes its type size and each list at least its count. Example: three
        // floats and a uchar list give 13 bytes, so 1000 instances need 13000 bytes. Text: n
        // properties need n words and n - 1 separators, so three properties need 5 bytes.
        if (FileIsBinary(ply)) {
            minimum = 0;
            for (const auto& p : e.properties)
                minimum += TypeSize(p.isList ? p.countExternalType : p.externalType);
        }
        // Instances of zero bytes cannot overrun the file and are passed over.
        if (minimum == 0 || e.count == 0)
            continue;
        unsigned long long need = minimum * static_cast<unsigned long long>(e.count);
        if (need > left) {
            *why = "element " + Quoted(e.name) + " declares " + std::to_string(e.count) +
                   " instances, more than the rest of the file can hold";
            return false;
        }
        left -= need;
    }
    return true;
}

} // namespace

// Opens a PLY file for reading and parses its header; returns null with the reason in error when
// any step fails. On success the outputs describe the elements in file order and the stream stands
// at the first data byte.
PlyFileInfo* ply_file_open(const char* fileName, int* elementCount, std::vector<std::string>* elementNames,
                           int* fileKind, float* version, std::string* error)
{
    std::string why;
    auto fail = [&](std::string text) -> PlyFileInfo* {
        if (error)
            *error = std::move(text);
        return nullptr;
    };
    if (!fileName)
        return fail("no file name");
    // Without blocking, so that a pipe's name cannot hang the caller.
    int fd = ::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(std::strerror(errno));
    auto ply = std::make_unique<PlyFileInfo>();
    PlyStream& s = *ply->stream;
    // From here ply owns the descriptor, so each failure below closes it when ply is destroyed.
    s.fd = fd;
    s.fileName = fileName;
    struct stat st {};
    // Only regular files pass, which gives the size the header and list checks compare against.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail("not a regular file");
    s.fileSize = static_cast<unsigned long long>(st.st_size);
    // The first buffer is the file size clamped between 4 KiB and 1 MiB.
    s.buf.Grow(std::min<size_t>(kBlockSize, std::max<unsigned long long>(s.fileSize, 4096)), 0);
    if (!ReadHeader(ply.get(), &why))
        return fail(why);
    // One plan slot per element, as PlanFor requires.
    s.plans.resize(ply->elements.size());
    if (elementCount)
        *elementCount = static_cast<int>(ply->elements.size());
    if (elementNames) {
        elementNames->clear();
        for (const auto& e : ply->elements)
            elementNames->push_back(e.name);
    }
    if (fileKind)
        *fileKind = ply->fileKind;
    if (version)
        *version = ply->version;
    return ply.release();
}

// False for an unknown element; both outputs are optional.
bool ply_element_summary(PlyFileInfo* ply, const char* elementName, int* count, int* propertyCount)
{
    PlyElementInfo* e = ply_lookup_element(ply, elementName);
    if (!e)
        return false;
    if (count)
        *count = e->count;
    if (propertyCount)
        *propertyCount = e->PropertyCount();
    return true;
}

PlyElementInfo* ply_lookup_element(PlyFileInfo* ply, const char* name)
{
    int i = FindElement(ply, name);
    return i < 0 ? nullptr : &ply->elements[i];
}

// index is -1 on failure, and a null element or name gives null.
PlyPropertyInfo* ply_lookup_property(PlyElementInfo* element, const char* name, int* index)
{
    if (index)
        *index = -1;
    if (!element || !name)
        return nullptr;
    for (size_t i = 0; i < element->properties.size(); ++i) {
        if (element->properties[i].name == name) {
            if (index)
                *index = static_cast<int>(i);
            return &element->properties[i];
        }
    }
    return nullptr;
}

// Points the element's property at the caller's record layout: internal types and offsets of the
// value and, for lists, of the count and the item-array pointer. It also makes the element
// current, and the read functions read whichever element is current.
void ply_request_property(PlyFileInfo* ply, const char* elementName, const PlyPropertyInfo& request)
{
    int i = FindElement(ply, elementName);
    if (i < 0) {
        Warn("ply_request_property: can't find element ", elementName);
        return;
    }
    ply->current = i;
    PlyElementInfo& e = ply->elements[i];
    int index = -1;
    PlyPropertyInfo* p = ply_lookup_property(&e, request.name.c_str(), &index);
    if (!p) {
        std::fprintf(stderr, "Warning:  Can't find property '%s' in element '%s'\n", request.name.c_str(),
                     e.name.c_str());
        return;
    }
    p->internalType = request.internalType;
    p->offset = request.offset;
    p->countInternalType = request.countInternalType;
    p->countOffset = request.countOffset;
    // Only requested properties are stored; the others are parsed or stepped over and dropped.
    e.stored[index] = 1;
    ply->stream->plans[i].valid = false;
}

namespace {

// Returns the cached plan, rebuilding it when a request or description invalidated it. Each op
// copies one property's types, offsets and file sizes and decides whether its value and count can
// be copied raw.
const PlyStream::Plan& PlanFor(PlyFileInfo* ply, int element)
{
    PlyStream::Plan& plan = ply->stream->plans[element];
    if (plan.valid)
        return plan;
    const PlyElementInfo& e = ply->elements[element];
    plan.ops.clear();
    plan.fixed = true;
    plan.allRaw = true;
    plan.fixedSize = 0;
    for (size_t k = 0; k < e.properties.size(); ++k) {
        const PlyPropertyInfo& p = e.properties[k];
        PlyStream::Op op{};
        op.ext = p.externalType;
        op.intern = p.internalType;
        op.offset = p.offset;
        // Sizes are the file's; a raw copy relies on the internal size being the same, which
        // matching storage classes give.
        op.size = TypeSize(p.externalType);
        op.isList = p.isList != 0;
        op.stored = e.stored[k] != 0;
        op.raw = op.stored && StorageClass(op.ext) != 0 && StorageClass(op.ext) == StorageClass(op.intern);
        op.cext = p.countExternalType;
        op.cint = p.countInternalType;
        op.coffset = p.countOffset;
        op.csize = TypeSize(p.countExternalType);
        op.craw = op.stored && StorageClass(op.cext) != 0 && StorageClass(op.cext) == StorageClass(op.cint);
        // An invalid internal type turns off storing for that property, but its bytes or words are
        // still consumed.
        if (op.stored && (!ValidType(op.intern) || (op.isList && !ValidType(op.cint)))) {
            // A request with a bad internal type stores nothing.
            std::fprintf(stderr, "store_item: bad type = %d\n", op.isList ? op.cint : op.intern);
            op.stored = op.raw = op.craw = false;
        }
        if (op.isList)
            plan.fixed = false;
        else
            plan.fixedSize += op.size;
        // Any converted or unstored property clears allRaw, which shuts off the one-piece face
        // path and identity.
        if (!op.raw || (op.isList && !op.craw))
            plan.allRaw = false;
        plan.ops.push_back(op);
    }
    // identity also needs each offset to equal the sum of the sizes before it. Example: floats x,
    // y, z at offsets 0, 4, 8 give identity with fixedSize 12; z at offset 12 does not.
    plan.identity = plan.fixed && plan.allRaw && !plan.ops.empty();
    int at = 0;
    for (const auto& op : plan.ops) {
        if (op.offset != at)
            plan.identity = false;
        at += op.size;
    }
    plan.valid = true;
    return plan;
}

std::string InstanceContext(const PlyFileInfo* ply)
{
    const PlyStream& s = *ply->stream;
    const PlyElementInfo& e = ply->elements[s.dataElement];
    // The instance number is 0-based: with count 10 and 10 left it names instance 0. Text files
    // add the number of the last line read.
    std::string text = "element " + Quoted(e.name) + ", instance " + std::to_string(e.count - s.dataLeft);
    if (!FileIsBinary(ply))
        text += " (line " + std::to_string(s.lineNumber) + ")";
    return text + ": ";
}

// Moves the read position to the element that the next data belong to and
// checks that it is the current one.
bool PositionAtCurrent(PlyFileInfo* ply)
{
    // Any earlier error stops every later read.
    PlyStream& s = *ply->stream;
    if (!s.error.empty())
        return false;
    if (ply->current < 0) {
        SetError(s, "no element was requested before reading");
        return false;
    }
    // On the first read the data start with element 0.
    if (s.dataLeft < 0) {
        s.dataElement = 0;
        s.dataLeft = ply->elements.empty() ? 0 : ply->elements[0].count;
    }
    // Exhausted elements, including those declared with 0 instances, are passed over. Example:
    // vertex with 8 instances then face with 6: once 8 vertices are read, dataLeft 0 moves the
    // position to face.
    while (s.dataLeft == 0 && s.dataElement + 1 < static_cast<int>(ply->elements.size())) {
        ++s.dataElement;
        s.dataLeft = ply->elements[s.dataElement].count;
    }
    // Elements must be read in file order; asking for face while vertices remain unread is an
    // error.
    if (s.dataElement != ply->current) {
        SetError(s, "element " + Quoted(ply->elements[ply->current].name) +
                        " was read out of order, before the data of element " +
                        Quoted(ply->elements[s.dataElement].name));
        return false;
    }
    if (s.dataLeft == 0) {
        SetError(s, "element " + Quoted(ply->elements[ply->current].name) + " has no more instances");
        return false;
    }
    return true;
}

// Reads one binary instance into record, or steps over it when record is null; transient chooses
// which arena gets list arrays.
bool ReadBinaryInstance(PlyFileInfo* ply, const PlyStream::Plan& plan, char* record, bool transient)
{
    PlyStream& s = *ply->stream;
    const bool swap = SwapNeeded(ply);
    if (plan.fixed) {
        // A fixed instance needs one check for its whole size.
        if (!s.Need(plan.fixedSize)) {
            // Name the type of the first value that the file cuts off.
            size_t have = s.Available();
            // Example: floats x, y, z with 6 bytes left: x fits, y at offset 4 needs 8, so the
            // message names float.
            int type = PlyDouble;
            size_t at = 0;
            for (const auto& op : plan.ops) {
                if (at + op.size > have) {
                    type = op.ext;
                    break;
                }
                at += op.size;
            }
            SetError(s, InstanceContext(ply) + PrematureEofText(type));
            return false;
        }
        const char* p = s.buf.data() + s.pos;
        // Without a record only the position advances.
        if (record) {
            for (const auto& op : plan.ops) {
                if (op.raw) {
                    CopyValue(record + op.offset, p, op.size);
                    if (swap && op.size > 1)
                        SwapBytes(record + op.offset, op.size);
                } else if (op.stored) {
                    store_item(record + op.offset, op.intern, get_binary_item(op.ext, p, swap));
                }
                p += op.size;
            }
        }
        // Unstored properties are stepped over by this advance.
        s.pos += plan.fixedSize;
        return true;
    }
    for (const auto& op : plan.ops) {
        const bool store = record && op.stored;
        if (!op.isList) {
            if (!s.Need(op.size)) {
                SetError(s, InstanceContext(ply) + PrematureEofText(op.ext));
                return false;
            }
            if (store)
                store_item(record + op.offset, op.intern, get_binary_item(op.ext, s.buf.data() + s.pos, swap));
            s.pos += op.size;
            continue;
        }
        if (!s.Need(op.csize)) {
            SetError(s, InstanceContext(ply) + PrematureEofText(op.cext));
            return false;
        }
        const char* countBytes = s.buf.data() + s.pos;
        // The count is read and consumed before it is checked.
        const long long countValue = LoadCount(op.cext, countBytes, swap);
        s.pos += op.csize;
        // A float count below zero truncates to 0 but is no count either.
        const bool negative = countValue < 0 || ((op.cext == PlyFloat || op.cext == PlyFloat32 || op.cext == PlyDouble) &&
                                                 get_binary_item(op.cext, countBytes, swap).d < 0);
        if (negative) {
            SetError(s, InstanceContext(ply) + "list " + Quoted(ply->elements[ply->current].properties[&op - plan.ops.data()].name) +
                            " has a negative count");
            return false;
        }
        // Counts beyond the rest of the file are refused before anything is
        // sized by them (the first test keeps the product from overflowing).
        unsigned long long n = static_cast<unsigned long long>(countValue);
        // Example: a count of 10 million 4-byte items with 1000 bytes left fails here before any
        // array is allocated.
        if (n > (1ull << 40) || n * op.size > s.RemainingInFile()) {
            SetError(s, InstanceContext(ply) + PrematureEofText(op.ext));
            return false;
        }
        char* items = nullptr;
        if (store) {
            // int counts are stored from the loaded value directly; other internal count types go
            // through store_item.
            if (op.cint == PlyInt || op.cint == PlyInt32) {
                const int32_t c = static_cast<int32_t>(countValue);
                std::memcpy(record + op.coffset, &c, 4);
            } else {
                store_item(record + op.coffset, op.cint, FromSigned(countValue));
            }
            // An empty list stores a null item pointer.
            if (n > 0)
                items = s.ListArray(n * TypeSize(op.intern), transient);
            std::memcpy(record + op.offset, &items, sizeof items);
        }
        const int itemSize = TypeSize(op.intern);
        const bool rawItems = op.raw;
        unsigned long long done = 0;
        while (done < n) {
            // Each chunk asks Need for at most 1 MiB, so a long list never grows the buffer beyond
            // that.
            unsigned long long chunk = std::min<unsigned long long>(n - done, kBlockSize / 8);
            if (!s.Need(chunk * op.size)) {
                SetError(s, InstanceContext(ply) + PrematureEofText(op.ext));
                return false;
            }
            const char* p = s.buf.data() + s.pos;
            if (items) {
                char* dst = items + done * itemSize;
                if (rawItems) {
                    CopyValues(dst, p, static_cast<size_t>(chunk), op.size);
                    if (swap && op.size > 1)
                        for (unsigned long long k = 0; k < chunk; ++k)
                            SwapBytes(dst + k * op.size, op.size);
                } else {
                    for (unsigned long long k = 0; k < chunk; ++k)
                        store_item(dst + k * itemSize, op.intern, get_binary_item(op.ext, p + k * op.size, swap));
                }
            }
            s.pos += chunk * op.size;
            done += chunk;
        }
    }
    return true;
}

// Reads one text line per instance; words left after the last property are ignored.
bool ReadAsciiInstance(PlyFileInfo* ply, const PlyStream::Plan& plan, char* record, bool transient)
{
    PlyStream& s = *ply->stream;
    std::string_view line;
    if (!s.NextLine(&line)) {
        SetError(s, InstanceContext(ply) + (s.error.empty() ? "ply_get_element: unexpected end of file" : s.error));
        return false;
    }
    s.SplitWords(line);
    const auto& w = s.words;
    size_t next = 0;
    const PlyElementInfo& e = ply->elements[ply->current];
    auto missing = [&](size_t k) {
        SetError(s, InstanceContext(ply) + "the line has too few values for property " + Quoted(e.properties[k].name));
        return false;
    };
    auto notNumber = [&](std::string_view word) {
        SetError(s, InstanceContext(ply) + Quoted(word) + " is not a number");
        return false;
    };
    for (size_t k = 0; k < plan.ops.size(); ++k) {
        const auto& op = plan.ops[k];
        const bool store = record && op.stored;
        // Missing words fail the instance, naming the property they were for.
        if (next >= w.size())
            return missing(k);
        if (!op.isList) {
            std::string_view word = w[next++];
            // An unknown scalar type takes its word unread; the warning appears once per stream.
            if (op.ext == PlyInvalid) {
                if (!s.reportedBadType) {
                    std::fprintf(stderr, "get_ascii_item: bad type = %d\n", op.ext);
                    s.reportedBadType = true;
                }
                continue;
            }
            PlyValue v;
            if (!get_ascii_item(op.ext, word, &v))
                return notNumber(word);
            if (store)
                store_item(record + op.offset, op.intern, v);
            continue;
        }
        std::string_view countWord = w[next++];
        PlyValue count;
        if (!get_ascii_item(op.cext, countWord, &count))
            return notNumber(countWord);
        // Both members are checked because a float count such as -0.5 truncates to i = 0.
        if (count.i < 0 || count.d < 0) {
            SetError(s, InstanceContext(ply) + "list " + Quoted(e.properties[k].name) + " has a negative count");
            return false;
        }
        // Float counts truncate: "2.9" as a count means 2 items.
        unsigned long long n = static_cast<unsigned long long>(count.i);
        // The count is checked against the words left before any allocation, so a huge count on a
        // short line fails without using memory.
        if (n > w.size() - next)
            return missing(k);
        char* items = nullptr;
        const int itemSize = TypeSize(op.intern);
        if (store) {
            store_item(record + op.coffset, op.cint, count);
            if (n > 0)
                items = s.ListArray(n * itemSize, transient);
            std::memcpy(record + op.offset, &items, sizeof items);
        }
        for (unsigned long long j = 0; j < n; ++j) {
            std::string_view word = w[next++];
            PlyValue v;
            if (!get_ascii_item(op.ext, word, &v))
                return notNumber(word);
            if (items)
                store_item(items + j * itemSize, op.intern, v);
        }
    }
    return true;
}

} // namespace

namespace {

// Reads count instances of the current element into records spaced stride bytes apart, or steps
// over them when records is null. A call cannot cross into the next element: once the element is
// exhausted, PositionAtCurrent reports an out-of-order or no-more-instances error.
bool GetElements(PlyFileInfo* ply, char* records, int count, size_t stride, bool transient)
{
    PlyStream& s = *ply->stream;
    // Lists from the previous transient call become invalid here.
    if (transient)
        s.scratch.Rewind();
    for (int k = 0; k < count; ++k) {
        if (!PositionAtCurrent(ply))
            return false;
        const PlyStream::Plan& plan = PlanFor(ply, ply->current);
        // A pass reads at most the instances left in the element.
        long long run = std::min<long long>(count - k, s.dataLeft);
        const bool binary = FileIsBinary(ply);
        // Records laid out exactly like the file's instances, in the file's byte order, are copied
        // straight from the buffer.
        if (binary && plan.identity && records && stride == size_t(plan.fixedSize) && !SwapNeeded(ply)) {
            // Whole instances already in the buffer go across in one copy;
            // the instance the buffer cuts takes the checked path below.
            const size_t size = static_cast<size_t>(plan.fixedSize);
            while (run > 0 && s.Available() >= size) {
                // Example: 12-byte instances, 1000 bytes in the buffer and 200 wanted: 83 are
                // copied, then Need refills for the next one.
                const long long whole = std::min<long long>(run, static_cast<long long>(s.Available() / size));
                std::memcpy(records + k * stride, s.buf.data() + s.pos, size_t(whole) * size);
                s.pos += size_t(whole) * size;
                s.dataLeft -= whole;
                k += static_cast<int>(whole);
                run -= whole;
                // If the file ends here, the checked loop below reports the cut instance.
                if (run > 0 && !s.Need(size))
                    break;
            }
        }
        for (long long j = 0; j < run; ++j, ++k) {
            char* rec = records ? records + k * stride : nullptr;
            bool ok = binary ? ReadBinaryInstance(ply, plan, rec, transient)
                             : ReadAsciiInstance(ply, plan, rec, transient);
            if (!ok)
                return false;
            --s.dataLeft;
        }
        // Undoes the outer loop's increment, since the inner loops leave k at the next unread
        // record.
        --k;
    }
    return true;
}

} // namespace

// Lists go to the pool and stay valid until the file is released.
bool ply_get_element(PlyFileInfo* ply, void* record)
{
    return GetElements(ply, static_cast<char*>(record), 1, 0, false);
}

// Lists go to the scratch arena and stay valid until the next call of this function.
bool ply_get_elements_transient(PlyFileInfo* ply, void* records, int count, size_t stride)
{
    return GetElements(ply, static_cast<char*>(records), count, stride, true);
}

namespace {

bool IsIntegerType(int type) { return ValidType(type) && type != PlyFloat && type != PlyFloat32 && type != PlyDouble; }

// Lists of 4-byte integers that go to the caller as 4-byte signed values.
bool IndexListPlan(const PlyFileInfo* ply, const PlyStream::Plan& plan)
{
    // Only binary elements with one list property qualify: a count of integer file type stored as
    // int, and 4-byte integer items in the file stored as int.
    if (!FileIsBinary(ply) || plan.ops.size() != 1)
        return false;
    const auto& op = plan.ops[0];
    return op.isList && op.stored && IsIntegerType(op.cext) && (op.cint == PlyInt || op.cint == PlyInt32) &&
           (op.ext == PlyInt || op.ext == PlyInt32 || op.ext == PlyUInt) &&
           (op.intern == PlyInt || op.intern == PlyInt32);
}

} // namespace

// True only when the element is current and its plan qualifies for ply_get_index_lists.
bool ply_index_lists_ready(PlyFileInfo* ply, const char* elementName)
{
    int i = FindElement(ply, elementName);
    return i >= 0 && i == ply->current && IndexListPlan(ply, PlanFor(ply, i));
}

// Reads up to count lists of the current index-list element: items go to items from position used
// on as long long, ends gets endBase plus the items used so far, and low and high widen to the
// smallest and largest index seen, so the caller sets them first. Returns the number of lists
// read, which stops short when itemRoom runs out, leaving the list that did not fit unread; -1 on
// error.
int ply_get_index_lists(PlyFileInfo* ply, int count, long long* ends, long long endBase, long long* items,
                        long long itemRoom, int& low, int& high)
{
    PlyStream& s = *ply->stream;
    long long used = 0;
    int done = 0;
    while (done < count) {
        if (!PositionAtCurrent(ply))
            return -1;
        const PlyStream::Plan& plan = PlanFor(ply, ply->current);
        if (!IndexListPlan(ply, plan)) {
            SetError(s, "ply_get_index_lists: element " + Quoted(ply->elements[ply->current].name) +
                            " is not a list of indices");
            return -1;
        }
        const PlyStream::Op& op = plan.ops[0];
        const bool swap = SwapNeeded(ply);
        const size_t csize = static_cast<size_t>(op.csize);
        long long run = std::min<long long>(count - done, s.dataLeft);
        // For byte counts each face needs 1 + 4n bytes inside limit and room for n items; the
        // first face failing either test ends this loop and the general loop below takes over.
        if (op.cext == PlyUChar || op.cext == PlyUInt8) {
            // Byte counts: faces whose bytes lie whole in the buffer and in
            // the file pass every check below, so they need none of them.
            const char* const base = s.buf.data();
            const char* p = base + s.pos;
            // limit also stops at the file's declared end.
            const char* const limit = p + std::min<unsigned long long>(s.Available(), s.RemainingInFile());
            long long* const ends0 = ends + done;
            long long k = 0;
            int lo = low, hi = high;
            for (; k < run && p < limit; ++k) {
                const size_t n = static_cast<unsigned char>(*p);
                // Example: a triangle with a byte count needs 13 bytes.
                if (static_cast<size_t>(limit - p) < 1 + 4 * n || static_cast<long long>(n) > itemRoom - used)
                    break;
                long long* dst = items + used;
                ++p;
                for (size_t j = 0; j < n; ++j) {
                    // File "uint" items load as int32, so values from 2^31 up come out negative.
                    int32_t v = Load<int32_t>(p + 4 * j, false);
                    if (swap)
                        v = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    dst[j] = v;
                }
                p += 4 * n;
                used += static_cast<long long>(n);
                // ends stay cumulative: with endBase 0 and nothing used before, three triangles
                // give 3, 6, 9.
                ends0[k] = endBase + used;
            }
            low = lo;
            high = hi;
            s.pos = static_cast<size_t>(p - base);
            s.dataLeft -= k;
            done += static_cast<int>(k);
            run -= k;
        }
        for (; run > 0; --run, ++done) {
            // The same checks, in the same order, as the general path.
            if (!s.Need(csize)) {
                SetError(s, InstanceContext(ply) + PrematureEofText(op.cext));
                return -1;
            }
            const long long countValue = LoadCount(op.cext, s.buf.data() + s.pos, swap);
            if (countValue < 0) {
                // The count bytes are consumed before the error, as in ReadBinaryInstance, so the
                // stream position is the same on either path.
                s.pos += csize;
                SetError(s, InstanceContext(ply) + "list " + Quoted(ply->elements[ply->current].properties[0].name) +
                                " has a negative count");
                return -1;
            }
            const unsigned long long n = static_cast<unsigned long long>(countValue);
            const unsigned long long left = s.RemainingInFile();
            // RemainingInFile was taken before the count was consumed, so its bytes are subtracted
            // here.
            const unsigned long long remaining = left > csize ? left - csize : 0;
            if (n > (1ull << 40) || n * 4 > remaining) {
                s.pos += csize;
                SetError(s, InstanceContext(ply) + PrematureEofText(op.ext));
                return -1;
            }
            // Out of room: the caller makes more and reads this one again.
            if (static_cast<long long>(n) > itemRoom - used)
                return done;
            // The out-of-room return above comes before any byte is consumed, so the caller can
            // read the same list again.
            long long* dst = items + used;
            // Lists up to one block are checked and read in one piece; longer ones stream in
            // chunks of kBlockSize / 8 items.
            if (csize + n * 4 <= kBlockSize) {
                if (!s.Need(csize + n * 4)) {
                    // Consumes the count bytes, as far as they are there, before reporting.
                    s.pos += std::min(csize, s.Available());
                    SetError(s, InstanceContext(ply) + PrematureEofText(op.ext));
                    return -1;
                }
                const char* p = s.buf.data() + s.pos + csize;
                for (size_t k = 0; k < n; ++k) {
                    const int32_t v = Load<int32_t>(p + 4 * k, swap);
                    low = std::min(low, v);
                    high = std::max(high, v);
                    dst[k] = v;
                }
                s.pos += csize + n * 4;
            } else {
                s.pos += csize;
                unsigned long long k = 0;
                while (k < n) {
                    const size_t chunk = static_cast<size_t>(std::min<unsigned long long>(n - k, kBlockSize / 8));
                    if (!s.Need(chunk * 4)) {
                        SetError(s, InstanceContext(ply) + PrematureEofText(op.ext));
                        return -1;
                    }
                    const char* p = s.buf.data() + s.pos;
                    for (size_t j = 0; j < chunk; ++j) {
                        const int32_t v = Load<int32_t>(p + 4 * j, swap);
                        low = std::min(low, v);
                        high = std::max(high, v);
                        dst[k + j] = v;
                    }
                    s.pos += chunk * 4;
                    k += chunk;
                }
            }
            used += static_cast<long long>(n);
            ends[done] = endBase + used;
            --s.dataLeft;
        }
    }
    return done;
}

// Moves past every remaining instance of the named element, which must be next in file order.
// Binary elements without lists are skipped by byte count; the others are read instance by
// instance without storing.
bool ply_skip_element(PlyFileInfo* ply, const char* elementName)
{
    PlyStream& s = *ply->stream;
    int element = FindElement(ply, elementName);
    if (element < 0) {
        SetError(s, std::string("ply_skip_element: can't find element ") + (elementName ? elementName : "(null)"));
        return false;
    }
    // Skipping makes the element current, so reading another element afterwards needs that element
    // made current again.
    ply->current = element;
    // An element with no instances is done at once, without checking the order.
    if (s.error.empty() && ply->current >= 0 && ply->elements[ply->current].count == 0)
        return true;
    if (!PositionAtCurrent(ply))
        return false;
    const PlyStream::Plan& plan = PlanFor(ply, ply->current);
    if (FileIsBinary(ply) && plan.fixed) {
        // Uses the instances left, so a partly read element skips only the rest.
        unsigned long long bytes = static_cast<unsigned long long>(plan.fixedSize) * s.dataLeft;
        if (bytes > s.RemainingInFile()) {
            SetError(s, InstanceContext(ply) + PrematureEofText(plan.ops.empty() ? PlyDouble : plan.ops[0].ext));
            return false;
        }
        // Skip whole blocks without copying them.
        while (bytes > 0) {
            // Consumes what the buffer holds, then refills; each refill reads up to the buffer's
            // size.
            size_t step = static_cast<size_t>(std::min<unsigned long long>(bytes, s.Available()));
            // An empty buffer is refilled by Need(1), which fails only when the file ends early.
            if (step == 0) {
                if (!s.Need(1)) {
                    SetError(s, InstanceContext(ply) + PrematureEofText(plan.ops[0].ext));
                    return false;
                }
                continue;
            }
            s.pos += step;
            bytes -= step;
        }
        s.dataLeft = 0;
        return true;
    }
    // ply_get_element with a null record consumes one instance without storing it.
    while (s.dataLeft > 0)
        if (!ply_get_element(ply, nullptr))
            return false;
    return true;
}

const std::vector<std::string>& ply_comment_list(const PlyFileInfo* ply) { return ply->comments; }

// Null while no error has occurred.
const char* ply_error(const PlyFileInfo* ply)
{
    return ply->stream->error.empty() ? nullptr : ply->stream->error.c_str();
}
