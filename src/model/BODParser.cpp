// The BOD line parser: one text line at a time into the model store.
//
// The hot path works on string_views over the store's reused line buffer: a line is normalised once into
// LineBuffer, then its fields are cut and converted in place, so a million-triangle file allocates nothing
// per line. NormalizeBODLine and NextBODField take and return whole std::strings, for callers that hold one
// line at a time (tests, tools); they share the hot path's rules.
#include "ModelReading.h"
#include "BODParserInternal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vorlan::bodparser {

const NormalizeTables kNormalize = [] {
    NormalizeTables t{};
    for (int c = 0; c < 256; ++c) {
        t.map[c] = static_cast<char>(c);
        t.cls[c] = kKeep;
    }
    for (int c = 'a'; c <= 'z'; ++c) t.map[c] = static_cast<char>(c - 'a' + 'A');
    t.map[static_cast<unsigned char>('.')] = ',';
    t.cls[static_cast<unsigned char>(' ')] = kSkip;
    t.cls[static_cast<unsigned char>('\t')] = kSkip;
    t.cls[static_cast<unsigned char>('/')] = kCut;
    t.cls[static_cast<unsigned char>('M')] = kLetterM;
    t.cls[static_cast<unsigned char>('m')] = kLetterM;
    t.cls[static_cast<unsigned char>('V')] = kLetterV;
    return t;
}();

namespace {

// A field as an error quotes it: a line of millions of digits must not make a box of them. Longer fields are
// cut after 64 bytes (never inside a UTF-8 sequence) and marked with "...".
std::string QuotedField(std::string_view field) {
    constexpr size_t kMaxQuoted = 64;
    if (field.size() <= kMaxQuoted) return "'" + std::string(field) + "'";
    size_t cut = kMaxQuoted;
    for (size_t back = 0; back < 3 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80; ++back) --cut;
    if ((static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) cut = kMaxQuoted;  // not UTF-8 after all
    return "'" + std::string(field.substr(0, cut)) + "...'";
}

}  // namespace

[[noreturn]] void ThrowBadInteger(std::string_view field) {
    throw ConversionError(QuotedField(field) + " is not a valid integer value");
}

[[noreturn]] void ThrowBadFloat(std::string_view field) {
    throw ConversionError(QuotedField(field) + " is not a valid floating point value");
}

}  // namespace vorlan::bodparser

namespace vorlan {

using namespace bodparser;

namespace {

// The format's arithmetic is 32-bit and wraps; doing it in unsigned keeps extreme values defined.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapAbs(int32_t v) { return v < 0 ? WrapSub(0, v) : v; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Powers of ten that a double holds exactly: a product or quotient with one of them is rounded once.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline float Div255(int32_t n) { return static_cast<float>(static_cast<double>(n) / 255.0); }

// The fast readings of a plain decimal field that ends at ";", shared by both cursors. Each moves p past the
// ";" and gives true, or leaves p where it was and gives false, and the caller takes its slower rules.
// A plain integer: an optional sign and 1 to 10 digits within the 32-bit range.
// An optional sign: where the digits start, and whether it was "-".
[[gnu::always_inline]] inline const char* SkipSign(const char* q, bool& negative) {
    negative = *q == '-';
    return q + (negative || *q == '+');
}
// The run of digits from q added onto value; where the run ends.
[[gnu::always_inline]] inline const char* AddDigits(const char* q, uint64_t& value) {
    while (IsDigit(*q)) value = value * 10 + static_cast<unsigned>(*q++ - '0');
    return q;
}

[[gnu::always_inline]] inline bool TakePlainInt(const char*& p, int32_t& out) {
    bool negative = false;
    const char* digits = SkipSign(p, negative);
    uint64_t value = 0;
    const char* q = AddDigits(digits, value);
    if (*q == ';' && static_cast<size_t>(q - digits) - 1 < 10 &&
        value <= (negative ? uint64_t(2147483648u) : uint64_t(2147483647u))) [[likely]] {
        p = q + 1;
        out = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
        return true;
    }
    return false;
}

// A plain decimal: at most 19 digits, so the digits are exact in 64 bits, and below 2^53 with at most 22
// decimals, so one division by an exact power of ten rounds once, as the full conversion does. The separator
// is "," (a normalised line), or also "." where the raw line is read.
[[gnu::always_inline]] inline bool TakePlainFloat(const char*& p, double& out, bool dotSeparates) {
    bool negative = false;
    const char* digits = SkipSign(p, negative);
    uint64_t mantissa = 0;
    const char* q = AddDigits(digits, mantissa);
    ptrdiff_t count = q - digits, decimals = 0;
    if (*q == ',' || (dotSeparates && *q == '.')) {
        const char* fraction = ++q;
        q = AddDigits(fraction, mantissa);
        decimals = q - fraction;
        count += decimals;
    }
    if (*q == ';' && count > 0 && count <= 19 && decimals <= 22 && mantissa < (uint64_t(1) << 53)) [[likely]] {
        p = q + 1;
        const double value = static_cast<double>(mantissa) / kExactPow10[decimals];
        out = negative ? -value : value;
        return true;
    }
    return false;
}

// A field of the line being parsed. Fields end at ";"; with no ";" left the field is empty and the cursor
// stays where it is, so every later field is empty too.
// The line's bytes are followed by a byte that is neither a digit nor ";" nor "," (the buffer's NUL), so the
// digit loops need no end test.
struct FieldCursor {
    const char* p;
    const char* end;

