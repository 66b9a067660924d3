// Control surface of the utility stand-in, for tests: the ordered log of the
// calls the library made, the content-error reports, scripted answers, and a
// compressor for fixtures of decompress_method_2.
#pragma once

#include "modules/utility.h"

// Each log entry is one call, written as "function(arguments) = result".
UTILITY_FUNCTION int UTILITY_CALL standin_utility_log_count(void);
// Copies entry index (cut to size, terminated); returns its full length, -1 when absent.
UTILITY_FUNCTION int UTILITY_CALL standin_utility_log_get(int index, char* buffer, int size);
UTILITY_FUNCTION void UTILITY_CALL standin_utility_log_clear(void);

// The texts given to ContentErrorReportImpl, formatted, oldest first.
UTILITY_FUNCTION int UTILITY_CALL standin_utility_content_error_count(void);
UTILITY_FUNCTION int UTILITY_CALL standin_utility_content_error_get(int index, char* buffer, int size);
UTILITY_FUNCTION void UTILITY_CALL standin_utility_content_errors_clear(void);

// Answers for the next QVAlert calls, first pushed first used.
UTILITY_FUNCTION void UTILITY_CALL standin_utility_alert_answer_push(DWORD answer);
// Failures for the next string allocations (Alloc*), first pushed first used.
UTILITY_FUNCTION void UTILITY_CALL standin_utility_alloc_failure_push(HRESULT status);

// Compresses into the format decompress_method_2 reads (a zlib stream): the
// compressed length, or -1 when the destination is too small.
UTILITY_FUNCTION int UTILITY_CALL standin_utility_compress(const void* source, DWORD length, void* destination,
                                                          DWORD capacity);

// Parses a document's bytes as CXmlDoc::Load parses a file's (the same path,
// without the file): the length of the tree written as text, each element as
// <name a="v">text, its children, then "</>", copied cut to capacity; -1 when
// the bytes are refused (then why is copied).
UTILITY_FUNCTION int UTILITY_CALL standin_utility_xml_parse(const void* bytes, DWORD size, char* out, int capacity);

// Forgets logs, reports and scripted answers.
UTILITY_FUNCTION void UTILITY_CALL standin_utility_reset(void);
