// The variants of the scene's two vector loops, the lighting and the renderer's
// inner loop, for the tests and benchmarks that compare them with the scalar one.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/variant.h"
#include "demo/scene/scene.h"

// The lighting (scene_light): each variant gives the colors of the scalar one.
using SceneLightFunction = void(const Pixel* texture);
using SceneLight = SceneLightFunction*;
using SceneLightVariant = CpuVariant<SceneLightFunction>;

void scene_light_scalar(const Pixel* texture);
void scene_light_avx2(const Pixel* texture);

// Every lighting variant, scalar first; scene_light runs the widest within cpu_level().
std::span<const SceneLightVariant> scene_light_variants();

// Draws count points of one list run into a canvas row of width Pixels: the
// inner loop of scene_render. Every variant gives the same Pixels as the scalar one.
using SceneDrawFunction = void(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                               const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count);
using SceneDrawRun = SceneDrawFunction*;
using SceneDrawVariant = CpuVariant<SceneDrawFunction>;

void scene_draw_run_scalar(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                           const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count);
void scene_draw_run_sse2(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                         const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count);
void scene_draw_run_avx2(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                         const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count);
void scene_draw_run_avx512(Pixel* row, int width, int center_x, std::int32_t sine, std::int32_t cosine,
                           const std::int16_t* zc, const std::int16_t* xc, const Pixel* color, int count);

// Every variant, scalar first. The widest within cpu_level() is picked on first
// use, except the AVX-512 scatter loop on CPUs where it was not measured faster.
std::span<const SceneDrawVariant> scene_draw_variants();
SceneDrawRun scene_picked_draw_run();
// Makes scene_render use run from now on (tests and benchmarks compare variants).
void scene_use_draw_run(SceneDrawRun run);
