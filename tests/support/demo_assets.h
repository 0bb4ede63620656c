// A small valid stand-in for the demo's model and texture, for tests and benchmarks
// that must run the demo before the real assets are generated: the shell of a cube
// of side 315 about the turning axis (padded to the model's point count) and a
// colourful 512 x 512 JPEG texture.
#pragma once

#include <string>

// Writes sx.jrc, sy.jrc, sz.jrc, sc.jrc and (unless told not to) txt3.jpg into dir,
// which must exist. Returns false when a file cannot be written.
bool write_demo_assets(const std::string& dir, bool with_texture = true);

// A fresh folder under the system's temporary folder, removed by remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string& dir);