    bool Empty() const { return p == end; }

    std::string_view Next() {
        const char* q = p;
        while (q != end && *q != ';') ++q;
        if (q == end) return {};
        std::string_view field(p, static_cast<size_t>(q - p));
        p = q + 1;
        return field;
    }

    // The fast path for the common plain field; anything else goes through the full conversion so that hex
    // fields and error texts have a single definition.
    int32_t Int() {
        int32_t value = 0;
        return TakePlainInt(p, value) ? value : BODStrToInt(Next());
    }

    double Float() {
        double value = 0;
        return TakePlainFloat(p, value, false) ? value : BODStrToFloat(Next());
    }
};

// Fields of a raw line that holds only digits, signs, ".", ",", ":" and ";" before its CR or LF: such a line
// normalises to itself with "." read as ",", so its plain decimal fields give what FieldCursor gives. Anything
// else (a missing field, a hex or exponent form, a number out of the fast range) clears ok, and the caller
// hands the line to the full rules. The CR or LF after the line stops every digit loop.
struct PlainCursor {
    const char* p;
    bool ok = true;

    int32_t Int() {
        int32_t value = 0;
        if (!TakePlainInt(p, value)) ok = false;
        return value;
    }

    double Float() {
        double value = 0;
        if (!TakePlainFloat(p, value, true)) ok = false;
        return value;
    }
};

void CheckRoom(size_t size, size_t limit, const char* what) {
    if (size >= limit)
        throw ModelDataError("The model has more than " + std::to_string(limit) + " " + what +
                             "; larger models are not supported");
}

void ParseEndLine(ModelStore& store, std::string_view line) {
    std::string_view rest = line.substr(4);
    bool holdsOne = rest.find('1') != std::string_view::npos;
    if (rest.size() >= 2 && !holdsOne && store.Parser.EndState == 1) {
        store.Parser.EndState = 2;
    } else {
        store.Parser.EndState = holdsOne ? 1 : 0;
    }
}

void ParseMaterialLine(ModelStore& store, std::string_view normalized, size_t materialAt) {
    CheckRoom(store.Materials.size(), kMaxMaterials, "materials");
    store.Materials.push_back(MaterialInfo{});
    MaterialInfo& m = store.Materials.back();

    // Materials are few: a plain string copy keeps the "remove the word, then find the colon" rule obvious.
    std::string line(normalized.substr(0, materialAt));
    line.append(normalized.substr(materialAt + 8));
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon >= 1) m.Version = BODStrToInt(std::string_view(line).substr(0, 1));
    if (colon != std::string::npos) line.erase(0, colon + 1);

