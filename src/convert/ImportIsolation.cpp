// The importer's child process: budgets set with setrlimit before a byte of the source is read, the import on a
// thread with a deep stack, every file through ConfinedIOSystem, and the scene sent back as ImportedScene's
// compact form. The parent waits with a deadline and turns every way the child can end into one sentence.
#include "ImportIsolation.h"

#include "ConvertFiles.h"
#include "Files.h"
#include "Platform.h"

#include <assimp/GltfMaterial.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

namespace vorlan::convert {

// ---------------------------------------------------------------------------------------------------------
// Confinement.

std::string SourceFolder(const std::string& input) {
    // Returns the folder of the input with its links resolved, so that it compares like for like
    // with the resolved paths that ConfinedPath checks. If the input cannot be resolved, the
    // folder is taken from the path as given, with a trailing slash.
    char* real = ::realpath(input.c_str(), nullptr);
    if (!real) return platform::IncludeTrailingSlash(platform::ExtractFilePath(input));
    std::string folder = platform::ExtractFilePath(real);
    std::free(real);
    return folder;
}

// Returns the resolved path, or empty. `why` is set only for a file that exists but is refused. A
// path that cannot be resolved, such as a missing file, leaves `why` empty, so callers treat it as
// plain absence and not as a refusal. An empty folder refuses every path.
std::string ConfinedPath(const std::string& path, const std::string& folder, std::string& why) {
    why.clear();
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string real = resolved;
    std::free(resolved);
    if (folder.empty() || real.compare(0, folder.size(), folder) != 0) {
        why = path + " is outside the source's folder and was not read";
        return {};
    }
    struct stat info {};
    // stat follows the resolved path and accepts regular files only, so directories, devices and
    // FIFOs are refused and a read cannot wait on a pipe or device.
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = path + " is not a regular file and was not read";
        return {};
    }
    return real;
}

namespace {

// A whole file held in memory: the importer seeks freely, and the file is read once, without blocking.
class HeldStream : public Assimp::IOStream {
public:
    explicit HeldStream(std::string bytes) : bytes_(std::move(bytes)) {}
    // Counts whole items only. With 10 bytes left, size 4 and count 5, it copies 8 bytes and
    // returns 2, leaving 2 bytes for a later read.
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || at_ >= bytes_.size()) return 0;
        const size_t whole = std::min(count, (bytes_.size() - at_) / size);
        std::memcpy(buffer, bytes_.data() + at_, whole * size);
        at_ += whole * size;
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // aiOrigin_SET uses the offset as it is. An offset from the end larger than the file is
    // clamped to position 0. A target past the end fails and leaves the position unchanged.
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t target = offset;
        if (origin == aiOrigin_CUR) target = at_ + offset;
        if (origin == aiOrigin_END) target = bytes_.size() - std::min(offset, bytes_.size());
        if (target > bytes_.size()) return aiReturn_FAILURE;
        at_ = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return at_; }
    size_t FileSize() const override { return bytes_.size(); }
    void Flush() override {}

private:
    std::string bytes_;
    size_t at_ = 0;
};

// The importer's only way to files: regular files inside the source's folder after links are resolved, opened
// without blocking and held to the size limit; nothing is written, made or removed. What it was refused is
// kept for the report.
class ConfinedIOSystem : public Assimp::IOSystem {
public:
    ConfinedIOSystem(std::string folder, uint64_t limit, ImportedScene& scene)
        : folder_(std::move(folder)),
          limit_(limit),
          scene_(scene) {}

