// The code a frame's readers run in a module (an object's lookup, its datums' reads) lies together in the
// module's text: the linker lays every unit's `.text$hot` in one run, so that the first read after the frames
// between meets a page or two of code rather than a line on each of its sources' pages. Only for a unit's own
// functions (an inline or template function has a section of its own).
#pragma once

#define STANDIN_READ_PATH __attribute__((section(".text$hot")))