    FieldCursor f{line.data(), line.data() + line.size()};
    m.Number = f.Int();
    m.TextureNumber = f.Int();
    for (float* colour : {m.Ambient, m.Diffuse, m.Specular}) {
        // Written blue, green, red.
        colour[2] = Div255(f.Int());
        colour[1] = Div255(f.Int());
        colour[0] = Div255(f.Int());
        colour[3] = 1.0f;
    }
    bool opacityRead = false;
    if (m.Version != 0 && !f.Empty()) {
        opacityRead = true;
        m.Alpha = static_cast<double>(WrapSub(255, f.Int())) / 255.0;
        m.Ambient[3] = m.Diffuse[3] = m.Specular[3] = static_cast<float>(m.Alpha);
        float emission = Div255(WrapAdd(f.Int(), 40));
        m.Emission[0] = m.Emission[1] = m.Emission[2] = emission;
        m.Emission[3] = 1.0f;
        m.Shininess = static_cast<float>(f.Int());
        m.Spare15 = f.Int();
        m.Spare16 = f.Int();
        if (m.Version != 2 && !f.Empty()) {
            m.TwoSided = f.Int();
            for (int32_t& spare : m.Spare18) spare = f.Int();
            m.SphereMap = f.Int();
            m.Spare22[0] = f.Int();
            m.Spare22[1] = f.Int();
            if (m.Version != 3 && !f.Empty()) {
                m.Spare22[0] = f.Int();
                m.Spare22[1] = f.Int();
            }
        }
    }
    if (!opacityRead) {
        m.Alpha = 1.0;
        m.Emission[0] = m.Emission[1] = m.Emission[2] = 0.2745f;
        m.Emission[3] = 1.0f;
        m.Shininess = 0.0f;
    }