    // A refusal is recorded even when the importer only asks whether a file exists, so the report
    // names files it looked for outside the folder.
    bool Exists(const char* file) const override {
        std::string why;
        const bool inside = !ConfinedPath(file, folder_, why).empty();
        if (!why.empty()) Refuse(why);
        return inside;
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Any mode that writes, appends or updates is refused before the path is even checked.
        if (std::strpbrk(mode, "wa+")) return nullptr;
        std::string why;
        const std::string real = ConfinedPath(file, folder_, why);
        if (real.empty()) {
            if (!why.empty()) Refuse(why);
            return nullptr;
        }
        std::string bytes;
        platform::FileError error;
        // Each file is read whole and capped at limit_, so one file can use at most that much
        // memory.
        if (!platform::ReadWholeFile(real, limit_, bytes, error)) {
            Refuse(std::string(file) + " was not read: " + error.Text());
            return nullptr;
        }
        // Opened lists each resolved path once, in the order the files were first opened.
        if (std::find(scene_.Opened.begin(), scene_.Opened.end(), real) == scene_.Opened.end())
            scene_.Opened.push_back(real);
        // Material libraries are kept by resolved path so that ReadSceneHere can scan them for
        // "refl" lines after the import. Opening the same file again stores the same text.
        if (LowerExtension(real) == ".mtl") mtl_[real] = bytes;
        return new HeldStream(std::move(bytes));
    }
    // Deletes the HeldStream that Open allocated.
    void Close(Assimp::IOStream* file) override { delete file; }
    bool ComparePaths(const char* one, const char* second) const override { return std::strcmp(one, second) == 0; }
    bool CreateDirectory(const std::string&) override { return false; }
    bool ChangeDirectory(const std::string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }

    const std::map<std::string, std::string>& MaterialFiles() const { return mtl_; }

private:
    // Refusals are kept without duplicates. The method can be const because scene_ is a reference,
    // which a const method may write through.
    void Refuse(const std::string& why) const {
        if (std::find(scene_.Refused.begin(), scene_.Refused.end(), why) == scene_.Refused.end())
            scene_.Refused.push_back(why);
    }

    std::string folder_;
    uint64_t limit_;
    ImportedScene& scene_;
    std::map<std::string, std::string> mtl_;
};

// The sphere reflection maps of an OBJ material library, by material name. Assimp's reader skips "refl" lines,
// and export writes them for the materials that the viewer draws sphere-mapped. A "refl" line without a type
// is a sphere map too; cube maps ("-type cube_top" ...) are not read.
void AddSphereMaps(const std::string& mtlText, std::vector<std::string>& maps) {
    // Appends pairs to maps: a material name, then a texture file name. "newmtl chrome" followed
    // by "refl -type sphere env.jpg" adds "chrome", "env.jpg". A "refl" line before any "newmtl"
    // is ignored.
    std::string material;
    size_t at = 0;
    while (at < mtlText.size()) {
        size_t end = mtlText.find('\n', at);
        if (end == std::string::npos) end = mtlText.size();
        std::string line = mtlText.substr(at, end - at);
        at = end + 1;
        // Tabs become spaces, and trailing CR and spaces are cut, so the prefix tests below see
        // single-space separators.
        std::replace(line.begin(), line.end(), '\t', ' ');
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line.rfind("newmtl ", 0) == 0) {
            material = line.substr(7);
            material.erase(0, material.find_first_not_of(' '));
        } else if (line.rfind("refl ", 0) == 0 && !material.empty()) {
            const size_t type = line.find("-type ");
            // "sphere" must be followed by a space. So "refl -type sphere" with nothing after it,
            // and every cube type, is skipped.
            if (type != std::string::npos && line.compare(type + 6, 7, "sphere ") != 0) continue;
            maps.push_back(material);
            // The file name is the last space-separated word of the line, so any options before it
            // are passed over.
            maps.push_back(line.substr(line.rfind(' ') + 1));
        }
    }
}

