// The model fuzz target's input: up to eight mutations of a valid model, each a
// kind byte (modulo KINDS) and its operands, little-endian; missing bytes read 0.
//
//   SET        field (x, y, z), point, int32 value       NUDGE     field, point, int8 added
//   BRIGHTNESS point, uint32 value                        SHARE_CELL point, point whose x and z it takes
//   COPY_ROW   point, point whose y it takes              SWAP       point, point
//   TRUNCATE   file (sx sy sz sc txt3), uint32 length modulo the file's size + 1
//   LENGTHEN   model file, 1 + uint8 bytes appended       REMOVE     file
//   TEXTURE    kind (good, grey, 256 x 512, CMYK, the rest of the input's bytes,
//              the good one declaring 16384 x 21845 in its header)
//
// A point is a byte choosing how, a uint16 row index (modulo the model's rows), and
// then: how 0, a uint24 point index (modulo the point count); 1, the row's first
// point; 2, the row's last point; 3, a byte k: point k for k < 4, else point count - 8 + k.
#pragma once

namespace model_input {

enum Mutation { SET, NUDGE, BRIGHTNESS, SHARE_CELL, COPY_ROW, SWAP, TRUNCATE, LENGTHEN, REMOVE, TEXTURE, KINDS };
enum Texture { TEXTURE_GOOD, TEXTURE_GREY, TEXTURE_NARROW, TEXTURE_CMYK, TEXTURE_INPUT, TEXTURE_HUGE, TEXTURE_CUT };
constexpr int TEXTURE_CHOICES = TEXTURE_HUGE + 1;
enum Pick { ANY, ROW_FIRST, ROW_LAST, END };
constexpr int TEXTURE_FILE = 4;

}  // namespace model_input
