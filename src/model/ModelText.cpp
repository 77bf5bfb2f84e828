// Resetting the store for a load, and splitting a whole model text into lines for the parser.
#include "ModelReading.h"
#include "BODParserInternal.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vorlan {

void ResetModel(ModelStore& store) {
    store.Materials.clear();
    store.Vertices.clear();
    store.Faces.clear();
    store.SecondUVs.clear();
    store.TextureIds.clear();
    store.Parser.TextureIdSet.clear();
    // The counts describe the arrays just emptied; left stale they would let a build read past Faces.
    store.FaceCount = 0;
    store.MaterialCount = 0;
    store.Parser.EndState = 0;
    store.Parser.TriangleSection = 0;
    store.Parser.VertexSection = 0;
    store.Parser.LineNumber = 0;
    store.MaxAbsX = store.MaxAbsY = store.MaxAbsZ = 1;
}

namespace {

// One line of a model text, normalised into the store's line buffer.
struct TextLine {
    size_t length;        // of the normalised line in the buffer
    const char* lineEnd;  // the CR or LF that ends the raw line, or the end of the text
    bool sawLetterM;      // the normalised line holds "M"
    bool sawLetterV;      // the raw line, comment included, holds "V"
};

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Finds the end of a comment and notes a raw "V" in it, for the version-line test.
const char* SkipComment(const char* p, const char* end, bool& sawLetterV) {
    for (; p < end && !IsLineBreak(*p); ++p) sawLetterV |= *p == 'V';
    return p;
}

// The same rules as NormalizeInto, finding the line's end on the way. [p, end) is the rest of the text;
// whole 16-byte blocks are read as long as they lie before readLimit (end <= readLimit), and the bytes of a
// block beyond end are never used.
TextLine NormalizeTextLine(std::string& buffer, const char* p, const char* end, const char* readLimit) {
    char* o = buffer.data();
    char* outEnd = o + buffer.size();
    bool m = false, v = false;
    for (;;) {
        if (outEnd - o < 16) {
            size_t used = static_cast<size_t>(o - buffer.data());
            if (used > kMaxLineBytes) {
                // Refused whatever it holds: only its end is looked for, and the buffer grows no further.
                while (p < end && !IsLineBreak(*p)) ++p;
                return {used, p, m, v};
            }
            buffer.resize(buffer.size() < 64 ? 64 : buffer.size() * 2);
            o = buffer.data() + used;
            outEnd = buffer.data() + buffer.size();
        }
#ifdef __SSE2__
        if (readLimit - p >= 16) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Vertex and triangle lines are made of digits, signs, "." and ";" between their line breaks:
            // a block of only "+" to ";" without "/" needs nothing but "." turned into ",", and holds no line
            // break, blank, tab, comment or letter. Checked with few operations before the full classification.
            const __m128i plain = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi8(raw, _mm_set1_epi8('+')), _mm_cmpgt_epi8(raw, _mm_set1_epi8(';'))),
                _mm_cmpeq_epi8(raw, _mm_set1_epi8('/')));
            if (_mm_movemask_epi8(plain) == 0 && end - p >= 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_xor_si128(raw, _mm_and_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8('.')),
                                                                  _mm_set1_epi8('.' ^ ','))));
                p += 16;
                o += 16;
                continue;
            }
            const __m128i lower =
                _mm_and_si128(_mm_cmpgt_epi8(raw, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(raw, _mm_set1_epi8('z' + 1)));
            __m128i out = _mm_sub_epi8(raw, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
            out = _mm_xor_si128(out, _mm_and_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8('.')), _mm_set1_epi8('.' ^ ',')));
            const __m128i stop = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(raw, _mm_set1_epi8('\n'))),
                _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(raw, _mm_set1_epi8('\t'))),
                    _mm_cmpeq_epi8(raw, _mm_set1_epi8('/'))));
            const ptrdiff_t available = end - p;
            const unsigned valid = available >= 16 ? 0xFFFFu : (1u << available) - 1;
            const unsigned stops = (static_cast<unsigned>(_mm_movemask_epi8(stop)) & valid) | (~valid & 0xFFFFu);
            const unsigned ms = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(out, _mm_set1_epi8('M'))));
            const unsigned vs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, _mm_set1_epi8('V'))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), out);
            if (stops == 0) {
                m |= ms != 0;
                v |= vs != 0;
                p += 16;
                o += 16;
                continue;
            }
            const unsigned k = static_cast<unsigned>(__builtin_ctz(stops));
            const unsigned before = (1u << k) - 1;
            m |= (ms & before) != 0;
            v |= (vs & before) != 0;
            p += k;
            o += k;
        } else