// The deepest nesting of arrays and objects in a JSON text (strings skipped), counted without recursion.
int JsonDepth(std::string_view json) {
    // A backslash inside a string skips the next character, so an escaped quote does not end the
    // string. For {"a":[1,{"b":2}]} the result is 3. Extra closing brackets can drive depth below
    // zero, but only the maximum is returned.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// glTF's JSON parser recurses once a level: a file nested deeper than any real scene is refused before it runs.
void CheckJsonDepth(const std::string& input, uint64_t limit) {
    const std::string ext = LowerExtension(input);
    // Only glTF files are checked. Other formats go straight to the importer.
    if (ext != ".gltf" && ext != ".glb") return;
    std::string bytes;
    platform::FileError error;
    if (!platform::ReadWholeFile(input, limit, bytes, error)) return;  // the importer says why
    std::string_view json = bytes;
    // A .glb has a 12-byte header, then the JSON chunk's length at byte 12 and its data from byte
    // 20. substr clamps a length that runs past the end. A file shorter than 20 bytes is scanned
    // whole.
    if (ext == ".glb" && bytes.size() >= 20) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 12, 4);
        json = std::string_view(bytes).substr(20, length);
    }
    if (JsonDepth(json) > kMaxJsonDepth)
        throw ConvertError("its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

void CopyColour(const aiColor4D& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// On failure, out is left untouched, so the ImportedMaterial's defaults stand. The result fills
// the Has flags.
bool GetColour(const aiMaterial& m, const char* key, unsigned type, unsigned index, float out[4]) {
    aiColor4D colour;
    if (m.Get(key, type, index, colour) != AI_SUCCESS) return false;
    CopyColour(colour, out);
    return true;
}

// Returns -1 when the scene holds no embedded texture for the path, that is, when the texture is
// an external file.
int32_t EmbeddedIndex(const aiScene& scene, const aiString& path) {
    const auto [texture, index] = scene.GetEmbeddedTextureAndIndex(path.C_Str());
    return texture ? index : -1;
}

ImportedMaterial ReadMaterial(const aiScene& scene, const aiMaterial& source) {
    ImportedMaterial m;
    aiString text;
    if (source.Get(AI_MATKEY_NAME, text) == AI_SUCCESS) m.Name = text.C_Str();
    // Marks the material that Assimp names AI_DEFAULT_MATERIAL_NAME, which it supplies for meshes
    // of a file that has none.
    m.Default = m.Name == AI_DEFAULT_MATERIAL_NAME;
    m.HasDiffuse = GetColour(source, AI_MATKEY_COLOR_DIFFUSE, m.Diffuse);
    m.HasBaseColour = GetColour(source, AI_MATKEY_BASE_COLOR, m.BaseColour);
    m.HasAmbient = GetColour(source, AI_MATKEY_COLOR_AMBIENT, m.Ambient);
    // These reads ignore failure, so an absent key keeps the field's default.
    GetColour(source, AI_MATKEY_COLOR_SPECULAR, m.Specular);
    GetColour(source, AI_MATKEY_COLOR_EMISSIVE, m.Emissive);
    source.Get(AI_MATKEY_EMISSIVE_INTENSITY, m.EmissiveStrength);
    source.Get(AI_MATKEY_OPACITY, m.Opacity);
    if (source.Get(AI_MATKEY_GLTF_ALPHAMODE, text) == AI_SUCCESS) m.AlphaMode = text.C_Str();
    source.Get(AI_MATKEY_SHININESS, m.Shininess);
    int twoSided = 0;
    if (source.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS) m.TwoSided = twoSided != 0;
    aiString path;
    // The diffuse slot is tried first and the base colour slot only if it is empty. Both write
    // into the same path variable.
    if (source.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
        source.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS) {
        m.HasDiffuseTexture = true;
        m.DiffuseTexture = path.C_Str();
        m.DiffuseEmbedded = EmbeddedIndex(scene, path);
    }
    if (source.GetTexture(aiTextureType_REFLECTION, 0, &path) == AI_SUCCESS) {
        m.HasReflection = true;
        m.ReflectionTexture = path.C_Str();
        m.ReflectionEmbedded = EmbeddedIndex(scene, path);
    }
    return m;
}

// True when the two vectors differ by less than 0.001 in length (squared difference below 1e-6).
// Vectors pointing the same way with different lengths do not count as the same.
bool SameDirection(const aiVector3D& a, const aiVector3D& b) { return (a - b).SquareLength() < 1e-6f; }

// Positions hold xyz per vertex. TexCoords hold only u and v of the first set. Corners keep the
// source's vertex indices. Faces that are not triangles are skipped.
ImportedMesh ReadMesh(const aiMesh& mesh) {
    ImportedMesh out;
    out.Material = mesh.mMaterialIndex;
    out.Positions.reserve(size_t(mesh.mNumVertices) * 3);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v)
        out.Positions.insert(out.Positions.end(), {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z});
    if (const aiVector3D* uv = mesh.mTextureCoords[0]) {
        out.TexCoords.reserve(size_t(mesh.mNumVertices) * 2);
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) out.TexCoords.insert(out.TexCoords.end(), {uv[v].x, uv[v].y});
    }
    out.MoreTexCoordSets = mesh.mTextureCoords[1] != nullptr;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;
        out.Corners.insert(out.Corners.end(), face.mIndices, face.mIndices + 3);
        // SmoothNormals becomes true at the first triangle whose three corner normals differ.
        // After that, no more triangles are checked.
        if (mesh.mNormals && !out.SmoothNormals) {
            const aiVector3D* n = mesh.mNormals;
            out.SmoothNormals = !SameDirection(n[face.mIndices[0]], n[face.mIndices[1]]) ||
                                !SameDirection(n[face.mIndices[0]], n[face.mIndices[2]]);
        }
    }
    return out;
}

}  // namespace

