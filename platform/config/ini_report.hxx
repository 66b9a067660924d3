// TEMPORARY until the utility stand-in lands.
#pragma once
extern "C" void __cdecl ContentErrorReportImpl(const char* format, ...);