    // The hook gets every material, whatever its number: LoadTexture itself ignores a slot outside
    // TextureSlots, so the store is never indexed out of range here.
    if (store.Parser.TextureLoader)
        store.Parser.TextureLoader(store.TextureFolder + std::to_string(m.TextureNumber) + ".jpg", m.Number);
}

// The extent is 32-bit arithmetic that wraps: |-2147483648| stays negative and so never raises it, and a
// file with that coordinate is sized the same on every machine.
void WidenExtent(ModelStore& store, const PointInfo& v) {
    if (WrapAbs(v.X) > store.MaxAbsX) store.MaxAbsX = WrapAbs(v.X);
    if (WrapAbs(v.Y) > store.MaxAbsY) store.MaxAbsY = WrapAbs(v.Y);
    if (WrapAbs(v.Z) > store.MaxAbsZ) store.MaxAbsZ = WrapAbs(v.Z);
}

void ParseVertexLine(ModelStore& store, FieldCursor f) {
    CheckRoom(store.Vertices.size(), kMaxVertices, "vertices");
    if (store.Parser.BeforeVerticesMove && store.Vertices.size() == store.Vertices.capacity()) [[unlikely]]
        store.Parser.BeforeVerticesMove();
    PointInfo& v = store.Vertices.emplace_back();
    v.X = f.Int();
    v.Y = f.Int();
    v.Z = f.Int();
    WidenExtent(store, v);
}

// A triangle line's fields into `faces`: the store's own, or the side buffer of a piece parsed ahead
// (bodparser::SideTriangles). Target gives the vertices and the material count the line is read against,
// where its second coordinates go, and what is done with a texture number.
// With a PlainCursor nothing raises: a line it cannot take whole is left as it was and false returned, for the
// full rules to read (and raise what they raise).
template <typename Target, typename Cursor>
bool ParseTriangleInto(Target& target, std::vector<FaceInfo>& faces, Cursor f) {
    constexpr bool kPlain = std::is_same_v<Cursor, PlainCursor>;
    if constexpr (kPlain) {
        if (target.FacesBefore() + faces.size() >= kMaxFaces) return false;
    } else {
        CheckRoom(target.FacesBefore() + faces.size(), kMaxFaces, "triangles");
    }
    static constexpr FaceInfo kEmptyFace{};
    FaceInfo& t = faces.emplace_back(kEmptyFace);
    t.Material = f.Int();
    t.Vertex[0] = f.Int();
    t.Vertex[1] = f.Int();
    t.Vertex[2] = f.Int();
    t.Kind = f.Int();
    bool kindValue = t.Kind != -1 && t.Kind != -9 && t.Kind != -137;
    bool uv = t.Kind != -1 && t.Kind != -17;
    if (kindValue) t.KindValue = f.Int();
    if (uv) {
        // Read in double, as written, and rounded once to the float that GL is given.
        for (int i = 0; i < 6; i += 2) {
            t.UV[i] = static_cast<float>(f.Float());
            t.UV[i + 1] = static_cast<float>(-f.Float());
        }
        if (t.Kind == -137) {
            SecondUVInfo second{static_cast<uint32_t>(faces.size() - 1), {}};
            for (double& c : second.UV) c = f.Float();
            if constexpr (kPlain) {
                if (!f.ok) {
                    faces.pop_back();
                    return false;
                }
            }
            target.SecondUVs().push_back(second);
        }
    }
    if constexpr (kPlain) {
        // The material is read first: "-99" there is an end line, which the full rules read.
        if (!f.ok || t.Material == -99) {
            auto& seconds = target.SecondUVs();
            if (!seconds.empty() && seconds.back().Face == faces.size() - 1) seconds.pop_back();
            faces.pop_back();
            return false;
        }
    }

    const size_t vertexCount = target.VertexCount();
    for (int32_t index : t.Vertex) {
        if (index < 0 || static_cast<size_t>(index) >= vertexCount) {
            // The triangle cannot be drawn; take it back out so that the store never names a missing vertex.
            auto& seconds = target.SecondUVs();
            if (!seconds.empty() && seconds.back().Face == faces.size() - 1) seconds.pop_back();
            faces.pop_back();
            if constexpr (kPlain) return false;
            throw ModelDataError("Triangle uses vertex " + std::to_string(index) + ", but only " +
                                 std::to_string(vertexCount) + " vertices were read");
        }
    }
    const PointInfo* v = target.Vertices();
    FaceNormal(v[t.Vertex[0]], v[t.Vertex[1]], v[t.Vertex[2]], t.Normal);

    if (static_cast<int64_t>(t.Material) >= static_cast<int64_t>(target.MaterialCount()))
        target.NameTexture(t.Material);
    return true;
}

// The store as the target of its own triangle lines.
struct StoreTriangles {
    ModelStore& store;
    size_t FacesBefore() const { return 0; }
    std::vector<SecondUVInfo>& SecondUVs() { return store.SecondUVs; }
    size_t VertexCount() const { return store.Vertices.size(); }
    const PointInfo* Vertices() const { return store.Vertices.data(); }
    size_t MaterialCount() const { return store.Materials.size(); }
    void NameTexture(int32_t number) {
        if (store.Parser.TextureIdSet.insert(number).second) store.TextureIds.push_back(number);
    }
};

void ParseTriangleLine(ModelStore& store, FieldCursor f) {
    if (store.Parser.EndState == 1) store.Parser.EndState = 0;
    StoreTriangles target{store};
    ParseTriangleInto(target, store.Faces, f);
}

// The end of the raw line at p when every byte before its CR or LF is one that a plain line may hold and the
// line ends before `end`; nullptr otherwise. Whole 16-byte blocks are read while they lie before readLimit.
const char* PlainLineEnd(const char* p, const char* end, const char* readLimit) {
    const char* const start = p;
#ifdef __SSE2__
    while (readLimit - p >= 16) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i other =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(raw, _mm_set1_epi8('+')), _mm_cmpgt_epi8(raw, _mm_set1_epi8(';'))),
                         _mm_cmpeq_epi8(raw, _mm_set1_epi8('/')));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(other));
        if (mask != 0) {
            p += __builtin_ctz(mask);
            break;
        }
        p += 16;
        if (p - start > static_cast<ptrdiff_t>(kMaxLineBytes)) return nullptr;
    }