ImportedScene ReadSceneHere(const std::string& input, uint64_t fileLimit) {
    ImportedScene out;
    const std::string folder = SourceFolder(input);
    std::string why;
    // The input must pass the same confinement as the files it names. If it does not, a read
    // attempt supplies the system's reason, such as a missing file, and otherwise the refusal is
    // used.
    if (ConfinedPath(input, folder, why).empty()) {
        platform::FileError error;
        std::string bytes;
        if (!platform::ReadWholeFile(input, fileLimit, bytes, error)) throw ConvertError(input + ": " + error.Text());
        throw ConvertError(why.empty() ? "it cannot be read" : why);
    }
    // The depth check runs before the importer, whose glTF parser would recurse once per level.
    CheckJsonDepth(input, fileLimit);

    Assimp::Importer importer;
    // io is used again after ReadFile, for MaterialFiles, so it must stay alive as long as the
    // importer that holds it.
    auto* io = new ConfinedIOSystem(folder, fileLimit, out);
    importer.SetIOHandler(io);
    // Together with SortByPType, this drops point and line primitives, so only triangles remain
    // after Triangulate. PreTransformVertices bakes node transforms into the vertices, so the
    // meshes need no node tree.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene =
        importer.ReadFile(input, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_PreTransformVertices |
                                     aiProcess_ValidateDataStructure);
    if (!scene) {
        const std::string error = importer.GetErrorString();
        // An allocation failure inside Assimp is turned back into bad_alloc, so the child answers
        // 'M' and the parent reports the memory budget.
        if (error.find("bad_alloc") != std::string::npos) throw std::bad_alloc();
        throw ConvertError(error.empty() ? "the importer gave no reason" : error);
    }
    const std::string ext = LowerExtension(input);
    out.Gltf = ext == ".gltf" || ext == ".glb";
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        out.Materials.push_back(ReadMaterial(*scene, *scene->mMaterials[i]));
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) out.Meshes.push_back(ReadMesh(*scene->mMeshes[i]));
    for (unsigned i = 0; i < scene->mNumTextures; ++i) {
        const aiTexture& t = *scene->mTextures[i];
        ImportedTexture texture;
        texture.Width = t.mWidth;
        texture.Height = t.mHeight;
        // mHeight 0 means mWidth bytes of a compressed file. Otherwise there are mWidth by mHeight
        // texels, kept as 3 bytes each, with alpha dropped.
        if (t.mHeight == 0) {
            texture.Bytes.assign(reinterpret_cast<const char*>(t.pcData), t.mWidth);
        } else {
            texture.Bytes.reserve(size_t(t.mWidth) * t.mHeight * 3);
            for (size_t p = 0; p < size_t(t.mWidth) * t.mHeight; ++p)
                texture.Bytes.append({static_cast<char>(t.pcData[p].r), static_cast<char>(t.pcData[p].g),
                                      static_cast<char>(t.pcData[p].b)});
        }
        out.Textures.push_back(std::move(texture));
    }
    // std::map iterates by path, so the sphere maps of several libraries are collected in path
    // order.
    for (const auto& [file, text] : io->MaterialFiles()) AddSphereMaps(text, out.SphereMaps);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// The child process.

