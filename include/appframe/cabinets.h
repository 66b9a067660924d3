// Cabinet archives (MSCF) as a whole: extracting one into a folder and building
// one from a folder. Paths inside cabinets are reached through the file functions.
#pragma once

#include "appframe/base.h"

// Extracts every member into the folder (created when missing), flattening the
// cabinet's folders; 0 when every member was extracted, else -1. Members whose
// names would lead outside the folder are not written.
APPFRAME_API DWORD APPFRAME_CALL cab_to_dir(const char* cabinet, const char* folder);
// Builds a cabinet (its name must end in ".cab") from every file under a folder,
// or from a single file, each member stored uncompressed in a folder of its own
// under its name relative to the source folder; 0 when built, else -1.
APPFRAME_API DWORD APPFRAME_CALL dir_to_cab(const char* source, const char* cabinet);
