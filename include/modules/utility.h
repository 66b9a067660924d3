// The utility module: XML documents, the content-error report, decompression,
// wide-string copies, units, geodesy, matrices, service lookup, settings items,
// the folder test and alerts. A module of its own; the library imports it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#if defined(UTILITY_MODULE_BUILD)
#define UTILITY_API __declspec(dllexport)
#else
#define UTILITY_API __declspec(dllimport)
#endif
#define UTILITY_CALL __stdcall

#ifdef __cplusplus
#define UTILITY_EXTERN extern "C"
#else
#define UTILITY_EXTERN
#endif
#define UTILITY_FUNCTION UTILITY_EXTERN UTILITY_API

// A world position: three signed 64-bit fixed-point values whose low 16 bits
// are zero. Latitude in metres north of the equator and altitude in metres, both
// at 2^32 units per metre (10001750 metres per 90 degrees); longitude as a
// fraction of a full turn (2^64 units per 360 degrees).
#ifndef MODULES_LATLONALT_DEFINED
#define MODULES_LATLONALT_DEFINED  // also defined, the same, by modules/module_api.h
typedef struct LATLONALT {
    LONGLONG lat;
    LONGLONG lon;
    LONGLONG alt;
} LATLONALT;
#endif

// An offset in metres: east, up, north.
typedef struct XYZF64 {
    double x;
    double y;
    double z;
} XYZF64;

// A floating position: latitude and longitude in degrees, altitude in metres.
typedef struct LLAF64 {
    double lat;
    double lon;
    double alt;
} LLAF64;

// A 4 x 4 transform, column-major, acting on column vectors (east, up, north, 1):
// the translation is at 12, 13 and 14.
typedef struct MATRIXF32 {
    float m[16];
} MATRIXF32;

// Units codes of GetUnitsEnum and ConvertUnits. Codes of one group convert
// into each other; -2 (text) and codes of different groups do not.
enum UNITS_CODE {
    UNITS_TEXT = -2,
    UNITS_METERS = 0,
    UNITS_FEET = 1,
    UNITS_KILOMETERS = 2,
    UNITS_NAUTICAL_MILES = 3,
    UNITS_RADIANS_PER_SECOND = 7,
    UNITS_DEGREES_PER_SECOND = 8,
    UNITS_NUMBER = 50,
    UNITS_PERCENT = 52,
    UNITS_DEGREES = 65,
    UNITS_RADIANS = 66,
    UNITS_FEET_PER_SECOND = 74,
    UNITS_METERS_PER_SECOND = 75,
    UNITS_FEET_PER_MINUTE = 77,
    UNITS_FEET_PER_SECOND_SQUARED = 81,
    UNITS_METERS_PER_SECOND_SQUARED = 82,
    UNITS_KNOTS = 85,
    UNITS_KILOMETERS_PER_HOUR = 87,
    UNITS_MILES_PER_HOUR = 88,
    UNITS_SECONDS = 117,
    UNITS_MINUTES = 118,
    UNITS_HOURS = 119,
    UNITS_DAYS = 120,
    UNITS_CELSIUS = 124,
    UNITS_MILLIBARS = 130,
    UNITS_INCHES_OF_MERCURY = 131,
    UNITS_RADIANS_PER_SECOND_SQUARED = 153,
    UNITS_DEGREES_PER_SECOND_SQUARED = 154,
    UNITS_GALLONS = 160,
    UNITS_LITERS = 161
};

// One item of config_items_read: [section] key of the per-user settings file.
typedef struct CONFIG_ITEM {
    const char* section;
    const char* key;
    DWORD type;   // CONFIG_ITEM_INT or CONFIG_ITEM_FLAG
    DWORD* value; // preset with the default; left alone when the key is absent
} CONFIG_ITEM;
#define CONFIG_ITEM_INT 0
#define CONFIG_ITEM_FLAG 1  // stored as 0 or 1

