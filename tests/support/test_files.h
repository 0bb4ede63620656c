// Files for tests: a fresh temporary folder, JPEGs made with libjpeg, and model files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// AddressSanitizer reserves more address space than any small memory limit allows:
// tests that lower the limit are left out under it.
#if defined(__SANITIZE_ADDRESS__)
#define MORVAIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVAIN_ASAN 1
#endif
#endif

// A new, empty folder under the system's temporary directory, and its removal.
std::string make_temp_dir();
void remove_tree(const std::string& dir);

// A JPEG of width x height samples of `components` channels (1 gray, 3 RGB, 4 CMYK),
// rows top first, in memory. The defaults make the files the tests load: colour
// stored as RGB (no YCbCr transform), quality 100, no subsampling, baseline.
struct JpegOptions {
    int width, height, components;
    bool rgb_space = true;
    int quality = 100;
    bool subsampled = false;  // libjpeg's default 2 x 2 chroma sampling
    bool progressive = false;
    bool arithmetic = false;
    int restart_rows = 0;
};
std::vector<std::uint8_t> encode_jpeg(const JpegOptions& options, std::span<const std::uint8_t> samples);

// A baseline JPEG of width x height samples of `components` channels (1 gray,
// 3 RGB, 4 CMYK), rows top first. With rgb_space, colour is stored as RGB (no
// YCbCr transform) and at quality 100 without subsampling, so flat 8 x 8 blocks decode exactly.
void write_jpeg(const std::string& path, int width, int height, int components, std::span<const std::uint8_t> samples,
                bool rgb_space = true, int quality = 100);

// The names in a folder, sorted.
std::vector<std::string> list_folder(const std::string& dir);

// A whole file's bytes, and a file from bytes.
std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The four model files in dir, from int32 values (each span MODEL_POINTS long, or
// shorter to make a short file).
void write_model(const std::string& dir, std::span<const std::int32_t> x, std::span<const std::int32_t> y,
                 std::span<const std::int32_t> z, std::span<const std::int32_t> brightness);

// A valid model of MODEL_POINTS points: rows of distinct (x, z) cells, y ascending
// from 1 (row 0 is empty).
struct TestModel {
    std::vector<std::int32_t> x, y, z, brightness;
};
TestModel make_test_model(std::uint32_t seed);
// Puts the points of each row in x-then-z order, as models are usually written,
// except the rows whose index among the non-empty ones is a multiple of
// keep_every (0: every row is sorted).
void sort_rows_by_cell(TestModel& m, int keep_every);

// A small valid stand-in for the demo's model and texture, for tests and
// benchmarks that run the demo on a model whose reach they know: the shell of a
// cube of side 315 about the turning axis (padded to the model's point count) and
// a smooth colourful 512 x 512 texture. Writes the four model files and (unless
// told not to) txt3.jpg into dir, which must exist.
bool write_demo_assets(const std::string& dir, bool with_texture = true);