#endif
    if (readLimit - p < 16)
        while (p < end && *p >= '+' && *p <= ';' && *p != '/') ++p;
    if (p >= end || (*p != '\n' && *p != '\r') || p - start > static_cast<ptrdiff_t>(kMaxLineBytes)) return nullptr;
    return p;
}

}  // namespace

namespace bodparser {

const char* TryPlainTriangleLine(ModelStore& store, const char* p, const char* end, const char* readLimit) {
    const char* lineEnd = PlainLineEnd(p, end, readLimit);
    if (!lineEnd) return nullptr;
    StoreTriangles target{store};
    if (!ParseTriangleInto(target, store.Faces, PlainCursor{p})) return nullptr;
    if (store.Parser.EndState == 1) store.Parser.EndState = 0;
    return lineEnd;
}

const char* TryPlainVertexLine(ModelStore& store, const char* p, const char* end, const char* readLimit) {
    // Only while the vertices have room: growing them is left to the full rules, which let a side parse know.
    if (store.Vertices.size() == store.Vertices.capacity() || store.Vertices.size() >= kMaxVertices) return nullptr;
    const char* lineEnd = PlainLineEnd(p, end, readLimit);
    if (!lineEnd || std::string_view(p, static_cast<size_t>(lineEnd - p)) == "-1;-1;-1;") return nullptr;
    PlainCursor f{p};
    const PointInfo v{f.Int(), f.Int(), f.Int()};
    // "-99" first is an end line in a triangle section; the full rules read it.
    if (!f.ok || (v.X == -99 && store.Parser.TriangleSection == 1)) return nullptr;
    store.Vertices.push_back(v);
    WidenExtent(store, v);
    return lineEnd;
}

const char* TryPlainSideLine(SideTriangles& side, const char* p, const char* end, const char* readLimit) {
    const char* lineEnd = PlainLineEnd(p, end, readLimit);
    if (!lineEnd || !ParseTriangleInto(side, side.Faces, PlainCursor{p})) return nullptr;
    ++side.Triangles;
    return lineEnd;
}

void ParseNormalizedLine(ModelStore& store, std::string_view s, bool mayHoldMaterial) {
    // A line with no ";" is empty or a comment.
    size_t firstSemicolon = 0;
    while (firstSemicolon < s.size() && s[firstSemicolon] != ';') ++firstSemicolon;
    if (firstSemicolon == s.size()) return;

    if (store.Parser.TriangleSection == 1 && firstSemicolon >= 3 && s.substr(firstSemicolon - 3, 3) == "-99") {
        ParseEndLine(store, s);
        return;
    }
    if (mayHoldMaterial) {
        size_t at = s.find("MATERIAL");
        if (at != std::string_view::npos) {
            ParseMaterialLine(store, s, at);
            return;
        }
    }
    if (firstSemicolon + 1 == s.size()) {
        store.Parser.HeaderValue = BODStrToInt(s.substr(0, firstSemicolon));
        store.Parser.VertexSection = 1;
        return;
    }
    if (s == "-1;-1;-1;") {
        store.Parser.VertexSection = 0;
        store.Parser.TriangleSection = 1;
        return;
    }
    FieldCursor fields{s.data(), s.data() + s.size()};
    if (store.Parser.VertexSection == 1)
        ParseVertexLine(store, fields);
    else if (store.Parser.TriangleSection == 1)
        ParseTriangleLine(store, fields);
}

// What a side parse may take without the store: a plain triangle line, read against the sizes the side was
// started with. Anything else (an end, material, header or section line, or a line that raises) stops it.
bool ParseSideLine(SideTriangles& side, std::string_view s, bool mayHoldMaterial) {
    size_t firstSemicolon = 0;
    while (firstSemicolon < s.size() && s[firstSemicolon] != ';') ++firstSemicolon;
    if (firstSemicolon == s.size()) return true;  // empty or a comment: nothing in any state
    if (firstSemicolon >= 3 && s.substr(firstSemicolon - 3, 3) == "-99") return false;
    if (mayHoldMaterial && s.find("MATERIAL") != std::string_view::npos) return false;
    if (firstSemicolon + 1 == s.size() || s == "-1;-1;-1;") return false;
    const size_t faces = side.Faces.size(), seconds = side.SecondUVs().size();
    try {
        ParseTriangleInto(side, side.Faces, FieldCursor{s.data(), s.data() + s.size()});
    } catch (const ModelError&) {
        // The line is read again in order, where it raises what it raises.
        side.Faces.resize(faces);
        side.SecondUVs().resize(seconds);
        return false;
    }
    ++side.Triangles;
    return true;
}

}  // namespace bodparser