#endif
        {
            // The last bytes of the buffer, or every byte without SSE2.
            const char* blockEnd = p + 16 < end ? p + 16 : end;
            for (; p < blockEnd; ++p) {
                const unsigned char c = static_cast<unsigned char>(*p);
                const uint8_t k = bodparser::kNormalize.cls[c];
                if (k == bodparser::kSkip || k == bodparser::kCut || IsLineBreak(*p)) break;
                m |= k == bodparser::kLetterM;
                v |= k == bodparser::kLetterV;
                *o++ = bodparser::kNormalize.map[c];
            }
            if (p < end && p == blockEnd) continue;
        }

        const size_t length = static_cast<size_t>(o - buffer.data());
        if (p >= end || IsLineBreak(*p)) return {length, p < end ? p : end, m, v};
        if (*p == '/') {
            const char* lineEnd = SkipComment(p, end, v);
            return {length, lineEnd, m, v};
        }
        ++p;  // a blank or a tab
    }
}

size_t CountByte(std::string_view text, char c) {
    const char* p = text.data();
    size_t n = text.size(), total = 0;
#ifdef __SSE2__
    // Byte-wide counters, summed before any can pass 255.
    const __m128i needle = _mm_set1_epi8(c);
    while (n >= 16) {
        const size_t blocks = n / 16 < 255 ? n / 16 : 255;
        __m128i counters = _mm_setzero_si128();
        for (size_t i = 0; i < blocks; ++i, p += 16)
            counters =
                _mm_sub_epi8(counters, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), needle));
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
        n -= blocks * 16;
    }
#endif
    for (; n > 0; --n) total += *p++ == c;
    return total;
}

// What a large text is looked over for before parsing: where a NUL ends it, and how many lines it has.
struct TextScan {
    const char* end;  // the first NUL, or the end of the text
    size_t newlines;  // LF bytes before end
};

TextScan ScanText(std::string_view text) {
    const char* p = text.data();
    size_t n = text.size(), total = 0;
#ifdef __SSE2__
    // One pass for both, as the text is far larger than the caches.
    const __m128i newline = _mm_set1_epi8('\n');
    while (n >= 16) {
        const size_t blocks = n / 16 < 255 ? n / 16 : 255;
        __m128i counters = _mm_setzero_si128(), zeros = _mm_setzero_si128();
        const char* const chunk = p;
        for (size_t i = 0; i < blocks; ++i, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, newline));
            zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        }
        if (_mm_movemask_epi8(zeros) != 0) {
            const char* nul = static_cast<const char*>(std::memchr(chunk, '\0', blocks * 16));
            return {nul, total + CountByte(std::string_view(chunk, static_cast<size_t>(nul - chunk)), '\n')};
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
        n -= blocks * 16;
    }
#endif
    for (; n > 0; --n, ++p) {
        if (*p == '\0') return {p, total};
        total += *p == '\n';
    }
    return {p, total};
}

// Room for as many vertices and triangles as the text has lines, so that a large model is written once into
// its arrays instead of being copied at every doubling. Only a hint: the arrays still grow if it falls short,
// and room that is never written costs address space, not memory.
// The room is left in ordinary pages. Advised into 2 MB pages, a store of 8 million triangles took 1.2-1.9 s
// of system time to fault in instead of 0.5 s: the system has to gather (and may compact memory for) each
// large page at its first touch, and that is paid on every fresh start, which is every `render` and `info`.
void ReserveLines(ModelStore& store, size_t lines) {
    try {
        store.Vertices.reserve(lines < kMaxVertices ? lines : kMaxVertices);
        store.Faces.reserve(lines < kMaxFaces ? lines : kMaxFaces);
    } catch (const std::bad_alloc&) {
        // Not enough address space for the estimate: grow as the lines come.
    }
}