// Answers of QVAlert and the buttons that offer them.
#define QV_ANSWER_GO_ON 64
#define QV_ANSWER_SKIP 128

// Initialisation and de-initialisation, once each per run.
UTILITY_FUNCTION void UTILITY_CALL utility_module_init(void);
UTILITY_FUNCTION void UTILITY_CALL utility_module_deinit(void);

// Reports a fault in a content file (printf-style); the caller goes on.
UTILITY_EXTERN UTILITY_API void __cdecl ContentErrorReportImpl(const char* format, ...);

// Expands a zlib stream (RFC 1950) into the destination. Returns the number of
// bytes produced, or -1 when the stream is malformed, truncated, followed by
// further bytes, or larger than the destination.
UTILITY_FUNCTION int UTILITY_CALL decompress_method_2(const void* source, DWORD source_length, void* destination,
                                                      DWORD destination_length);

// Converted or copied strings from the library's memory manager: the caller owns
// them and frees them with FreeStringA / FreeStringW (or the library's delete[]).
// The conversions use the ANSI code page. On failure *out is null.
UTILITY_FUNCTION HRESULT UTILITY_CALL AllocMultiByteToWideChar(const char* text, wchar_t** out);
UTILITY_FUNCTION HRESULT UTILITY_CALL AllocWideCharToMultiByte(const wchar_t* text, char** out);
UTILITY_FUNCTION HRESULT UTILITY_CALL AllocAndCopyStringW(const wchar_t* text, wchar_t** out);
UTILITY_FUNCTION void UTILITY_CALL FreeStringA(char** text);
UTILITY_FUNCTION void UTILITY_CALL FreeStringW(wchar_t** text);

// The code of a units name (ignoring case), -1 when unknown.
UTILITY_FUNCTION int UTILITY_CALL GetUnitsEnum(const char* name);
// value, given in from_units, expressed in to_units; unchanged when the two
// codes do not convert into each other. Note the order: target first.
UTILITY_FUNCTION double UTILITY_CALL ConvertUnits(double value, int to_units, int from_units);

// Degrees, degrees, metres.
UTILITY_FUNCTION void UTILITY_CALL LATLONALT_to_LLAF64(const LATLONALT* position, LLAF64* out);
// Latitude and longitude in degrees, altitude in feet.
UTILITY_FUNCTION void UTILITY_CALL LLAFloattoLLA(float lat, float lon, float alt, LATLONALT* out);
// base moved by offset (east, up, north metres); latitude stops at the poles.
UTILITY_FUNCTION void UTILITY_CALL xyzf64_to_lla(const XYZF64* offset, const LATLONALT* base, LATLONALT* out);

// matrix := matrix x R, R the rotation by pitch (positive nose down), bank and
// heading (positive clockwise seen from above), radians; applied bank first,
// then pitch, then heading. From R: pitch = -asin(m[9]), heading =
// atan2(m[8], m[10]), bank = atan2(m[1], m[5]).
UTILITY_FUNCTION void UTILITY_CALL matrix_rotate(MATRIXF32* matrix, double pitch, double bank, double heading);
// result := first x second: second's transform applies first. result may be
// either operand.
UTILITY_FUNCTION void UTILITY_CALL matrix_product_4x4(MATRIXF32* result, const MATRIXF32* first,
                                                      const MATRIXF32* second);
// result := matrix x vector, with the translation when translate is non-zero.
UTILITY_FUNCTION void UTILITY_CALL vector_transform_xyz64(XYZF64* result, const XYZF64* vector,
                                                          const MATRIXF32* matrix, int translate);

// The object's service provider asked for (service, interface).
UTILITY_FUNCTION HRESULT UTILITY_CALL HrServiceFromObject(IUnknown* object, REFGUID service, REFIID iid,
                                                         void** out);

// Reads the items from the per-user settings file through the library's
// configuration functions: 0, or 0xFFFFFFFF when they cannot be reached or an
// item is malformed (the variables keep their values).
UTILITY_FUNCTION DWORD UTILITY_CALL config_items_read(const CONFIG_ITEM* items, DWORD count);