void NormalizeBODLine(std::string& line) {
    size_t n = NormalizeInto(line.data(), line.data(), line.data() + line.size()).length;
    line.resize(n);
}

std::string NextBODField(std::string& line) {
    size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) return {};
    std::string field = line.substr(0, semicolon);
    line.erase(0, semicolon + 1);
    return field;
}

void ThrowLineTooLong(int64_t lineNumber) {
    throw LineTooLongError(
        "The line is longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB: no model line is that long",
        lineNumber);
}

void ParseBODLine(ModelStore& store, std::string_view line) {
    ParserState& parser = store.Parser;
    ++parser.LineNumber;
    if (line.size() > kMaxLineBytes) ThrowLineTooLong(parser.LineNumber);
    if (parser.LineBuffer.size() <= line.size()) parser.LineBuffer.resize(line.size() + 1);
    NormalizedLine n = NormalizeInto(parser.LineBuffer.data(), line.data(), line.data() + line.size());
    parser.LineBuffer[n.length] = '\0';
    try {
        ParseNormalizedLine(store, std::string_view(parser.LineBuffer.data(), n.length), n.sawLetterM);
    } catch (ModelError& error) {
        error.SetLineNumber(parser.LineNumber);
        throw;
    }
}

int32_t BODStrToInt(std::string_view field) {
    const char* s = field.data();
    const size_t n = field.size();
    if (n == 0) ThrowBadInteger(field);

    size_t hexStart = 0;
    if (s[0] == '$' || s[0] == 'X' || s[0] == 'x')
        hexStart = 1;
    else if (n >= 2 && s[0] == '0' && (s[1] == 'X' || s[1] == 'x'))
        hexStart = 2;
    if (hexStart != 0) {
        size_t digits = n - hexStart;
        if (digits < 1 || digits > 8) ThrowBadInteger(field);
        uint32_t value = 0;
        for (size_t i = hexStart; i < n; ++i) {
            int d = HexDigit(s[i]);
            if (d < 0) ThrowBadInteger(field);
            value = value << 4 | static_cast<uint32_t>(d);
        }
        return static_cast<int32_t>(value);
    }

    size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == n) ThrowBadInteger(field);
    uint64_t value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(s[i])) ThrowBadInteger(field);
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
        if (value > 2147483648u) ThrowBadInteger(field);
    }
    if (!negative && value > 2147483647u) ThrowBadInteger(field);
    return static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
}