void ReserveForLines(ModelStore& store, std::string_view text, size_t newlines) {
    size_t lines = newlines;
    if (lines == 0) lines = CountByte(text, '\r');
    ReserveLines(store, lines + 1);
}

// Hands the lines of [p, end) to the parser until the model ends. Whole 16-byte blocks may be read up to
// readLimit (end <= readLimit). False when a line holds "VER".
bool ParseLines(ModelStore& store, const char* p, const char* const end, const char* const readLimit) {
    ParserState& parser = store.Parser;
    while (p < end && parser.EndState < 2) {
        ++parser.LineNumber;
        // Most lines of a large model are triangles of plain numbers: read straight from the text.
        const char* plainEnd = nullptr;
        if (parser.VertexSection == 1)
            plainEnd = bodparser::TryPlainVertexLine(store, p, end, readLimit);
        else if (parser.TriangleSection == 1)
            plainEnd = bodparser::TryPlainTriangleLine(store, p, end, readLimit);
        if (plainEnd) {
            p = plainEnd;
            if (*p++ == '\r' && p < end && *p == '\n') ++p;  // CR LF is one break
            continue;
        }
        const TextLine line = NormalizeTextLine(parser.LineBuffer, p, end, readLimit);
        if (static_cast<size_t>(line.lineEnd - p) > kMaxLineBytes) ThrowLineTooLong(parser.LineNumber);
        // A version line refuses the file. It is looked for in the raw line, comments included, and only
        // upper-case counts.
        if (line.sawLetterV &&
            std::string_view(p, static_cast<size_t>(line.lineEnd - p)).find("VER") != std::string_view::npos)
            return false;

        if (parser.LineBuffer.size() <= line.length) parser.LineBuffer.resize(line.length + 1);
        parser.LineBuffer[line.length] = '\0';
        try {
            bodparser::ParseNormalizedLine(store, std::string_view(parser.LineBuffer.data(), line.length),
                                           line.sawLetterM);
        } catch (ModelError& error) {
            error.SetLineNumber(parser.LineNumber);
            throw;
        }

        p = line.lineEnd;
        if (p == end) break;
        if (*p++ == '\r' && p < end && *p == '\n') ++p;  // CR LF is one break
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Two threads on one piece of text. Within a triangle section every plain triangle line reads the same
// vertices and material count and only appends, so the second half of a piece can be parsed ahead into a side
// buffer while the first half is parsed into the store. The side stops before the first line that is anything
// else (an end marker, a material, a header, a section marker, a version line, a line that raises): such lines
// are always read in order, by the one thread that owns the store. Once the first half is read, the side's
// triangles are taken only if that half left the vertices, the materials and the sections as the side assumed;
// the rest of the piece, from where the side stopped (or from the middle, when its work was dropped), is then
// read in order. Errors, their texts and line numbers, and the order of texture requests are therefore those of
// reading the lines one after the other.

// A piece smaller than this is read by one thread: starting the second costs more than it saves.
constexpr size_t kSideMinBytes = size_t(256) << 10;
// A long text is read in chunks of about this size, each split between the two threads. The second thread
// starts some 90 microseconds after the first goes on, an eighth of the time of a chunk. Larger chunks did not
// pay for that: in chunks of 4 MiB a fresh process read the one-million-triangle torus no faster (116 ms
// against 106) and peaked 13 MB higher (the text buffer and the second thread's triangles grow with them).
constexpr size_t kChunkBytes = kReadPieceBytes;

bool SecondThreadAvailable() {
    static const bool available = std::thread::hardware_concurrency() > 1;
    return available;
}

struct SideResult {
    bodparser::SideTriangles triangles;
    const char* stop = nullptr;  // the start of the first line the side did not read
    int64_t lines = 0;           // lines read
    bool failed = false;         // the side ran out of memory: its work is dropped
};

void ParseSide(SideResult& side, const char* p, const char* const end, const char* const readLimit) {
    std::string buffer;
    side.stop = p;
    try {
        while (p < end) {
            if (const char* lineEnd = bodparser::TryPlainSideLine(side.triangles, p, end, readLimit)) {
                ++side.lines;
                p = lineEnd;
                if (*p++ == '\r' && p < end && *p == '\n') ++p;
                side.stop = p;
                continue;
            }
            const TextLine line = NormalizeTextLine(buffer, p, end, readLimit);
            if (static_cast<size_t>(line.lineEnd - p) > kMaxLineBytes) return;
            if (line.sawLetterV &&
                std::string_view(p, static_cast<size_t>(line.lineEnd - p)).find("VER") != std::string_view::npos)
                return;
            if (buffer.size() <= line.length) buffer.resize(line.length + 1);
            buffer[line.length] = '\0';
            if (!bodparser::ParseSideLine(side.triangles, std::string_view(buffer.data(), line.length),
                                          line.sawLetterM))
                return;
            ++side.lines;
            p = line.lineEnd;
            if (p < end && *p++ == '\r' && p < end && *p == '\n') ++p;  // CR LF is one break
            side.stop = p;
        }
    } catch (...) {
        side.failed = true;
    }
}

// Waits for the side's thread however the first half ends, and keeps the vertices in place until then.
class SideThread {
public:
    SideThread(ModelStore& store, SideResult& side, const char* from, const char* end, const char* readLimit)
        : store_(store),
          thread_([&side, from, end, readLimit] { ParseSide(side, from, end, readLimit); }) {
        store_.Parser.BeforeVerticesMove = [this] {
            Join();
            moved_ = true;
        };
    }
    ~SideThread() {
        Join();
        store_.Parser.BeforeVerticesMove = nullptr;
    }
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // The vertices grew while the side was reading them.
    bool VerticesMoved() const { return moved_; }

private:
    ModelStore& store_;
    std::thread thread_;
    bool moved_ = false;
};

// Lines of [p, end), which ends just after a line break or where the text ends, the second half parsed ahead
// where that is sure to give what reading them in order gives. spareFaces is the side's triangle buffer,
// handed from chunk to chunk: a fresh one each time would be faulted in page by page every chunk.
bool ParseChunk(ModelStore& store, const char* p, const char* const end, const char* const readLimit,
                std::vector<FaceInfo>& spareFaces) {
    ParserState& parser = store.Parser;
    if (static_cast<size_t>(end - p) < kSideMinBytes || parser.TriangleSection != 1 || parser.VertexSection != 0 ||
        !SecondThreadAvailable())
        return ParseLines(store, p, end, readLimit);
    const char* const half = p + (end - p) / 2;
    const void* newline = std::memchr(half, '\n', static_cast<size_t>(end - half));
    if (!newline) return ParseLines(store, p, end, readLimit);
    const char* const middle = static_cast<const char*>(newline) + 1;

    SideResult side;
    spareFaces.clear();
    side.triangles.Faces.swap(spareFaces);
    // Given back however this chunk ends.
    struct GiveBack {
        std::vector<FaceInfo>& from;
        std::vector<FaceInfo>& to;
        ~GiveBack() { from.swap(to); }
    } giveBack{side.triangles.Faces, spareFaces};
    side.triangles.VertexData = store.Vertices.data();
    side.triangles.VertexTotal = store.Vertices.size();
    side.triangles.Materials = store.Materials.size();
    side.triangles.FacesAhead = store.Faces.size();
    bool moved = false;
    std::optional<SideThread> thread;
    try {
        thread.emplace(store, side, middle, end, readLimit);
    } catch (const std::system_error&) {
        // No thread to be had (a limit on the process's threads or its address space): one does it all.
        return ParseLines(store, p, end, readLimit);
    }
    if (!ParseLines(store, p, middle, readLimit)) return false;
    thread->Join();
    moved = thread->VerticesMoved();
    thread.reset();
    if (parser.EndState >= 2) return true;

    const char* from = middle;
    const bodparser::SideTriangles& t = side.triangles;
    if (!side.failed && !moved && parser.TriangleSection == 1 && parser.VertexSection == 0 &&
        store.Vertices.size() == t.VertexTotal && store.Materials.size() == t.Materials &&
        store.Faces.size() + t.Faces.size() <= kMaxFaces) {
        const auto first = static_cast<uint32_t>(store.Faces.size());
        store.Faces.insert(store.Faces.end(), t.Faces.begin(), t.Faces.end());
        for (SecondUVInfo second : t.Seconds) {
            second.Face += first;
            store.SecondUVs.push_back(second);
        }
        for (int32_t number : t.TextureIds)
            if (parser.TextureIdSet.insert(number).second) store.TextureIds.push_back(number);
        parser.LineNumber += side.lines;
        if (t.Triangles > 0 && parser.EndState == 1) parser.EndState = 0;
        from = side.stop;
    }
    return from >= end || ParseLines(store, from, end, readLimit);
}

// Lines of [p, end) in chunks, as ParseLines reads them.
bool ParseRegion(ModelStore& store, const char* p, const char* const end, const char* const readLimit) {
    while (p < end) {
        const char* chunkEnd = end;
        if (static_cast<size_t>(end - p) > 2 * kChunkBytes) {
            const void* newline = std::memchr(p + kChunkBytes, '\n', static_cast<size_t>(end - p) - kChunkBytes);
            if (newline) chunkEnd = static_cast<const char*>(newline) + 1;
        }
        if (!ParseChunk(store, p, chunkEnd, readLimit, store.Parser.SideFaces)) return false;
        if (store.Parser.EndState >= 2) return true;
        p = chunkEnd;
    }
    return true;
}

}  // namespace

bool ParseBODText(ModelStore& store, std::string_view text) {
    const char* p = text.data();
    const char* const readLimit = p + text.size();
    const char* end;  // a NUL ends the whole text
    if (text.size() >= (size_t(1) << 20)) {
        const TextScan scan = ScanText(text);
        end = scan.end;
        ReserveForLines(store, std::string_view(p, static_cast<size_t>(end - p)), scan.newlines);
    } else {
        const void* nul = std::memchr(p, '\0', text.size());
        end = nul ? static_cast<const char*>(nul) : readLimit;
    }
    return ParseRegion(store, p, end, readLimit);
}

// ---------------------------------------------------------------------------------------------------------
// The same text in pieces. The buffer holds the piece being read and the start of the line that runs across
// its end; every parse starts at the beginning of a line and ends just after a line break, so the parser sees
// the lines, breaks and line numbers that the whole text would give it.

BODTextStream::BODTextStream(ModelStore& store, uint64_t expectedBytes)
    : store_(store),
      expectedBytes_(expectedBytes) {}

char* BODTextStream::Room(size_t bytes) {
    if (buffer_.size() - used_ < bytes) {
        // One line as long as the largest text, and a piece behind it, is the most a caller within the limits
        // can ask for.
        constexpr size_t kMostHeld = kMaxModelFileBytes + (size_t(64) << 20);
        if (bytes > kMostHeld - std::min(used_, kMostHeld)) throw std::bad_alloc();
        buffer_.resize(std::max(used_ + bytes, std::min(buffer_.size() * 2, kMostHeld)));
    }
    return buffer_.data() + used_;
}

// Sizes the arrays of a large text once each, as its sections come. Counting the lines of the text's first MiB
// would not do: those are vertex lines as a rule, and a textured triangle line is six times as long as a vertex
// line, so the triangles were sized six times over (room never written is only address space, but an
// address-space limit refuses it).
// The vertices: as many as the header line of their section says, where the rest of the text can hold that
// many (a vertex line takes at least 7 bytes); a header that says too few leaves them to grow.
// The triangles: from how densely the triangle lines read so far hold them, scaled to the bytes left.
void BODTextStream::SizeArrays() {
    if (expectedBytes_ < (uint64_t(1) << 20)) return;
    const ParserState& parser = store_.Parser;
    const uint64_t left = expectedBytes_ > parsedBytes_ ? expectedBytes_ - parsedBytes_ : 0;
    if (!verticesSized_ && parser.VertexSection == 1 && parser.HeaderValue > 0) {
        // A section is only opened by a header line, so the value is this text's own.
        verticesSized_ = true;
        const uint64_t most = std::min<uint64_t>(store_.Vertices.size() + left / 7, kMaxVertices);
        try {
            store_.Vertices.reserve(static_cast<size_t>(std::min<uint64_t>(uint64_t(parser.HeaderValue), most)));
        } catch (const std::bad_alloc&) {
            // Not enough address space: grow as the lines come.
        }
    }
    if (reserved_) return;
    if (parser.TriangleSection != 1 || parser.VertexSection != 0) {
        sampling_ = false;
        return;
    }
    if (!sampling_) {
        // From here on, only triangle lines: the next pieces measure them.
        sampling_ = true;
        sampleFaces_ = store_.Faces.size();
        sampleBytes_ = parsedBytes_;
        return;
    }
    const size_t faces = store_.Faces.size() - sampleFaces_;
    const uint64_t bytes = parsedBytes_ - sampleBytes_;
    if (faces < 4096 || bytes == 0) return;
    reserved_ = true;
    // A little to spare: the later lines of a model name larger vertex numbers, in longer lines, so this
    // rarely falls short.
    const double estimate = double(store_.Faces.size()) + double(left) * double(faces) / double(bytes) * 1.15 + 4096;
    try {
        store_.Faces.reserve(estimate < double(kMaxFaces) ? static_cast<size_t>(estimate) : kMaxFaces);
    } catch (const std::bad_alloc&) {
        // Not enough address space for the estimate: grow as the lines come.
    }
}

bool BODTextStream::Commit(size_t bytes) {
    if (done_) return false;
    const size_t start = used_;
    used_ += bytes;
    const char* const base = buffer_.data();
    // A NUL ends the whole text: what comes after it is never parsed.
    if (const void* nul = std::memchr(base + start, '\0', bytes)) {
        used_ = static_cast<size_t>(static_cast<const char*>(nul) - base);
        ParseFinal();
        return false;
    }

    // The last line break of the buffer that is known to be whole: a CR as the very last byte may be the
    // first half of a CR LF. Only the new bytes (and the held-back CR before them) can hold one.
    size_t cut = 0;
    for (size_t i = used_; i > (start > 0 ? start - 1 : 0);) {
        --i;
        const char c = base[i];
        if (c != '\n' && c != '\r') continue;
        if (c == '\r' && i + 1 == used_) continue;
        cut = i + 1;
        break;
    }
    if (cut != 0) {
        if (!ParseRegion(store_, base, base + cut, base + used_)) {
            refused_ = done_ = true;
            return false;
        }
        if (store_.Parser.EndState >= 2) {
            done_ = true;
            return false;
        }
        parsedBytes_ += cut;
        SizeArrays();
    }
    // The line that runs on past this piece is refused as soon as it is too long, before the rest of it comes:
    // held whole, one line of a text of a gigabyte would cost a gigabyte.
    const size_t running = used_ - cut - (used_ > cut && base[used_ - 1] == '\r' ? 1 : 0);
    if (running > kMaxLineBytes) {
        done_ = true;
        ThrowLineTooLong(++store_.Parser.LineNumber);
    }
    if (cut == 0) return true;
    // The unfinished line moves to the front; it began after the last break, so it is never longer than what
    // this piece added (or the line that has been running across pieces so far).
    std::memmove(buffer_.data(), base + cut, used_ - cut);
    used_ -= cut;
    return true;
}

void BODTextStream::ParseFinal() {
    done_ = true;
    const char* const base = buffer_.data();
    refused_ = !ParseRegion(store_, base, base + used_, base + used_);
}

bool BODTextStream::Finish() {
    if (!done_) ParseFinal();
    std::string().swap(buffer_);
    used_ = 0;
    return !refused_;
}

bool BODTextStream::Append(std::string_view bytes) {
    if (done_) return false;
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    return Commit(bytes.size());
}

}  // namespace vorlan