namespace {

// Shared between the child's main thread and the importer thread. The answer is read only after
// pthread_join.
struct ChildWork {
    std::string input;
    uint64_t fileLimit = 0;
    std::string answer;  // 'S' + the scene, 'E' + the importer's reason, 'M' when memory ran out
};

void* RunChildWork(void* argument) {
    auto* work = static_cast<ChildWork*>(argument);
    try {
        work->answer = "S" + EncodeScene(ReadSceneHere(work->input, work->fileLimit));
    } catch (const std::bad_alloc&) {
        work->answer = "M";
    } catch (const std::exception& error) {
        work->answer = std::string("E") + error.what();
    }
    return nullptr;
}

uint64_t AddressSpaceNow() {
    std::string statm;
    platform::FileError error;
    if (!platform::ReadWholeFile("/proc/self/statm", 4096, statm, error)) return 0;
    // The first field of statm is the total size of the process in pages. 0 is returned if it
    // cannot be read.
    return std::strtoull(statm.c_str(), nullptr, 10) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

void SetLimit(int resource, uint64_t soft, uint64_t hard) {
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    ::setrlimit(resource, &limit);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// PR_SET_PDEATHSIG kills the child if the parent dies first, so no import outlives it.
[[noreturn]] void RunChild(const std::string& input, const ImportBudget& budget, uint64_t stack, uint64_t startSpace,
                           int answerFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Nothing of the importer reaches the terminal, and no file but the answer's pipe stays open.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // stdin, stdout and stderr go to /dev/null. The answer's pipe becomes fd 3, and close_range
    // closes everything from 4 up, including the original pipe descriptor.
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::dup2(answerFd, 3);
    ::close_range(4, ~0U, 0);
    SetLimit(RLIMIT_CORE, 0, 0);
    // A write to any regular file raises SIGXFSZ. Writes to the pipe are not counted.
    SetLimit(RLIMIT_FSIZE, 0, 0);  // the child writes no file
    // At the soft limit the child gets SIGXCPU. A second later, at the hard limit, it gets
    // SIGKILL.
    SetLimit(RLIMIT_CPU, budget.CpuSeconds, budget.CpuSeconds + 1);
    // The address space limit is the parent's size when measured, plus the thread stack, plus the
    // budget. For example, 200 MiB + 64 MiB + 1024 MiB gives 1288 MiB.
    SetLimit(RLIMIT_AS, startSpace + stack + budget.MemoryBytes, startSpace + stack + budget.MemoryBytes);

    ChildWork work;
    work.input = input;
    // Each file the importer reads is capped at the memory budget.
    work.fileLimit = budget.MemoryBytes;
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    // The importer runs on a thread with a large stack so that deeply recursive parsers fit within
    // it.
    pthread_attr_setstacksize(&attributes, stack);
    if (pthread_create(&thread, &attributes, RunChildWork, &work) != 0) {
        // The exit status is always 0. Only the answer's first letter tells success from failure.
        WriteAll(3, "Ethe importer's thread could not start");
        ::_exit(0);
    }
    pthread_join(thread, nullptr);
    // _exit skips the atexit handlers and static destructors copied from the parent.
    WriteAll(3, work.answer);
    ::_exit(0);
}

std::string SignalText(int signal, const ImportBudget& budget) {
    switch (signal) {
        case SIGXCPU:
        // Parent kills for timeout or a too-long answer are reported before this text is used. So
        // SIGKILL here is taken to be the CPU hard limit.
        case SIGKILL:  // the hard limit, a second past the soft one
            return "it used more than " + std::to_string(budget.CpuSeconds) + " seconds of processor time";
        case SIGSEGV:
        case SIGBUS: return "the importer crashed";
        case SIGABRT: return "the importer stopped on a failed check of its own";
        case SIGXFSZ: return "the importer tried to write a file";
        default: return "the importer was ended by signal " + std::to_string(signal);
    }
}

std::string MemoryText(const ImportBudget& budget) {
    // Bytes are shifted down to whole MiB, rounding down: 1.5 GiB shows as 1536.
    return "it needs more than the memory budget of " + std::to_string(budget.MemoryBytes >> 20) + " MiB";
}

}  // namespace

ImportedScene ReadSceneIsolated(const std::string& input, const ImportBudget& budget) {
    auto fail = [](const std::string& why) { return ConvertError("the file could not be imported: " + why); };
    // The stack is a quarter of the memory budget, at least 8 MiB and at most kImporterStack. A 16
    // MiB budget gets 8 MiB.
    const uint64_t stack = std::min(kImporterStack, std::max<uint64_t>(budget.MemoryBytes / 4, 8u << 20));
    // Measured before fork, because the child starts with the parent's mappings and its limit must
    // include them.
    const uint64_t startSpace = AddressSpaceNow();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw fail(std::string("no pipe: ") + std::strerror(errno));
    platform::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    const pid_t child = ::fork();
    if (child < 0) throw fail(std::string("no child process: ") + std::strerror(errno));
    if (child == 0) RunChild(input, budget, stack, startSpace, writeEnd.Get());
    // The parent's copy of the write end must close, or the read below would never see end-of-file
    // when the child exits.
    writeEnd.Reset();

    // The answer, read as it comes so that the child never blocks on a full pipe; no more than the budget.
    std::string answer;
    bool timedOut = false, tooLong = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(budget.WallSeconds);
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{readEnd.Get(), POLLIN, 0};
        // The poll timeout is clamped to INT_MAX milliseconds. A timeout returns 0, and the loop
        // then finds no time left.
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = platform::ReadSome(readEnd.Get(), buffer, sizeof buffer);
        // End-of-file, or a read error, means the child has closed the pipe, normally by exiting.
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
        // No encoded scene can be larger than the budget plus its one tag letter. Reading stops
        // there so the parent is not flooded.
        if (answer.size() > budget.MemoryBytes + 1) {
            tooLong = true;
            break;
        }
    }
    // Only a child the parent stopped reading from is killed. waitpid then reaps every child,
    // retrying on EINTR.
    if (timedOut || tooLong) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) throw fail("it took longer than " + std::to_string(budget.WallSeconds) + " seconds");
    if (tooLong) throw fail(MemoryText(budget));
    // A signal is checked before the answer, so a child that wrote part of an answer and was then
    // killed is still rejected.
    if (WIFSIGNALED(status)) throw fail(SignalText(WTERMSIG(status), budget));
    if (answer.empty())
        throw fail("the importer ended without an answer (exit status " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    if (answer[0] == 'M') throw fail(MemoryText(budget));
    if (answer[0] == 'E') {
        // One line, whatever the importer's message holds.
        std::string why = answer.substr(1);
        // Control characters such as newlines become spaces, so the reason stays one line.
        std::replace_if(
            why.begin(), why.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }, ' ');
        throw fail(why);
    }
    if (answer[0] != 'S') throw fail("the importer's answer is damaged");
    try {
        return DecodeScene(std::string_view(answer).substr(1));
    } catch (const ConvertError& error) {
        throw fail(error.what());
    }
}

}  // namespace vorlan::convert
