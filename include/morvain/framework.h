// Morvain's pixel framework in one header: everything a program on it uses.
//
//   framework_open / framework_close   start-up and shut-down (runtime/framework.h)
//   clock_elapsed                      milliseconds since framework_open (runtime/clock.h)
//   sin_table, cos_table               16.16 rotation tables, filled by framework_open
//                                      (runtime/trig.h)
//   image_slots, slot_alloc, slot_free, slot_is_empty, slot_reset_all
//                                      256 numbered images of 32-bit Pixels (image/slots.h)
//   slot_load_jpeg, slot_try_load_jpeg a JPEG file into a slot (image/jpeg.h)
//   display_present                    the canvas to the screen (display/display.h)
//   display_pointer, display_wheel     the pointer in canvas pixels, the wheel's notches
//                                      (display/display.h)
//   request_converter, convert_*       Pixel rows to display formats (display/convert.h)
//   pixels_copy, pixels_multiply, pixels_blend, pixels_blend_scaled,
//   pixels_blend_sparse, pixels_blend_dimmed
//                                      operations on runs of Pixels (display/pixels.h)
//   GetAsyncKeyState, VK_*, Sleep      the platform's key and button query, the virtual-key
//                                      codes (VK_ESCAPE, VK_LBUTTON, 'A', ...) and sleep (<windows.h>)
//
// A Pixel is 0xAARRGGBB. Everything runs on one thread, the caller's. The process
// ends in framework_close (status 0), in a full-screen window's Escape or close
// request (status 0), or with one line on stderr and status 1 where a header says
// so (slot_load_jpeg, framework_open); no function throws. docs/framework.md has
// the frame loop, the lifetimes and how to build against the installed package.
#pragma once

#include <windows.h>

#include "display/convert.h"
#include "display/display.h"
#include "display/pixels.h"
#include "image/jpeg.h"
#include "image/pixel.h"
#include "image/slots.h"
#include "runtime/clock.h"
#include "runtime/framework.h"
