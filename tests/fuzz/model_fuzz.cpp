// Fuzz target: the model path, four model files and a texture through
// scene_try_prepare. A model is always 591,748 points, far too many to mutate
// byte by byte, so an input is a short program of mutations applied to a valid
// generated model in a temporary folder: coordinates set or nudged, rows copied,
// cells shared, points swapped, files truncated, lengthened or removed, the
// texture replaced (by the input's remaining bytes, among others). The target
// knows from the mutations whether the model still keeps the rules, so a refusal
// of a good model, a success on a broken one, a refusal without its one line, or
// lists that do not hold each run's points in their orders are faults, besides
// crashes and sanitizer reports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "image/slots.h"
#include "tests/fuzz/model_input.h"
#include "tests/support/test_files.h"

namespace {

using namespace model_input;

constexpr int N = MODEL_POINTS;
constexpr int MAX_MUTATIONS = 8;
constexpr const char* FILE_NAMES[] = {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"};
enum Field { X, Y, Z, B };

[[noreturn]] void fault(const std::string& what, const char* message)
{
    std::fprintf(stderr, "model fuzz target: %s (preparation said: \"%s\")\n", what.c_str(), message);
    std::abort();
}

// The valid model and textures, the folder that holds them, and the model as
// the current input changed it (equal to the valid one between inputs).
struct Setup {
    std::string dir;
    std::array<std::vector<std::int32_t>, 4> valid;
    std::array<std::vector<std::int32_t>, 4> model;
    std::array<std::vector<std::uint8_t>, TEXTURE_CHOICES> textures;  // by Texture; none for TEXTURE_INPUT
    std::vector<std::pair<int, int>> rows;              // first and last point of each row
};

std::string folder_to_remove;

void remove_folder()
{
    remove_tree(folder_to_remove);
}

std::string path_of(const Setup& s, int file)
{
    return s.dir + "/" + FILE_NAMES[file];
}

void write_model_file(const Setup& s, int file)
{
    const std::vector<std::int32_t>& values = s.valid[file];
    write_file(path_of(s, file), {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * 4});
}

std::vector<std::uint8_t> jpeg_bytes(const std::string& path, int width, int height, int components)
{
    std::vector<std::uint8_t> samples(std::size_t(width) * height * components);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::uint8_t(i * 13 >> 4);
    write_jpeg(path, width, height, components, samples, false, 90);
    std::vector<std::uint8_t> bytes = read_file(path);
    std::remove(path.c_str());
    return bytes;
}

Setup& setup()
{
    static Setup s = [] {
        Setup s;
        s.dir = folder_to_remove = make_temp_dir();
        std::atexit(remove_folder);
        TestModel m = make_test_model(7);
        s.valid = {std::move(m.x), std::move(m.y), std::move(m.z), std::move(m.brightness)};
        s.model = s.valid;
        const std::string scratch = s.dir + "/scratch.jpg";
        s.textures = {jpeg_bytes(scratch, 512, 512, 3), jpeg_bytes(scratch, 512, 512, 1),
                      jpeg_bytes(scratch, 256, 512, 3), jpeg_bytes(scratch, 512, 512, 4), {}, {}};
        // The good texture declaring 16384 x 21845: refused from its header, never decoded.
        std::vector<std::uint8_t>& huge = s.textures[TEXTURE_HUGE] = s.textures[TEXTURE_GOOD];
        for (std::size_t at = 0; at + 9 < huge.size(); ++at)
            if (huge[at] == 0xFF && huge[at + 1] == 0xC0) {
                huge[at + 5] = 21845 >> 8;
                huge[at + 6] = 21845 & 0xFF;
                huge[at + 7] = 16384 >> 8;
                huge[at + 8] = 0;
                break;
            }
        for (int file = 0; file < 4; ++file)
            write_model_file(s, file);
        write_file(path_of(s, TEXTURE_FILE), s.textures[TEXTURE_GOOD]);
        const std::vector<std::int32_t>& y = s.valid[Y];
        for (int i = 0; i < N; ++i)
            if (i == 0 || y[i] != y[i - 1])
                s.rows.push_back({i, i});
            else
                s.rows.back().second = i;
        slot_reset_all();
        return s;
    }();
    return s;
}

// The input, read as little-endian numbers; past its end every byte reads 0.
struct Input {
    std::span<const std::uint8_t> bytes;
    std::uint32_t take(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count && !bytes.empty(); ++i) {
            value |= std::uint32_t(bytes[0]) << (8 * i);
            bytes = bytes.subspan(1);
        }
        return value;
    }
};

// A point: anywhere, or one where the rules bite: a row's first or last point,
// the first few points or the last few.
int pick_point(const Setup& s, Input& in)
{
    const std::uint32_t how = in.take(1);
    const std::pair<int, int>& row = s.rows[in.take(2) % s.rows.size()];
    switch (Pick(how % 4)) {
    case ANY: return int(in.take(3) % N);
    case ROW_FIRST: return row.first;
    case ROW_LAST: return row.second;
    case END: break;
    }
    const int k = int(in.take(1) % 8);
    return k < 4 ? k : N - 8 + k;
}

// The run of list positions point i is ordered in: its row, with point 0 added
// when point 0 lies alone in a lower row. The rows around i must be in order.
std::pair<int, int> run_of(const std::vector<std::int32_t>& y, int i)
{
    int first = i;
    int last = i;
    while (first > 0 && y[first - 1] == y[i])
        --first;
    while (last + 1 < N && y[last + 1] == y[i])
        ++last;
    if (last == 0) {
        last = 1;
        while (last + 1 < N && y[last + 1] == y[1])
            ++last;
    } else if (first == 1 && y[0] != y[1]) {
        first = 0;
    }
    return {first, last};
}

// Whether the changed model keeps the rules. The valid model does, so only the
// changed points (and point 0, whose run depends on point 1's row) can break one.
bool keeps_the_rules(const Setup& s, std::vector<int> changed)
{
    changed.push_back(0);
    const auto& [x, y, z, b] = s.model;
    for (int i : changed)
        if (std::uint32_t(x[i]) >= MODEL_SIDE || std::uint32_t(y[i]) >= MODEL_SIDE ||
            std::uint32_t(z[i]) >= MODEL_SIDE)
            return false;
    for (int i : changed)
        if ((i > 0 && y[i - 1] > y[i]) || (i + 1 < N && y[i] > y[i + 1]))
            return false;
    for (int i : changed) {
        const auto [first, last] = run_of(y, i);
        for (int k = first; k <= last; ++k)
            if (k != i && x[k] == x[i] && z[k] == z[i])
                return false;
    }
    return true;
}

std::uint64_t mix(int x, int z, std::uint32_t colour)
{
    std::uint64_t v = std::uint64_t(x * MODEL_SIDE + z) << 32 | colour;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// After a success: row_end as the rows say, and in every run the four lists
// hold the run's points (cells with their lit colours) in their orders.
void check_lists(const Setup& s, const char* message)
{
    const std::vector<std::int32_t>& y = s.model[Y];
    std::array<std::int32_t, MODEL_SIDE> ends{};
    for (int i = 0; i < N; ++i)
        ends[std::size_t(y[i])] = i;
    if (ends != row_end)
        fault("row_end does not follow the rows", message);

    for (int start = 0; start < N;) {
        const int end = run_of(y, start).second;
        std::uint64_t points = 0, x_asc = 0, z_desc = 0;
        for (int k = start; k <= end; ++k) {
            points += mix(model_x[std::size_t(k)], model_z[std::size_t(k)], model_color[std::size_t(k)]);
            x_asc += mix(order_x_asc.xc[k] + 256, order_x_asc.zc[k] + 256, order_x_asc.color[k]);
            z_desc += mix(order_z_desc.xc[k] + 256, order_z_desc.zc[k] + 256, order_z_desc.color[k]);
            const int mirror = start + end - k;
            if (order_x_desc.xc[k] != order_x_asc.xc[mirror] || order_x_desc.zc[k] != order_x_asc.zc[mirror] ||
                order_x_desc.color[k] != order_x_asc.color[mirror] || order_z_asc.xc[k] != order_z_desc.xc[mirror] ||
                order_z_asc.zc[k] != order_z_desc.zc[mirror] || order_z_asc.color[k] != order_z_desc.color[mirror])
                fault("a descending list is not its ascending one reversed at " + std::to_string(k), message);
            if (order_x_asc.color[k] >> 24 != 0)
                fault("a lit colour has alpha", message);
            if (k == end)
                continue;
            if (!(std::pair(order_x_asc.xc[k], order_x_asc.zc[k]) < std::pair(order_x_asc.xc[k + 1], order_x_asc.zc[k + 1])))
                fault("order_x_asc is out of order at " + std::to_string(k), message);
            // z descending, then x ascending
            if (!(std::pair(order_z_desc.zc[k + 1], order_z_desc.xc[k]) < std::pair(order_z_desc.zc[k], order_z_desc.xc[k + 1])))
                fault("order_z_desc is out of order at " + std::to_string(k), message);
        }
        if (x_asc != points || z_desc != points)
            fault("the lists of the run from " + std::to_string(start) + " do not hold its points", message);
        start = end + 1;
    }
}

bool starts_with(const char* text, const std::string& prefix)
{
    return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup& s = setup();
    Input in{{data, size}};

    std::vector<int> changed;
    struct FileChange {
        Mutation kind;
        int file;
        std::uint32_t amount;
    };
    std::vector<FileChange> file_changes;
    Texture texture = TEXTURE_GOOD;
    std::span<const std::uint8_t> texture_input;
    for (int n = 0; n < MAX_MUTATIONS && !in.bytes.empty(); ++n) {
        const auto kind = Mutation(in.take(1) % KINDS);
        switch (kind) {
        case SET:
        case NUDGE: {
            const int field = int(in.take(1) % 3);
            const int i = pick_point(s, in);
            const std::uint32_t value = in.take(kind == SET ? 4 : 1);
            // A nudge wraps like the file's bits would, past the ends of int32.
            const std::uint32_t nudged = std::uint32_t(s.model[field][i]) + std::uint32_t(std::int8_t(value));
            s.model[field][i] = std::int32_t(kind == SET ? value : nudged);
            changed.push_back(i);
            break;
        }
        case BRIGHTNESS: {
            const int i = pick_point(s, in);
            s.model[B][i] = std::int32_t(in.take(4));
            changed.push_back(i);
            break;
        }
        case SHARE_CELL:
        case COPY_ROW:
        case SWAP: {
            const int i = pick_point(s, in);
            const int j = pick_point(s, in);
            auto& [x, y, z, b] = s.model;
            if (kind == SWAP) {
                for (std::vector<std::int32_t>* field : {&x, &y, &z, &b})
                    std::swap((*field)[i], (*field)[j]);
            } else if (kind == SHARE_CELL) {
                x[i] = x[j];
                z[i] = z[j];
            } else {
                y[i] = y[j];
            }
            changed.insert(changed.end(), {i, j});
            break;
        }
        case TRUNCATE: file_changes.push_back({kind, int(in.take(1) % 5), in.take(4)}); break;
        case REMOVE: file_changes.push_back({kind, int(in.take(1) % 5), 0}); break;
        case LENGTHEN: file_changes.push_back({kind, int(in.take(1) % 4), 1 + in.take(1)}); break;
        case TEXTURE:
            texture = Texture(in.take(1) % TEXTURE_CHOICES);
            if (texture == TEXTURE_INPUT) {
                texture_input = in.bytes;  // the rest of the input is the texture
                in.bytes = {};
            }
            break;
        case KINDS: break;
        }
    }

    // The changed values go into the files in place; then the files change as wholes.
    for (int file = 0; file < 4 && !changed.empty(); ++file) {
        const int fd = open(path_of(s, file).c_str(), O_WRONLY);
        for (int i : changed)
            if (fd < 0 || pwrite(fd, &s.model[file][i], 4, off_t(i) * 4) != 4)
                fault("can't change " + path_of(s, file), "");
        close(fd);
    }
    if (texture != TEXTURE_GOOD)
        write_file(path_of(s, TEXTURE_FILE), texture == TEXTURE_INPUT ? texture_input : s.textures[texture]);
    unsigned rewrite = texture != TEXTURE_GOOD ? 1u << TEXTURE_FILE : 0u;
    unsigned cut = 0;
    const Texture uncut = texture;
    for (const FileChange& c : file_changes) {
        const std::string path = path_of(s, c.file);
        rewrite |= 1u << c.file;
        if (c.kind == REMOVE) {
            unlink(path.c_str());
        } else if (c.kind == TRUNCATE) {
            struct stat st {};
            if (stat(path.c_str(), &st) == 0 && truncate(path.c_str(), off_t(c.amount % (st.st_size + 1))) != 0)
                fault("can't truncate " + path, "");
            cut |= 1u << c.file;
            if (c.file == TEXTURE_FILE && texture != TEXTURE_INPUT)
                texture = TEXTURE_CUT;
        } else if (cut & (1u << c.file)) {
            // Lengthening a cut file could give it its full length back with other
            // values than the model's: left out, so that the model stays known.
        } else if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
            const std::vector<std::uint8_t> tail(c.amount, 0x5A);
            std::fwrite(tail.data(), 1, tail.size(), f);
            std::fclose(f);
        }
    }

    // What must come of it: the first missing or short model file, a broken
    // rule, or the texture's verdict, in the order the preparation reads them.
    enum { SUCCEED, FAIL, EITHER } expected = SUCCEED;
    std::string says;  // the line a failure must start with
    for (int file = 0; file < 5 && expected == SUCCEED; ++file) {
        const std::string path = path_of(s, file);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            expected = FAIL;
            says = "can't open \"" + path + "\" for reading";
        } else if (file < 4 && st.st_size < off_t(N) * 4) {
            expected = FAIL;
            says = "\"" + path + "\" holds " + std::to_string(st.st_size / 4) + " values; the model needs 591748";
        } else if (file == 3 && !keeps_the_rules(s, changed)) {
            expected = FAIL;
            says = s.dir + "/s";
        } else if (file == TEXTURE_FILE) {
            if (texture == TEXTURE_NARROW) {
                expected = FAIL;
                says = "\"" + path + "\" is 256 x 512 pixels; the texture must be 512 x 512";
            } else if (texture == TEXTURE_CMYK) {
                expected = FAIL;
                says = "\"" + path + "\" has 4 colour components";
            } else if (texture == TEXTURE_HUGE) {
                expected = FAIL;
                says = "\"" + path + "\" is 16384 x 21845 pixels; the texture must be 512 x 512";
            } else if (texture == TEXTURE_CUT && uncut == TEXTURE_GOOD &&
                       std::size_t(st.st_size) < s.textures[TEXTURE_GOOD].size()) {
                // The demo's own texture cut short is a damaged file, not a picture with grey fill.
                expected = FAIL;
                says = st.st_size == 0 ? "can't decode \"" + path + "\": Empty input file" : "\"" + path + "\" is cut short";
            } else if (texture == TEXTURE_INPUT || texture == TEXTURE_CUT) {
                expected = EITHER;
            }
        }
    }