// TRUE when the path names an existing folder.
UTILITY_FUNCTION BOOL UTILITY_CALL directory_exists(const char* path);

// Asks a question; buttons is the OR of the answers offered (QV_ANSWER_*). The
// answer, or default_answer when the user gives none (0: the lowest offered).
UTILITY_FUNCTION DWORD UTILITY_CALL QVAlert(const char* text, DWORD buttons, DWORD default_answer);
// A small notice window with the text, shown at once; at x, y on the screen, or
// centred on the primary monitor when both are 0; with a caption when the title
// is not empty. flags: none defined, pass 0.
UTILITY_FUNCTION HWND UTILITY_CALL QVCreateModeless(const char* text, int x, int y, const char* title, DWORD flags);
UTILITY_FUNCTION BOOL UTILITY_CALL QVShowModeless(HWND window, BOOL show);
UTILITY_FUNCTION BOOL UTILITY_CALL QVUpdateModelessMessage(HWND window, const char* text);
UTILITY_FUNCTION BOOL UTILITY_CALL QVCloseModeless(HWND window);

#ifdef __cplusplus

struct CXmlTree;
struct CXmlElement;

// An element of a loaded document, or an invalid node that ends a walk. Texts
// it hands out stay valid while any node or the document of that load lives.
class UTILITY_API CXmlNode {
public:
    CXmlNode();
    CXmlNode(const CXmlNode& other);
    CXmlNode& operator=(const CXmlNode& other);
    ~CXmlNode();

    bool IsValid() const;
    // The first child element, or an invalid node.
    CXmlNode GetFirstChild() const;
    // The next element after this one under the same parent, or an invalid node.
    CXmlNode GetNextSibling() const;
    // Empty for an invalid node.
    const wchar_t* GetName() const;
    // The element's own character data (text and CDATA), the predefined and
    // numeric character references replaced, leading and trailing white space
    // removed; empty for an invalid node.
    const wchar_t* GetText() const;
    // The attribute's value (names compare exactly), or null when absent.
    const wchar_t* GetAttribute(const wchar_t* name) const;

private:
    friend class CXmlDoc;
    CXmlNode(CXmlTree* tree, const CXmlElement* element);
    CXmlTree* tree_;
    const CXmlElement* element_;
};

// A document read from a file in UTF-8 (with or without byte-order mark) or
// UTF-16 (either byte order, with byte-order mark or starting with "<").
class UTILITY_API CXmlDoc {
public:
    CXmlDoc();
    ~CXmlDoc();
    // false for a missing, unreadable or malformed file (the document is then empty).
    bool Load(const wchar_t* path);
    // The root element, or an invalid node.
    CXmlNode GetDocumentElement() const;

private:
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;
    CXmlTree* tree_;
};

// A floating position: latitude and longitude in radians, altitude in metres.
class UTILITY_API CLatLonAlt {
public:
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;

    CLatLonAlt() = default;
    CLatLonAlt(double latitude, double longitude, double altitude) : lat(latitude), lon(longitude), alt(altitude) {}

    void Set(const LATLONALT& position);
    LATLONALT GetLatLonAlt48() const;
    CLatLonAlt operator-(const CLatLonAlt& other) const;
    CLatLonAlt& operator-=(const CLatLonAlt& other);
    CLatLonAlt& operator+=(const CLatLonAlt& other);
    // This position taken as a difference, in metres at the given latitude
    // (radians): x east, y up, z north; the longitude goes the short way round.
    XYZF64 GetVector(double latitude) const;
    // Latitude limited to the poles; longitude into [-pi, pi).
    void NormalizeLatitude();
    void NormalizeLongitude();
    void LatAddMeters(double metres);
    // At the current latitude; the longitude is normalised. Nothing at a pole.
    void LonAddMeters(double metres);
    void AltAddMeters(double metres);
};

#endif  // __cplusplus