double BODStrToFloat(std::string_view field) {
    // Grammar: [+-] digits [, digits] [E [+-] digits], with at least one digit or the comma before the
    // exponent. The comma is the only decimal separator; no locale is consulted.
    const char* s = field.data();
    const size_t n = field.size();
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    uint64_t mantissa = 0;
    int mantissaDigits = 0;  // significant digits gathered into mantissa
    int fractionDigits = 0;  // fraction digits, leading zeros included, gathered into mantissa
    bool truncated = false;  // digits beyond the 19 that mantissa holds were left out
    bool anyDigit = false, comma = false, nonZero = false;
    int leadingExponent = 0;  // decimal position of the first non-zero digit, for the overflow test

    auto take = [&](int d, bool inFraction) {
        if (mantissaDigits < 19) {
            mantissa = mantissa * 10 + static_cast<unsigned>(d);
            ++mantissaDigits;
            if (inFraction) ++fractionDigits;
        } else {
            truncated = true;
        }
    };
    for (; i < n && IsDigit(s[i]); ++i) {
        anyDigit = true;
        int d = s[i] - '0';
        if (!nonZero && d == 0) continue;
        nonZero = true;
        take(d, false);
        ++leadingExponent;
    }
    if (i < n && s[i] == ',') {
        comma = true;
        ++i;
        for (; i < n && IsDigit(s[i]); ++i) {
            anyDigit = true;
            int d = s[i] - '0';
            if (!nonZero && d == 0) {
                ++fractionDigits;
                --leadingExponent;
                continue;
            }
            nonZero = true;
            take(d, true);
        }
    }
    if (!anyDigit && !comma) ThrowBadFloat(field);

    int64_t exponent = 0;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        size_t expStart = i;
        for (; i < n && IsDigit(s[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        if (i == expStart) ThrowBadFloat(field);
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) ThrowBadFloat(field);

    if (!nonZero) return negative ? -0.0 : 0.0;

    // Exact when the digits fit 53 bits and the power of ten is exact: one correctly rounded operation.
    int64_t scale = exponent - fractionDigits;
    if (!truncated && mantissa < (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
        double value = static_cast<double>(mantissa);
        value = scale < 0 ? value / kExactPow10[-scale] : value * kExactPow10[scale];
        return negative ? -value : value;
    }

    // Everything else: the standard conversion on a copy that uses the C locale's decimal point.
    std::string copy(field.substr(s[0] == '+' || s[0] == '-' ? 1 : 0));
    for (char& c : copy)
        if (c == ',') c = '.';
    double value = 0;
    auto result = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Below the smallest double reads as zero; beyond the largest does not convert.
        if (leadingExponent + exponent > 0) ThrowBadFloat(field);
        value = 0.0;
    } else if (result.ec != std::errc() || result.ptr != copy.data() + copy.size()) {
        ThrowBadFloat(field);  // not reached: the grammar was checked above
    }
    return negative ? -value : value;
}

const double* SecondUVOf(const ModelData& model, size_t face) {
    const auto found = std::lower_bound(model.SecondUVs.begin(), model.SecondUVs.end(), face,
                                        [](const SecondUVInfo& s, size_t f) { return s.Face < f; });
    return found != model.SecondUVs.end() && found->Face == face ? found->UV : nullptr;
}

void FaceNormal(const PointInfo& p0, const PointInfo& p1, const PointInfo& p2, float normal[3]) {
    auto mirrored = [](const PointInfo& p, float out[3]) {
        out[0] = static_cast<float>(WrapSub(0, p.X));
        out[1] = static_cast<float>(p.Y);
        out[2] = static_cast<float>(p.Z);
    };
    float a[3], b[3], c[3];
    mirrored(p0, a);
    mirrored(p1, b);
    mirrored(p2, c);
    const float e1[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const float e2[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
    // Products of two floats are exact in double; each component is rounded to float once at the end.
    const double e1x = e1[0], e1y = e1[1], e1z = e1[2], e2x = e2[0], e2y = e2[1], e2z = e2[2];
    const float nx = static_cast<float>(e1y * e2z - e1z * e2y);
    const float ny = static_cast<float>(e1z * e2x - e1x * e2z);
    const float nz = static_cast<float>(e1x * e2y - e1y * e2x);
    const double nxd = nx, nyd = ny, nzd = nz;
    float length = static_cast<float>(-std::sqrt(nxd * nxd + nyd * nyd + nzd * nzd));
    if (length == 0.0f) length = -1.0f;
    normal[0] = nx / length;
    normal[1] = ny / length;
    normal[2] = nz / length;
}

}  // namespace vorlan