    char message[8704] = "";
    const int prepared = scene_try_prepare(s.dir.c_str(), message);
    if (!slot_is_empty(1))
        fault("the texture slot is not given back", message);
    if (prepared) {
        if (expected == FAIL)
            fault("prepared, but expected: " + says, message);
        check_lists(s, message);
    } else {
        if (expected == SUCCEED)
            fault("refused a model and texture that keep the rules", message);
        if (message[0] == '\0' || std::strchr(message, '\n'))
            fault("a refusal without exactly one line", message);
        if (expected == FAIL && !starts_with(message, says))
            fault("refused, but not with: " + says, message);
    }

    // Back to the valid model for the next input.
    for (int file = 0; file < 5; ++file) {
        if (rewrite & (1u << file)) {
            if (file == TEXTURE_FILE)
                write_file(path_of(s, file), s.textures[TEXTURE_GOOD]);
            else
                write_model_file(s, file);
        }
    }
    for (int file = 0; file < 4 && !changed.empty(); ++file) {
        const int fd = (rewrite & (1u << file)) ? -1 : open(path_of(s, file).c_str(), O_WRONLY);
        for (int i : changed) {
            s.model[file][i] = s.valid[file][i];
            if (fd >= 0 && pwrite(fd, &s.valid[file][i], 4, off_t(i) * 4) != 4)
                fault("can't restore " + path_of(s, file), "");
        }
        if (fd >= 0)
            close(fd);
    }
    return 0;
}
